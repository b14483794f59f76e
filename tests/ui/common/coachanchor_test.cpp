#include "ui/common/coachanchor.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

void flush()
{
    // The marks post to their window; the watcher answers on the next turn.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST(CoachAnchorTest, IdsAndNodeTypes)
{
    for (CoachAnchorID id : allCoachAnchorIDs)
        EXPECT_EQ(coachAnchorFromRawValue(coachAnchorRawValue(id)), id);
    EXPECT_EQ(coachAnchorRawValue(CoachAnchorID::NewFlowButton), "newFlowButton");
    EXPECT_EQ(coachAnchorRawValue(CoachAnchorID::RunButton), "runButton");
    EXPECT_FALSE(coachAnchorFromRawValue("NewFlowButton"));
    EXPECT_FALSE(coachAnchorFromRawValue(""));

    EXPECT_EQ(coachAnchorForNodeType("trigger.directory_changed"), CoachAnchorID::SidebarDirectoryChangedRow);
    EXPECT_EQ(coachAnchorForNodeType("action.notification"), CoachAnchorID::SidebarNotificationRow);
    EXPECT_FALSE(coachAnchorForNodeType("action.delay"));

    // A recycled palette card that now shows another type loses its mark.
    QWidget card;
    EXPECT_TRUE(setCoachAnchorForNodeType(&card, "action.notification"));
    EXPECT_EQ(coachAnchorOf(&card), CoachAnchorID::SidebarNotificationRow);
    EXPECT_FALSE(setCoachAnchorForNodeType(&card, "action.delay"));
    EXPECT_FALSE(coachAnchorOf(&card));
}

TEST(CoachAnchorTest, LaterInTreeOrderWinsAndHiddenOrGoneDropOut)
{
    QWidget root;
    root.resize(400, 300);
    auto* column = new QWidget(&root);
    column->setGeometry(50, 20, 200, 200);
    auto* first = new QWidget(column);
    first->setGeometry(10, 10, 80, 30);
    auto* second = new QWidget(&root);
    second->setGeometry(300, 40, 60, 60);
    setCoachAnchor(first, CoachAnchorID::InspectorPane);
    setCoachAnchor(second, CoachAnchorID::InspectorPane);
    auto* button = new QPushButton("New Flow", column);
    button->setGeometry(5, 100, 90, 24);
    setCoachAnchor(button, CoachAnchorID::NewFlowButton);
    root.show();

    CoachAnchorWidgets anchors = resolveCoachAnchors(&root);
    EXPECT_EQ(anchors.size(), 2);
    EXPECT_EQ(anchors.value(CoachAnchorID::InspectorPane), second);
    EXPECT_EQ(coachAnchorRect(anchors.value(CoachAnchorID::NewFlowButton), &root), QRect(55, 120, 90, 24));
    EXPECT_EQ(coachAnchorRect(first, &root), QRect(60, 30, 80, 30));

    second->hide();
    EXPECT_EQ(resolveCoachAnchors(&root).value(CoachAnchorID::InspectorPane), first);
    column->hide();  // an ancestor hidden hides its marked children too
    anchors = resolveCoachAnchors(&root);
    EXPECT_FALSE(anchors.contains(CoachAnchorID::InspectorPane));
    EXPECT_FALSE(anchors.contains(CoachAnchorID::NewFlowButton));
    column->show();
    delete button;
    clearCoachAnchor(first);
    EXPECT_TRUE(resolveCoachAnchors(&root).isEmpty());

    // Not under the root: no rectangle.
    QWidget elsewhere;
    EXPECT_TRUE(coachAnchorRect(&elsewhere, &root).isNull());
}

TEST(CoachAnchorTest, WatcherHearsMarksVisibilityMovesAndDestruction)
{
    QWidget window;
    window.resize(500, 400);
    auto* central = new QWidget(&window);
    central->setGeometry(0, 0, 500, 400);
    auto* side = new QWidget(central);
    side->setGeometry(0, 0, 150, 400);
    window.show();
    CoachAnchorWatcher watcher(central);
    QSignalSpy changed(&watcher, &CoachAnchorWatcher::anchorsChanged);
    QSignalSpy moved(&watcher, &CoachAnchorWatcher::anchorsMoved);

    auto* button = new QPushButton("New Flow", side);
    setCoachAnchor(button, CoachAnchorID::NewFlowButton);
    button->show();
    flush();
    EXPECT_EQ(changed.count(), 1);  // a burst is one signal

    changed.clear();
    moved.clear();
    side->move(30, 0);  // an ancestor moves: the element moves in the window
    flush();
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(coachAnchorRect(button, central).topLeft(), QPoint(30, 0));

    side->hide();
    flush();
    EXPECT_EQ(changed.count(), 1);

    // A widget built elsewhere and then put into the window is followed there.
    changed.clear();
    auto* palette = new QWidget;
    auto* card = new QWidget(palette);
    setCoachAnchorForNodeType(card, "trigger.directory_changed");
    flush();
    EXPECT_EQ(changed.count(), 0);
    palette->setParent(central);
    palette->show();
    flush();
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(resolveCoachAnchors(central).value(CoachAnchorID::SidebarDirectoryChangedRow), card);

    changed.clear();
    delete palette;
    flush();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(resolveCoachAnchors(central).contains(CoachAnchorID::SidebarDirectoryChangedRow));
}

}  // namespace
