// The settings window's frame: the header card, the section gradients and
// the sidebar with its panes.
#include "ui/settings/settingsview.h"
#include "ui/settings/aiproviderspane.h"
#include "ui/settings/providersheet.h"
#include "ui/settings/settingswidgets.h"
#include "ui/settings/webhookspane.h"
#include "ui/common/focusring.h"
#include "ui/common/keyboardfocusring.h"
#include "ui/common/settingsaccent.h"

#include "settingsfixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>

#include <thread>

namespace {

TEST(SettingsHeroTest, ShowsUpperCasedLabelsAndKeepsItsHeightForLongTitles)
{
    SettingsHero hero;
    hero.resize(400, SettingsHero::cardHeight);
    hero.setHeader(QStringLiteral("General"));
    hero.setTrailing(QStringLiteral("Active"));
    hero.setTitle(QString(300, QLatin1Char('W')));
    hero.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(hero.headerText(), QStringLiteral("GENERAL"));
    EXPECT_EQ(hero.trailingText(), QStringLiteral("ACTIVE"));
    EXPECT_DOUBLE_EQ(hero.headerLabel()->font().letterSpacing(), 0.5);
    EXPECT_EQ(hero.height(), 130) << "a long title never grows the card";
    EXPECT_EQ(hero.titleText(), QString(300, QLatin1Char('W')));
    EXPECT_TRUE(hero.titleLabel()->text().endsWith(QChar(0x2026))) << "cut to one line with an ellipsis";
    EXPECT_LE(hero.titleLabel()->width(), hero.width());

    hero.setTrailing(std::nullopt);
    EXPECT_FALSE(hero.trailingText().has_value());
}

TEST(SettingsAccentTest, EachGradientIsBuiltOnceWithItsTwoStops)
{
    // Read first from two threads at once: one value comes out.
    const QLinearGradient* seen[2] = {};
    std::thread a([&] { seen[0] = &SettingsAccent::aiAgents(); });
    std::thread b([&] { seen[1] = &SettingsAccent::aiAgents(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(&SettingsAccent::webhooks(), &SettingsAccent::webhooks());

    const QGradientStops stops = SettingsAccent::general().stops();
    ASSERT_EQ(stops.size(), 2);
    EXPECT_EQ(stops[0].second, QColor::fromRgbF(0.37f, 0.36f, 0.90f));
    EXPECT_EQ(stops[1].second, QColor::fromRgbF(0.04f, 0.52f, 1.00f));
    EXPECT_EQ(SettingsAccent::general().start(), QPointF(0, 0));
    EXPECT_EQ(SettingsAccent::general().finalStop(), QPointF(1, 1));
}

using SettingsViewTest = SettingsFixture;

// The window closes as the desktop's settings windows do, from the sidebar
// and from a text field alike.
TEST_F(SettingsViewTest, EscapeAndCtrlWCloseTheWindow)
{
    struct Case {
        const char* keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool fromField;
    };
    const Case cases[] = {
        {"Escape", Qt::Key_Escape, Qt::NoModifier, false},
        {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, false},
        {"Escape in the port field", Qt::Key_Escape, Qt::NoModifier, true},
        {"Ctrl+W in the port field", Qt::Key_W, Qt::ControlModifier, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        SettingsView view(services());
        view.resize(900, 600);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        QWidget* target = view.sidebar();
        if (c.fromField) {
            view.select(SettingsSection::Webhooks);
            target = view.pane()->findChild<QLineEdit*>();
            ASSERT_TRUE(target);
            target->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return target->hasFocus(); }));
        }
        QTest::keyClick(target, c.key, c.modifiers);
        EXPECT_FALSE(view.isVisible());
    }
}

TEST_F(SettingsViewTest, SidebarGroupsFiveSectionsAndKeepsItsWidthAndSelection)
{
    SettingsView view(services());
    view.resize(900, 600);
    view.show();
    QCoreApplication::processEvents();

    EXPECT_GE(view.minimumSize().width(), 720);
    EXPECT_GE(view.minimumSize().height(), 540);
    QTreeWidget* sidebar = view.sidebar();
    ASSERT_EQ(sidebar->topLevelItemCount(), 2);
    EXPECT_EQ(sidebar->topLevelItem(0)->text(0), QStringLiteral("General"));
    EXPECT_EQ(sidebar->topLevelItem(1)->text(0), QStringLiteral("AI & Services"));
    QStringList rows;
    for (int g = 0; g < 2; ++g)
        for (int r = 0; r < sidebar->topLevelItem(g)->childCount(); ++r)
            rows << sidebar->topLevelItem(g)->child(r)->text(0);
    EXPECT_EQ(rows, (QStringList{"General", "Webhooks", "AI Providers", "AI Agents", "AI Flow Builder"}));
    EXPECT_EQ(view.selection(), SettingsSection::General);

    // The divider stays between 200 and 280 however far it is dragged.
    for (int position : {20, 600}) {
        view.splitter()->setSizes({position, 900 - position});
        QCoreApplication::processEvents();
        const int width = view.sidebar()->width();
        EXPECT_GE(width, 200) << position;
        EXPECT_LE(width, 280) << position;
    }

    // Each selection builds its pane afresh; the old one is gone.
    QPointer<QWidget> general = view.pane();
    view.select(SettingsSection::Webhooks);
    EXPECT_TRUE(general.isNull());
    ASSERT_TRUE(qobject_cast<WebhooksPane*>(view.pane()));

    // A click on a group title selects nothing: the row stays.
    QTreeWidgetItem* title = sidebar->topLevelItem(1);
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(title).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(view.selection(), SettingsSection::Webhooks);
    EXPECT_EQ(sidebar->currentItem(), view.item(SettingsSection::Webhooks));

    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {},
                      sidebar->visualItemRect(view.item(SettingsSection::Experimental)).center());
    EXPECT_EQ(view.selection(), SettingsSection::Experimental);

    // The arrows walk every row, over the group titles, and the row stays marked.
    sidebar->setFocus();
    const SettingsSection order[] = {SettingsSection::General, SettingsSection::Webhooks, SettingsSection::AIProviders,
                                     SettingsSection::AIAgents, SettingsSection::Experimental};
    view.select(order[0]);
    for (int i = 1; i < 5; ++i) {
        QTest::keyClick(sidebar, Qt::Key_Down);
        EXPECT_EQ(view.selection(), order[i]) << i;
        EXPECT_TRUE(sidebar->currentItem()->isSelected()) << i;
    }
    for (int i = 3; i >= 0; --i) {
        QTest::keyClick(sidebar, Qt::Key_Up);
        EXPECT_EQ(view.selection(), order[i]) << i;
        EXPECT_TRUE(sidebar->currentItem()->isSelected()) << i;
    }
}

TEST_F(SettingsViewTest, LeavingTheWebhooksPaneStopsItsPoll)
{
    SettingsView view(services());
    view.show();
    view.select(SettingsSection::Webhooks);
    QCoreApplication::processEvents();
    WebhookServer::Registration open{"/a", "POST", "loopback", false, QString(), 0, [](const Payload&) {}};
    ASSERT_TRUE(webhooks.registerEndpoint(QUuid::createUuid(), open).has_value());
    view.select(SettingsSection::General);
    // A poll left behind would run on a deleted pane here.
    scheduler.advance(10);
    EXPECT_EQ(view.selection(), SettingsSection::General);
}

// Escape closes what opened inside the window (the provider sheet) first;
// only a second one closes the settings window itself.
TEST_F(SettingsViewTest, EscapeClosesTheSheetInsideBeforeTheWindow)
{
    SettingsView view(services());
    view.show();
    QCoreApplication::processEvents();

    view.select(SettingsSection::AIProviders);
    QCoreApplication::processEvents();
    auto* pane = qobject_cast<AIProvidersPane*>(view.pane());
    ASSERT_TRUE(pane);
    pane->openAddSheet();
    QPointer<ProviderSheet> sheet = pane->sheet();
    ASSERT_TRUE(sheet);
    QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
    EXPECT_TRUE(view.isVisible());
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::keyClick(view.pane(), Qt::Key_Escape);
    EXPECT_FALSE(view.isVisible());
    reads.waitForIdle();
}

}  // namespace

