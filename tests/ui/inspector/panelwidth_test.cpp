// The inspector at the panel's own width: every editor fits it. A row too
// wide for the panel made the whole panel wider than its column, and then
// everything at its right edge was cut: buttons, switches, counts and texts.

#include "nodes/files/renameoperation.h"
#include "support/builtinregistryscope.h"
#include "support/screensdir.h"
#include "ui/inspector/inspectorfixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct PanelWidth : InspectorFixture {
    BuiltInRegistryScope catalogue;

    PanelWidth() { registerBuiltInNodeTypes(types); }

    // The panel's outer scroll view: the first one below the inspector.
    QScrollArea* outerScroll() const
    {
        for (QScrollArea* scroll : inspector->findChildren<QScrollArea*>()) {
            if (scroll->isVisibleTo(inspector.get()))
                return scroll;
        }
        return nullptr;
    }

    // Shown at `width`: the panel needs no more than it has, it scrolls only
    // up and down (also with its scroll bar shown, at a small height), each
    // visible piece lies inside it and none is narrower
    // than its text needs (where it does not shorten it itself).
    void expectFits(int width, const QString& name, int height = 900)
    {
        SCOPED_TRACE(name.toStdString() + " at " + std::to_string(width) + "x" + std::to_string(height));
        inspector->resize(width, height);
        inspector->show();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QScrollArea* scroll = outerScroll();
        ASSERT_TRUE(scroll);
        QWidget* content = scroll->widget();
        QWidget* viewport = scroll->viewport();
        EXPECT_LE(content->minimumSizeHint().width(), viewport->width());
        EXPECT_LE(content->width(), viewport->width());
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
        for (QWidget* widget : content->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(content) || insideInnerScroll(widget, scroll))
                continue;
            const QRect placed(widget->mapTo(viewport, QPoint()), widget->size());
            const QString what = QString::fromLatin1(widget->metaObject()->className()) + u' '
                + widget->objectName();
            EXPECT_LE(placed.right(), viewport->width() - 1) << what.toStdString();
            const auto* button = qobject_cast<QAbstractButton*>(widget);
            const auto* label = qobject_cast<QLabel*>(widget);
            // A text shortened on purpose ends in "…" where it must, and
            // what it shows fits.
            if (widget->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) {
                if (label && !label->wordWrap())
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                        << what.toStdString() << " " << label->text().toStdString();
                continue;
            }
            if ((button && !button->text().isEmpty()) || (label && !label->wordWrap() && !label->text().isEmpty()))
                EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << what.toStdString();
            if (auto* menu = qobject_cast<QComboBox*>(widget)) {
                QStyleOptionComboBox option;
                option.initFrom(menu);
                const QRect field =
                    menu->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, menu);
                EXPECT_LE(menu->fontMetrics().horizontalAdvance(menu->currentText()), field.width())
                    << what.toStdString() << " " << menu->currentText().toStdString();
            }
        }
        // Nor is anything above the scroll view (the header's type caption
        // and switch) wider than the panel: a caption cut short ends in "…".
        EXPECT_LE(inspector->minimumSizeHint().width(), width);
        for (QWidget* widget : inspector->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(inspector.get()) || insideInnerScroll(widget, nullptr))
                continue;
            const QRect placed(widget->mapTo(inspector.get(), QPoint()), widget->size());
            EXPECT_LE(placed.right(), width - 1)
                << widget->metaObject()->className() << ' ' << widget->objectName().toStdString();
        }
        if (auto* caption = inspector->findChild<QLabel*>(QStringLiteral("typeCaption"))) {
            EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()), caption->contentsRect().width())
                << caption->text().toStdString();
            if (!caption->toolTip().isEmpty())
                EXPECT_TRUE(caption->text().endsWith(u'…')) << caption->text().toStdString();
        }
        // At a scale other than 1 (QT_SCALE_FACTOR) the pictures say which.
        const qreal scale = inspector->devicePixelRatioF();
        const QString suffix = scale == 1 ? QString() : QStringLiteral("-scale-%1").arg(scale);
        EXPECT_TRUE(inspector->grab().save(screensDir() + "/inspector-" + name + suffix + ".png"));
        inspector->hide();
    }

    static bool insideInnerScroll(QWidget* widget, QScrollArea* outer)
    {
        for (QWidget* up = widget->parentWidget(); up && up != outer; up = up->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea*>(up))
                return true;
        }
        return false;
    }
};

TEST_F(PanelWidth, EveryEditorFitsThePanel)
{
    kit.add("Start", "trigger.manual");
    const RenameOperation date{QStringLiteral("date"), RenameOperationKind::addDate, {}};
    const RenameOperation cut{QStringLiteral("cut"), RenameOperationKind::truncate, {{"count", "12"}}};
    kit.add("Rename", "action.rename_file",
            {{"operations", RenameOperation::configValue({date, cut})}, {"overwrite", AnyCodable(true)}});
    // The longest operator shown: its menu is as wide as its words.
    kit.add("Check", "condition.compare",
            {{"rules", AnyCodable::List{AnyCodable::Map{{"field", "name"}, {"operator", "is_not_empty"}}}}});
    kit.add("Hook", "trigger.webhook",
            {{"requireAuth", AnyCodable(true)}, {"secret", AnyCodable(QStringLiteral("s3cr3t-0123456789-abcdefghij-klmnop"))}});
    // No shortcut yet: "Click to record" beside the clear button.
    kit.add("Keys", "trigger.keyboard_shortcut");
    kit.flow->putConnection(
        Connection{QUuid::createUuid(), kit.id("Start"), "outlet_output", kit.id("Rename"), "inlet_input"});
    kit.flow->putConnection(
        Connection{QUuid::createUuid(), kit.id("Rename"), "outlet_output", kit.id("Check"), "inlet_input"});
    open();
    panel();
    // The smallest panel, the first one, and the widest.
    const QList<int> widths{220, 280, 450};
    select("Rename");
    QCoreApplication::processEvents();
    auto* closed = inspector->findChild<QAbstractButton*>(QStringLiteral("stepCard:0"));
    ASSERT_TRUE(closed);
    closed->click();
    QCoreApplication::processEvents();
    for (const int width : widths) {
        expectFits(width, QStringLiteral("rename-add-date-%1").arg(width));
        auto* placement = inspector->findChild<QWidget*>(QStringLiteral("placement"));
        ASSERT_TRUE(placement && placement->isVisibleTo(inspector.get())) << "the Add Date step is open";
    }
    // With the scroll bar shown the panel has its width less the bar's.
    expectFits(220, QStringLiteral("rename-add-date-220-scrolled"), 400);
    for (const char* name : {"Check", "Hook", "Keys"}) {
        select(name);
        const QString lower = QString::fromLatin1(name).toLower();
        for (const int width : widths)
            expectFits(width, QStringLiteral("%1-%2").arg(lower).arg(width));
        expectFits(220, QStringLiteral("%1-220-scrolled").arg(lower), 300);
    }
}

}  // namespace
