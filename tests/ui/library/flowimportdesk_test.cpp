#include "ui/library/flowimportdesk.h"

#include <QTest>
#include <QUuid>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

WorkflowSnapshot named(const QString& name)
{
    WorkflowSnapshot flow;
    flow.id = QUuid::createUuid();
    flow.name = name;
    return flow;
}

// Library screens at a desk, each recording the names of the flows it took,
// one line per hand-over.
struct DeskFixture : ::testing::Test {
    FlowImportDesk desk;
    QList<std::pair<QString, QStringList>> taken;

    std::unique_ptr<QWidget> screen(const QString& name)
    {
        auto widget = std::make_unique<QWidget>();
        widget->setObjectName(name);
        desk.join(*widget, [this, name](const QList<WorkflowSnapshot>& flows) {
            QStringList names;
            for (const WorkflowSnapshot& flow : flows)
                names << flow.name;
            taken.append({name, names});
        });
        return widget;
    }
    QString taker() const { return desk.taker() ? desk.taker()->objectName() : QStringLiteral("none"); }
};

// The screen on screen in the active window takes an import, else the oldest
// on screen, else the oldest; one screen takes it, never each.
TEST_F(DeskFixture, OneScreenTakesByItsPlaceOnScreen)
{
    auto first = screen("first");
    auto second = screen("second");
    auto third = screen("third");
    EXPECT_EQ(taker(), "first") << "none on screen: the oldest";

    third->show();
    second->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(third.get()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second.get()));
    third->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(third.get()));
    EXPECT_EQ(taker(), "third") << "the active window's";
    desk.hand({named("A"), named("B")});
    EXPECT_EQ(taken, (QList<std::pair<QString, QStringList>>{{"third", {"A", "B"}}})) << "taken once";

    desk.leave(*third);
    EXPECT_EQ(taker(), "second") << "on screen, not the active window";
    second->hide();
    EXPECT_EQ(taker(), "first");
    first.reset();  // gone without leaving: passed over
    EXPECT_EQ(taker(), "second");
    desk.leave(*second);
    EXPECT_EQ(taker(), "none");
}

// Flows handed before any library screen is there are not lost: the first
// screen to join takes them, in the order handed, and only it.
TEST_F(DeskFixture, FlowsHandedWithNoScreenWaitForTheFirst)
{
    desk.hand({});
    desk.hand({named("Opened")});
    desk.hand({named("X"), named("Y")});
    EXPECT_TRUE(taken.isEmpty());

    auto first = screen("first");
    EXPECT_EQ(taken, (QList<std::pair<QString, QStringList>>{{"first", {"Opened"}}, {"first", {"X", "Y"}}}));
    auto second = screen("second");
    desk.hand({named("Later")});
    EXPECT_EQ(taken.size(), 3) << "the waiting flows were taken once";
    EXPECT_EQ(taken.last(), (std::pair<QString, QStringList>{"first", {"Later"}}));
    desk.leave(*first);
    desk.leave(*second);
}

}  // namespace
