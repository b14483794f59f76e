#include "ui/library/clustergridview.h"
#include "ui/library/flowcardview.h"
#include "ui/library/flowtableview.h"
#include "ui/library/placeglide.h"
#include "ui/library/homeview.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/layouthold.h"

#include "catalog/nodetypeids.h"
#include "engine/runregistry.h"
#include "model/workflow.h"

#include "libraryfixture.h"

#include <QEnterEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <random>

// What runs change never moves a card the user may be reaching for: a look
// at the cards, then a press half a second to a second later, finds under
// the pointer the card that was there at the look, whatever runs started
// meanwhile; and while the pointer stays over the cards, what is under it
// never changes. What waited lands once the pointer has left the window, or
// has rested away from the cards long enough that no click is under way.

namespace {

struct HoldFixture : LibraryWindowFixture {
    std::unique_ptr<HomeView> view;
    QList<QUuid> ids;

    // Six switched-on webhook flows by folder, shown.
    void showSixFlows()
    {
        for (int i = 0; i < 6; ++i)
            ids << stored(QStringLiteral("Flow %1").arg(i), NodeTypeID::triggerWebhook, true).id;
        load();
        model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
        view = std::make_unique<HomeView>(env, types, router, nullptr);
        view->resize(1100, 800);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        deliver();
    }
    static void deliver()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // In short steps, each delivered: a layout lands near the time it is
    // due, and what slides has slid as far as the time says.
    void advance(double seconds)
    {
        constexpr double step = 1.0 / 32;  // adds up exactly
        while (seconds > 1e-9) {
            const double now = std::min(step, seconds);
            scheduler.advance(now);
            deliver();
            seconds -= now;
        }
    }
    ClusterGridView& grid() const { return *view->grid(); }
    QWindow* window() const { return view->windowHandle(); }
    QPoint inWindow(const QWidget* widget, QPoint at) const { return widget->mapTo(view.get(), at); }
    // The pointer moves to `at` (window coordinates), as the window system
    // tells it: coming from outside, it enters the window first.
    void pointerTo(QPoint at)
    {
        if (!pointerInside) {
            QEnterEvent enter(at, at, view->mapToGlobal(QPointF(at)));
            QCoreApplication::sendEvent(window(), &enter);
            pointerInside = true;
        }
        QTest::mouseMove(window(), at);
    }
    bool pointerInside = false;
    void pointerToSearchField()
    {
        QWidget* field = view->searchField();
        pointerTo(inWindow(field, QPoint(10, field->height() / 2)));
    }
    void pointerLeavesWindow()
    {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(window(), &leave);
        pointerInside = false;
        deliver();
    }
    // The centre of the flow's card as shown, in window coordinates.
    QPoint cardCentre(const QUuid& flow) const
    {
        for (const auto& [id, place] : grid().flowPlaces())
            if (id == flow)
                return inWindow(&grid(), place.center());
        ADD_FAILURE() << "no card for the flow";
        return {};
    }
    // The flow whose card the window shows at `at`, as a press there finds
    // it: the widget under the point, up to its card.
    std::optional<QUuid> cardAt(QPoint at) const
    {
        for (QWidget* widget = view->childAt(at); widget; widget = widget->parentWidget())
            if (auto* card = qobject_cast<FlowCardView*>(widget))
                return card->workflow().id();
        return std::nullopt;
    }
    bool overCards(QPoint at) const
    {
        const QWidget* viewport = view->scrollArea()->viewport();
        return QRect(inWindow(viewport, QPoint()), viewport->size()).contains(at)
            && QRect(inWindow(&grid(), QPoint()), grid().size()).contains(at);
    }
    QList<QUuid> shownOrder() const
    {
        QList<QUuid> order;
        for (const auto& [id, place] : grid().flowPlaces())
            order << id;
        return order;
    }
    QList<QUuid> modelOrder() const
    {
        QList<QUuid> order;
        for (const FlowCluster& cluster : model.lists().clusters())
            for (const Workflow* flow : cluster.workflows)
                order << flow->id();
        return order;
    }
};

// Looked at, then pressed 0.5 to 1.2 s later, with the pointer resting over
// the window (not the cards) since before the look while a flow starts to
// run, which would open "Running now" above every card: the card under the
// press is the one that was there at the look. The old hold let the layout
// land once the pointer had rested a second, just after a look.
TEST_F(HoldFixture, TheCardPressedIsTheCardLookedAt)
{
    showSixFlows();
    struct Case {
        double look;  // seconds after the pointer came to rest
        double act;   // seconds after the look
    };
    const Case cases[] = {{0.2, 0.5}, {0.2, 0.6}, {0.2, 1.0}, {0.2, 1.2},
                          {0.5, 0.5}, {0.5, 0.6}, {0.5, 1.0}, {0.5, 1.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("look %1 s, act %2 s later").arg(c.look).arg(c.act).toStdString());
        ASSERT_EQ(shownOrder(), modelOrder()) << "settled";
        pointerToSearchField();
        advance(0.1);
        const QUuid run = runs.beginRun(ids[5]);
        deliver();
        advance(c.look - 0.1);
        const QPoint aim = cardCentre(ids[2]);
        const std::optional<QUuid> seen = cardAt(aim);
        const QList<QUuid> seenOrder = shownOrder();
        ASSERT_EQ(seen, ids[2]);

        advance(c.act);
        EXPECT_EQ(shownOrder(), seenOrder) << "nothing moved between the look and the press";
        pointerTo(aim);
        EXPECT_EQ(cardAt(aim), seen) << "the card under the press";
        QTest::mousePress(window(), Qt::LeftButton, {}, aim);
        EXPECT_TRUE(grid().isHoldingLayout());
        EXPECT_EQ(cardAt(aim), seen);
        runs.endRun(run);
        advance(0.5);
        EXPECT_EQ(cardAt(aim), seen) << "held while the button is down and the pointer on the card";
        QTest::mouseRelease(window(), Qt::LeftButton, {}, aim);
        deliver();

        pointerLeavesWindow();
        EXPECT_FALSE(grid().isHoldingLayout());
        EXPECT_EQ(shownOrder(), modelOrder()) << "what waited lands once the pointer has left";
        // Past the cadence a flow running every few seconds keeps: the next
        // case starts with the flow out of "Running now".
        advance(HomeViewModel::kRunningSectionCadenceLimit * 1.5 + 1);
    }
}

// Resting away from the cards long enough, the layout lands: nothing holds
// for ever. Over the cards, nothing lands under the pointer however long it
// rests; it lands as the pointer leaves them.
TEST_F(HoldFixture, ARestAwayFromTheCardsLetsTheLayoutLandAndOneOnThemDoesNot)
{
    showSixFlows();
    const QList<QUuid> resting = shownOrder();
    pointerToSearchField();
    const QUuid run = runs.beginRun(ids[5]);
    deliver();
    advance(LayoutHold::kIdleLand - 0.1);
    EXPECT_EQ(shownOrder(), resting) << "held while the pointer may still be reaching";
    advance(0.1);
    EXPECT_EQ(shownOrder(), modelOrder()) << "landed after a rest that long";
    EXPECT_EQ(shownOrder().first(), ids[5]);
    runs.endRun(run);

    // Over a card: the flow leaving "Running now" waits however long.
    const QList<QUuid> running = shownOrder();
    const QPoint onCard = cardCentre(ids[3]);
    pointerTo(onCard);
    advance(HomeViewModel::kRunningSectionLinger + 10 * LayoutHold::kIdleLand);
    EXPECT_EQ(shownOrder(), running);
    EXPECT_EQ(cardAt(onCard), ids[3]);
    pointerToSearchField();
    EXPECT_EQ(shownOrder(), running) << "a pointer that just moved may be reaching back";
    advance(LayoutHold::kIdleLand);
    EXPECT_EQ(shownOrder(), resting);
}

// In the table too, what runs changed lands as a slide the eye can follow:
// "Running now" opening above moves every section down, each from where it
// stood, rows and all; a pointer coming over the rows finds them in place.
TEST_F(HoldFixture, TheTablesSectionsSlideToTheirPlacesWhenALayoutLands)
{
    showSixFlows();
    model.lists().setViewMode(LibraryLists::ViewMode::Table);
    deliver();
    FlowTableView& table = *view->table();
    pointerLeavesWindow();
    const auto placeOf = [&table](const QUuid& flow) {
        for (const auto& [id, place] : table.flowPlaces())
            if (id == flow)
                return place;
        ADD_FAILURE() << "no row for the flow";
        return QRect();
    };
    const QRect before = placeOf(ids[0]);
    ASSERT_EQ(table.shownRowPlace(ids[0]), before);

    const QUuid run = runs.beginRun(ids[5]);
    deliver();
    const QRect target = placeOf(ids[0]);
    ASSERT_GT(target.top(), before.top()) << "Running now opened above";
    EXPECT_TRUE(table.isGliding());
    EXPECT_EQ(table.shownRowPlace(ids[0]), before) << "it starts where it stood";
    advance(PlaceGlide::kSeconds / 2);
    const QRect halfway = table.shownRowPlace(ids[0]).value_or(QRect());
    EXPECT_GT(halfway.top(), before.top());
    EXPECT_LT(halfway.top(), target.top());
    advance(PlaceGlide::kSeconds);
    EXPECT_EQ(table.shownRowPlace(ids[0]), target);
    EXPECT_FALSE(table.isGliding());

    // Leaving "Running now" slides them back, until the pointer comes over.
    runs.endRun(run);
    for (double waited = 0; placeOf(ids[0]) != before && waited < HomeViewModel::kRunningSectionLinger + 5;
         waited += 1.0 / 32)
        advance(1.0 / 32);
    ASSERT_EQ(placeOf(ids[0]), before);
    ASSERT_TRUE(table.isGliding());
    pointerTo(inWindow(&table, before.center()));
    EXPECT_FALSE(table.isGliding());
    EXPECT_EQ(table.shownRowPlace(ids[0]), before);
}

// Seeded: the pointer moves over the cards and the window, rests, leaves;
// flows start and stop running; the clock moves. Against a model of the
// rule: what is under a pointer that stays over the cards never changes,
// the list holds exactly while the pointer is over the cards or has moved
// in the window within kIdleLand seconds, and it shows the model's order
// whenever it holds nothing.
TEST_F(HoldFixture, WhatIsUnderThePointerNeverChangesWhileItIsThere)
{
    showSixFlows();
    const char* fromEnv = std::getenv("FERROWISPS_SEED");
    const unsigned seed = fromEnv ? unsigned(std::strtoul(fromEnv, nullptr, 10)) : 20261218u;
    SCOPED_TRACE(QStringLiteral("seed %1 (set FERROWISPS_SEED to repeat)").arg(seed).toStdString());
    std::mt19937 random(seed);
    const auto pick = [&random](int count) { return int(random() % unsigned(count)); };

    std::optional<QPoint> pointer;  // in the window
    double movedAt = 0;
    std::optional<QUuid> under;
    QHash<QUuid, QUuid> running;  // flow, run
    double now = 0;
    QStringList done;
    for (int step = 0; step < 160; ++step) {
        SCOPED_TRACE(step);
        SCOPED_TRACE(done.join(' ').toStdString());
        const int action = pick(6);
        done << QString::number(action);
        switch (action) {
        case 0:
        case 1: {  // onto a card, or anywhere over the cards
            const QList<std::pair<QUuid, QRect>> places = grid().flowPlaces();
            QPoint at;
            if (pick(3) > 0 && !places.isEmpty())
                at = inWindow(&grid(), places[pick(int(places.size()))].second.center());
            else
                at = inWindow(&grid(), QPoint(pick(std::max(1, grid().width())), pick(std::max(1, grid().height()))));
            // A move to where the pointer is is no move: the window system
            // tells none.
            if (pointer && *pointer == at)
                at += QPoint(1, 1);
            if (!overCards(at))
                break;
            pointerTo(at);
            pointer = at;
            movedAt = now;
            under = cardAt(at);
            break;
        }
        case 2: {
            QPoint at = inWindow(view->searchField(), QPoint(10 + pick(40), view->searchField()->height() / 2));
            if (pointer && *pointer == at)
                at += QPoint(1, 0);
            pointerTo(at);
            pointer = at;
            movedAt = now;
            under.reset();
            break;
        }
        case 3:
            if (pick(2) == 0) {
                pointerLeavesWindow();
                pointer.reset();
                under.reset();
            }
            break;
        case 4: {
            const QUuid flow = ids[pick(int(ids.size()))];
            if (const auto it = running.constFind(flow); it != running.constEnd()) {
                runs.endRun(*it);
                running.remove(flow);
            } else {
                running.insert(flow, runs.beginRun(flow));
            }
            deliver();
            break;
        }
        case 5: {
            // Quarter seconds add up exactly: the model's rest and the
            // hold's timer agree at the boundary.
            const double seconds = 0.25 * pick(16);
            advance(seconds);
            now += seconds;
            break;
        }
        }
        const bool onCards = pointer && overCards(*pointer);
        if (onCards)
            ASSERT_EQ(cardAt(*pointer), under) << "what is under the pointer changed while it was there";
        const bool holds = onCards || (pointer && now - movedAt < LayoutHold::kIdleLand - 1e-9);
        ASSERT_EQ(grid().isHoldingLayout(), holds);
        if (!holds)
            ASSERT_EQ(shownOrder(), modelOrder()) << "nothing held, the list shows what is";
    }
    for (const QUuid& run : std::as_const(running))
        runs.endRun(run);
}

}  // namespace