namespace {

// Tab walks Settings › General: every stop shows where the keys are, the
// sidebar by its selected row and each control by a ring that lies inside
// the pane (a ring around the page itself lay outside it, unseen); the ring
// of "Release notes", on the header's colour, is light.
TEST_F(SettingsViewTest, EveryTabStopOfGeneralShowsARing)
{
    KeyboardFocusRing ring(*QCoreApplication::instance());
    SettingsView view(services());
    view.resize(900, 700);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.sidebar()->setFocus(Qt::TabFocusReason);
    QStringList stops;
    for (int i = 0; i < 12; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        if (!stops.isEmpty() && focused == view.sidebar())
            break;
        const QString text = focused->property("text").toString();
        const std::string what = (QString::fromLatin1(focused->metaObject()->className()) + u' ' + text).toStdString();
        stops << text;
        if (focused != view.sidebar() && !paintsOwnFocusRing(*focused)) {
            EXPECT_EQ(ring.ringedWidget(), focused) << what;
            QWidget* frame = nullptr;
            for (QWidget* shown : view.findChildren<QWidget*>(QStringLiteral("keyboardFocusRing")))
                frame = shown->isVisible() ? shown : frame;
            ASSERT_TRUE(frame) << what;
            const QRect seen = QRect(frame->mapTo(&view, QPoint()), frame->size());
            EXPECT_TRUE(QRect(view.pane()->mapTo(&view, QPoint()), view.pane()->size()).contains(seen)) << what;
            EXPECT_TRUE(frame->parentWidget()->rect().contains(frame->geometry())) << what << ": the ring is whole";
            if (text == QStringLiteral("Release notes")) {
                QCoreApplication::processEvents();
                const QImage picture = frame->grab().toImage();
                int light = 0;
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x)
                        light += qAlpha(picture.pixel(x, y)) > 128 && QColor(picture.pixel(x, y)).lightness() > 200;
                EXPECT_GT(light, 20) << "a light ring on the blue header";
            }
        }
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(stops.size(), 5) << stops.join(u'|').toStdString();
}

}  // namespace
