#include "ui/common/windowkeys.h"

#include "ui/common/appearance.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

void activate(QWidget& window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Ctrl+Q and Ctrl+W reach every window: a settings-like window with a field
// in focus quits, a sheet in front closes as its Cancel would, and a window
// that binds a key itself keeps its own meaning for it.
TEST(WindowKeys, QuitAndCloseWorkInEveryWindow)
{
    int quits = 0;
    WindowKeys keys(*qApp, [&] { ++quits; });

    QWidget settings;
    auto* field = new QLineEdit(&settings);
    (new QVBoxLayout(&settings))->addWidget(field);
    activate(settings);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1) << "Ctrl+Q from a window without a menu";

    QDialog sheet(&settings);
    auto* sheetField = new QLineEdit(&sheet);
    (new QVBoxLayout(&sheet))->addWidget(sheetField);
    bool rejected = false;
    QObject::connect(&sheet, &QDialog::rejected, [&] { rejected = true; });
    activate(sheet);
    sheetField->setFocus();
    QTest::keyClick(sheetField, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 2) << "Ctrl+Q from a sheet";
    QTest::keyClick(sheetField, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(rejected) << "Ctrl+W closes the sheet in front as Cancel does";
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(settings.isVisible()) << "and only the sheet";

    // A window with its own Close binding: that one answers, once.
    QWidget own;
    int ownCloses = 0;
    auto* closeAction = new QAction(&own);
    closeAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W)});
    own.addAction(closeAction);
    QObject::connect(closeAction, &QAction::triggered, [&] { ++ownCloses; });
    activate(own);
    QTest::keyClick(&own, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(ownCloses, 1) << "not ambiguous with a second binding";
    EXPECT_TRUE(own.isVisible());

    activate(settings);
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(settings.isVisible()) << "Ctrl+W closes a plain window";
}

// A panel shown on its own first (equipped then) and later placed in a
// window that has a Quit of its own leaves that window one binding: two
// make Qt run neither.
TEST(WindowKeys, APanelPlacedInAWindowLeavesItsQuitToThatWindow)
{
    int quits = 0;
    WindowKeys keys(*qApp, [&] { ++quits; });
    QWidget main;
    int menuQuits = 0;
    auto* quitAction = new QAction(&main);
    quitAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Q)});
    main.addAction(quitAction);
    QObject::connect(quitAction, &QAction::triggered, [&] { ++menuQuits; });
    auto* layout = new QVBoxLayout(&main);

    auto* panel = new QWidget;
    auto* field = new QLineEdit(panel);
    (new QVBoxLayout(panel))->addWidget(field);
    panel->show();
    layout->addWidget(panel);
    activate(main);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(menuQuits, 1) << "the window's own Quit answers, not ambiguous";
    EXPECT_EQ(quits, 0);
}

}  // namespace

namespace {

// Records the context-menu events it gets, as a card or the canvas would
// open its menu on them.
class MenuTarget final : public QWidget {
public:
    using QWidget::QWidget;
    QList<std::pair<QContextMenuEvent::Reason, QPoint>> asked;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        asked.append({event->reason(), event->pos()});
        event->accept();
    }
};

}  // namespace

// The Menu key and Shift+F10 open the focused widget's menu, once, in the
// widget; other keys and other modifiers open nothing.
TEST(WindowKeys, TheMenuKeyAndShiftF10OpenTheFocusedWidgetsMenu)
{
    WindowKeys keys(*qApp, [] {});
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* target = new MenuTarget(&window);
    target->setFocusPolicy(Qt::StrongFocus);
    target->setMinimumSize(120, 80);
    layout->addWidget(field);
    layout->addWidget(target);
    activate(window);
    target->setFocus();

    QTest::keyClick(target, Qt::Key_Menu);
    QTest::keyClick(target, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(target->asked.size(), 2);
    for (const auto& [reason, at] : target->asked) {
        EXPECT_EQ(reason, QContextMenuEvent::Keyboard);
        EXPECT_TRUE(target->rect().contains(at)) << at.x() << "," << at.y();
    }
    QTest::keyClick(target, Qt::Key_F10);
    QTest::keyClick(target, Qt::Key_F10, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Menu, Qt::ShiftModifier);
    EXPECT_EQ(target->asked.size(), 2);
}

// The menu bar is reached from the keys: Alt alone puts them on its first
// title, which shows the focus ring (Fusion marks a title only while its
// menu is open, so the keys' place was invisible), the arrows move along the
// titles, Escape gives the keys back; F10 opens the first menu.
TEST(WindowKeys, AltAndF10ReachTheMenuBarWhoseTitleShowsTheRing)
{
    WindowKeys keys(*qApp, [] {});
    const std::unique_ptr<QStyle> style(createApplicationStyle());
    QMainWindow window;
    QMenuBar* bar = window.menuBar();
    bar->setStyle(style.get());
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("Open"));
    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->addAction(QStringLiteral("Sidebar"));
    auto* field = new QLineEdit;
    window.setCentralWidget(field);
    window.resize(400, 200);
    activate(window);
    field->setFocus(Qt::OtherFocusReason);
    QWindow* handle = window.windowHandle();

    QTest::keyPress(handle, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(handle, Qt::Key_Alt);
    ASSERT_EQ(bar->activeAction(), file->menuAction());
    EXPECT_TRUE(bar->hasFocus());
    EXPECT_FALSE(file->isVisible()) << "the keys are on the title; no menu opens";
    const auto ringOn = [&](QMenu* menu) {
        const QImage picture = bar->grab().toImage();
        const QRect title = bar->actionGeometry(menu->menuAction());
        const QColor highlight = bar->palette().color(QPalette::Active, QPalette::Highlight);
        const QPoint at(int((title.left() + 2) * picture.devicePixelRatio()),
                        int(title.center().y() * picture.devicePixelRatio()));
        const QColor seen = picture.pixelColor(at);
        return std::abs(seen.red() - highlight.red()) + std::abs(seen.green() - highlight.green())
                   + std::abs(seen.blue() - highlight.blue())
               < 60;
    };
    EXPECT_TRUE(ringOn(file));
    EXPECT_FALSE(ringOn(view));

    QTest::keyClick(handle, Qt::Key_Right);
    EXPECT_EQ(bar->activeAction(), view->menuAction());
    EXPECT_TRUE(ringOn(view));
    EXPECT_FALSE(ringOn(file));
    QTest::keyClick(handle, Qt::Key_Escape);
    EXPECT_EQ(bar->activeAction(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), field) << "Escape gives the keys back";

    QTest::keyClick(field, Qt::Key_F10);
    EXPECT_EQ(bar->activeAction(), file->menuAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 2000)) << "F10 opens the first menu";
    file->close();
}
