#include "model/uuidtext.h"
#include "platform/backgroundqueue.h"
#include "platform/notificationcenter.h"
#include "store/workflowstore.h"
#include "ui/common/sharedflowlist.h"
#include "specialfixture.h"
#include "ui/special-editors/runferrowisppickerfield.h"
#include "ui/special-editors/runferrowisppickermodel.h"
#include "ui/special-editors/specialwidgets.h"
#include "support/screensdir.h"
#include "support/storedflowsread.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Candidate = RunFerrowispPickerModel::Candidate;

const QUuid kCurrent = QUuid::createUuid();
const QUuid kA = uuidFromText("A1A1A1A1-0000-4000-8000-000000000001");
const QUuid kB = uuidFromText("B2B2B2B2-0000-4000-8000-000000000002");
const QUuid kC = uuidFromText("C3C3C3C3-0000-4000-8000-000000000003");
const QUuid kD = uuidFromText("d4d4d4d4-0000-4000-8000-000000000004");

QStringList names(const QList<Candidate>& candidates)
{
    QStringList out;
    for (const Candidate& c : candidates)
        out << c.name;
    return out;
}

QStringList namespaces(const RunFerrowispSpec& spec)
{
    QStringList out;
    for (const auto& invocation : spec.invocations)
        out << invocation.namespace_;
    return out;
}

QStringList called(const RunFerrowispPickerModel& model)
{
    QStringList out;
    for (const auto& invocation : model.spec.invocations)
        out << model.displayName(invocation);
    return out;
}

// A model calling A, B and C (in that order) of the flows A, B, C.
RunFerrowispPickerModel threeCalls()
{
    RunFerrowispPickerModel model(kCurrent, {{kA, "A"}, {kB, "B"}, {kC, "C"}}, {});
    for (const QUuid& id : {kA, kB, kC})
        EXPECT_TRUE(model.addFlow(id));
    return model;
}

}  // namespace

TEST(RunFerrowispPickerModel, CandidatesAndNames)
{
    const RunFerrowispPickerModel model(kCurrent, {{kB, "beta"}, {kA, "Alpha"}, {kCurrent, "This flow"}, {kC, "alpha"}}, {});
    EXPECT_EQ(names(model.candidates()), (QStringList{"Alpha", "alpha", "beta"}));
    EXPECT_EQ(model.spec.invocations.size(), 0);
    EXPECT_EQ(model.spec.inputMode, RunFerrowispSpec::InputMode::passUpstream);
    EXPECT_EQ(model.onError, RunFerrowispPickerModel::OnError::stop);
    const auto updates = model.configUpdates();
    ASSERT_EQ(updates.size(), 2);
    EXPECT_EQ(updates.at(0).first, "runSpec");
    EXPECT_EQ(updates.at(0).second.mapValue()->value("inputMode").stringValue(), "passUpstream");
    EXPECT_EQ(updates.at(0).second.mapValue()->value("invocations").listValue()->size(), 0);
    EXPECT_EQ(updates.at(1), (std::pair<QString, AnyCodable>{"onError", AnyCodable("stop")}));

    for (const AnyCodable& stored : {AnyCodable("Continue"), AnyCodable(true), AnyCodable("stop")})
        EXPECT_EQ(RunFerrowispPickerModel(kCurrent, {}, {{"onError", stored}}).onError, RunFerrowispPickerModel::OnError::stop);
    EXPECT_EQ(RunFerrowispPickerModel(kCurrent, {}, {{"onError", "continue"}}).onError,
              RunFerrowispPickerModel::OnError::continue_);

    // A called flow shows its current name; a deleted one its cached name,
    // and without one the first 8 digits of its id in upper case.
    RunFerrowispSpec::Invocation renamed{QUuid::createUuid(), kA, "", QString("Old name"), {}, {}, false};
    RunFerrowispSpec::Invocation deleted{QUuid::createUuid(), kD, "", QString("Gone"), {}, {}, false};
    RunFerrowispSpec::Invocation nameless{QUuid::createUuid(), kD, "", QString(), {}, {}, false};
    EXPECT_EQ(model.displayName(renamed), "Alpha");
    EXPECT_EQ(model.displayName(deleted), "Gone");
    EXPECT_EQ(model.displayName(nameless), "D4D4D4D4");
    nameless.cachedName.reset();
    EXPECT_EQ(model.displayName(nameless), "D4D4D4D4");
}

TEST(RunFerrowispPickerModel, AddMoveRemoveAndNamespaces)
{
    RunFerrowispPickerModel model = threeCalls();
    EXPECT_FALSE(model.addFlow(kD));  // the limit (and D is no candidate either)
    EXPECT_EQ(model.spec.invocations.size(), 3);
    EXPECT_TRUE(model.availableCandidates().isEmpty());
    const auto& first = model.spec.invocations.first();
    EXPECT_EQ(first.cachedName, QString("A"));
    EXPECT_TRUE(first.previewLayout.isEmpty());
    EXPECT_FALSE(first.previewUpdatedAt.has_value());
    EXPECT_FALSE(first.previewCollapsed);

    RunFerrowispPickerModel two(kCurrent, {{kA, "A"}, {kB, "B"}}, {});
    EXPECT_FALSE(two.addFlow(kCurrent));
    EXPECT_TRUE(two.addFlow(kA));
    EXPECT_EQ(names(two.availableCandidates()), QStringList{"B"});

    struct Move {
        int from, to;
        QStringList order;
    };
    for (const Move& m : {Move{0, 2, {"B", "A", "C"}}, Move{2, 1, {"A", "C", "B"}}, Move{1, 3, {"A", "C", "B"}},
                          Move{0, 3, {"B", "C", "A"}}, Move{1, 1, {"A", "B", "C"}}, Move{0, 4, {"A", "B", "C"}},
                          Move{-1, 0, {"A", "B", "C"}}}) {
        SCOPED_TRACE(QString("%1 -> %2").arg(m.from).arg(m.to).toStdString());
        RunFerrowispPickerModel moved = threeCalls();
        moved.moveInvocation(m.from, m.to);
        EXPECT_EQ(called(moved), m.order);
    }

    model.removeInvocation(5);
    EXPECT_EQ(called(model), (QStringList{"A", "B", "C"}));
    model.setNamespace("  Sales Report\n", 0);
    model.setNamespace("Sales Report!", 1);
    model.setNamespace("errors", 2);
    EXPECT_EQ(namespaces(model.spec), (QStringList{"sales_report", "sales_report_2", "errors_2"}));
    model.setNamespace("", 0);
    EXPECT_EQ(namespaces(model.spec).first(), "a");  // the cached name's slug
    model.removeInvocation(0);
    EXPECT_EQ(called(model), (QStringList{"B", "C"}));
}

namespace {

// Answers when told to, with flows or a failure.
class FakeFlowNames final : public FlowNameLoading {
public:
    void loadFlowNames(QObject* receiver, std::function<void(Result)> done) override
    {
        ++asked;
        pending = [receiver = QPointer<QObject>(receiver), done](Result result) {
            if (receiver)
                done(result);
        };
    }
    void answer(Result result) { pending(std::move(result)); }
    int asked = 0;
    std::function<void(Result)> pending;
};

}  // namespace

struct PickerFieldTest : SpecialFixture {
    std::unique_ptr<RunFerrowispPickerField> field(const AnyCodable::Map& config = {})
    {
        picker = node("Run", "action.run_ferrowisp", config);
        auto made = std::make_unique<RunFerrowispPickerField>(picker, *model, flows);
        made->resize(300, 400);
        made->show();
        QObject::connect(picker.get(), &WorkflowNode::configChanged, made.get(), &RunFerrowispPickerField::refresh);
        return made;
    }
    QStringList menuTexts(const RunFerrowispPickerField& f) const
    {
        QStringList out;
        for (QAction* action : f.addMenu()->actions())
            out << action->iconText();  // as drawn: a lone "&" would be a mnemonic
        return out;
    }
    FakeFlowNames flows;
    WorkflowNodePtr picker;
};

// Nothing before the load (or after a failed one); both keys after every
// action, refusals too; a late answer after the field has gone is dropped.
TEST_F(PickerFieldTest, LoadsOnceAndWritesBothKeys)
{
    auto f = field();
    EXPECT_EQ(flows.asked, 1);
    EXPECT_EQ(menuTexts(*f), QStringList{"No other flows available"});
    EXPECT_EQ(f->addLabel(), "Add a flow…");
    EXPECT_TRUE(picker->config().isEmpty());  // nothing written until the user acts

    flows.answer(QList<Candidate>{{kB, "beta"}, {kit.flow->id(), "Flow"}, {kA, "Alpha"}, {kC, "R&D notes"}});
    EXPECT_EQ(menuTexts(*f), (QStringList{"Alpha", "beta", "R&D notes"}));
    EXPECT_EQ(writesTo(picker, [&] { f->addMenu()->actions().first()->trigger(); }), 2);
    EXPECT_EQ(f->cardCount(), 1);
    EXPECT_EQ(f->namespaceField(0), nullptr);  // one call: no namespace
    EXPECT_FALSE(f->card(0)->findChild<QToolButton*>("moveUp")->isEnabled());
    EXPECT_FALSE(f->card(0)->findChild<QToolButton*>("moveDown")->isEnabled());

    // A refused addition still writes both keys, as they are.
    EXPECT_EQ(writesTo(picker, [&] { f->edit([](auto& m) { m.addFlow(kD); }); }), 2);
    emit f->inputPicker()->activated(f->inputPicker()->findData("empty"));
    EXPECT_EQ(picker->config().value("runSpec").mapValue()->value("inputMode").stringValue(), "empty");
    EXPECT_EQ(picker->config().value("onError").stringValue(), "stop");

    auto failing = field();
    flows.answer(std::unexpected(QString("disk I/O error")));
    EXPECT_EQ(menuTexts(*failing), QStringList{"No other flows available"});
    auto late = field();
    late.reset();
    flows.answer(QList<Candidate>{{kA, "Alpha"}});  // the field is gone: nothing happens
}

// Three flows fill the list: the menu is disabled and says so; a deleted
// flow keeps its card under its cached name and can still be removed.
TEST_F(PickerFieldTest, ThreeFlowsAndADeletedOne)
{
    RunFerrowispPickerModel seed(kCurrent, {{kA, "Alpha"}, {kB, "Beta"}, {kC, "Gamma"}}, {});
    for (const QUuid& id : {kA, kB, kC})
        seed.addFlow(id);
    AnyCodable::Map config;
    for (const auto& [key, value] : seed.configUpdates())
        config.insert(key, value);
    auto f = field(config);
    flows.answer(QList<Candidate>{{kA, "Alpha"}, {kB, "Beta renamed"}});  // Gamma was deleted
    EXPECT_EQ(f->cardCount(), 3);
    EXPECT_EQ(f->card(1)->findChild<ElidedText*>("flowName")->text(), "Beta renamed");
    EXPECT_EQ(f->card(2)->findChild<ElidedText*>("flowName")->text(), "Gamma");
    EXPECT_EQ(f->addLabel(), "Maximum of 3 flows");
    EXPECT_FALSE(f->addButton()->isEnabled());

    QTest::mouseClick(f->card(0)->findChild<QToolButton*>("moveDown"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(f->card(1)->findChild<ElidedText*>("flowName")->text(), "Alpha");
    QTest::mouseClick(f->card(2)->findChild<QToolButton*>("remove"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(f->cardCount(), 2);
    EXPECT_EQ(f->addLabel(), "Add a flow…");
}

// A long flow name is cut with "…" and shows whole in its tooltip, so the
// card's buttons and "Add a flow…" stay inside the inspector's width. The
// name used to widen the card past the panel and push them out of sight.
TEST_F(PickerFieldTest, ALongNameKeepsTheButtonsInSight)
{
    const QString longName = QStringLiteral("Archive every invoice and receipt from the shared Downloads folder "
                                            "into the accounting drive");
    RunFerrowispPickerModel seed(kCurrent, {{kA, longName}, {kB, "Beta"}}, {});
    seed.addFlow(kA);
    seed.addFlow(kB);
    AnyCodable::Map config;
    for (const auto& [key, value] : seed.configUpdates())
        config.insert(key, value);
    picker = node("Run", "action.run_ferrowisp", config);
    QWidget panel;  // the inspector's column, 320 wide
    panel.setFixedWidth(320);
    auto* column = new QVBoxLayout(&panel);
    column->setContentsMargins(16, 14, 16, 14);
    auto* f = new RunFerrowispPickerField(picker, *model, flows);
    column->addWidget(f);
    panel.show();
    flows.answer(QList<Candidate>{{kA, longName}, {kB, "Beta"}});
    panel.adjustSize();
    QCoreApplication::processEvents();

    auto* title = f->card(0)->findChild<ElidedText*>("flowName");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), longName);
    EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026))) << title->shownText().toStdString();
    EXPECT_EQ(title->toolTip(), longName);
    const auto inSight = [&](QWidget* widget) {
        return widget && panel.rect().contains(QRect(widget->mapTo(&panel, QPoint()), widget->size()));
    };
    for (int card = 0; card < f->cardCount(); ++card) {
        SCOPED_TRACE(card);
        EXPECT_TRUE(inSight(f->card(card)->findChild<QToolButton*>("remove")));
        EXPECT_TRUE(inSight(f->card(card)->findChild<QToolButton*>("moveDown")));
    }
    EXPECT_TRUE(inSight(f->addButton()));
    EXPECT_EQ(f->addLabel(), "Add a flow…");
    EXPECT_TRUE(panel.grab().save(screensDir() + "/special-editors-run-flow-long-name.png"));
}

// Typing a namespace stores its slug at each key but the field keeps what
// was typed until it loses focus.
TEST_F(PickerFieldTest, TypingANamespaceKeepsTheText)
{
    RunFerrowispPickerModel seed(kCurrent, {{kA, "Alpha"}, {kB, "Beta"}}, {});
    seed.addFlow(kA);
    seed.addFlow(kB);
    AnyCodable::Map config;
    for (const auto& [key, value] : seed.configUpdates())
        config.insert(key, value);
    auto f = field(config);
    f->activateWindow();
    QLineEdit* space = f->namespaceField(1);
    ASSERT_NE(space, nullptr);
    space->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return space->hasFocus(); }));
    space->selectAll();
    QTest::keyClicks(space, "Sales Report");
    EXPECT_EQ(space->text(), "Sales Report");
    EXPECT_EQ(f->namespaceField(1), space);
    const auto stored = [&] {
        return RunFerrowispSpec::fromNodeConfig(picker->config()).invocations.at(1).namespace_;
    };
    EXPECT_EQ(stored(), "sales_report");
    f->namespaceField(0)->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !space->hasFocus(); }));
    EXPECT_EQ(space->text(), "sales_report");

    // A clash numbers the second; typing on does not stack the numbers.
    space->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return space->hasFocus(); }));
    space->selectAll();
    QTest::keyClicks(space, "alpha");
    EXPECT_EQ(stored(), "alpha_2");
    QTest::keyClicks(space, "y");
    EXPECT_EQ(space->text(), "alphay");
    EXPECT_EQ(stored(), "alphay");
}

// Calls stored without an id (a hand-written or older flow) get theirs once
// and keep them: the cards stay, and typing keeps the field and its focus.
TEST_F(PickerFieldTest, CallsWithoutIDsGetThemOnce)
{
    RunFerrowispPickerModel seed(kCurrent, {{kA, "Alpha"}, {kB, "Beta"}}, {});
    seed.addFlow(kA);
    seed.addFlow(kB);
    AnyCodable::Map runSpec = seed.spec.configValue();
    AnyCodable::List calls;
    const AnyCodable::List stored = runSpec.value("invocations").listValue().value_or(AnyCodable::List{});
    for (const AnyCodable& call : stored) {
        AnyCodable::Map withoutID = *call.mapValue();
        withoutID.remove("id");
        calls.append(AnyCodable(withoutID));
    }
    runSpec.insert("invocations", AnyCodable(calls));
    auto f = field({{"runSpec", AnyCodable(runSpec)}});
    const auto ids = [&] {
        QList<QUuid> out;
        for (const RunFerrowispSpec::Invocation& call : RunFerrowispSpec::fromNodeConfig(picker->config()).invocations)
            out << call.id;
        return out;
    };
    const QList<QUuid> given = ids();
    ASSERT_EQ(given.size(), 2);
    EXPECT_EQ(ids(), given);

    f->activateWindow();
    QLineEdit* space = f->namespaceField(1);
    ASSERT_NE(space, nullptr);
    space->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return space->hasFocus(); }));
    QTest::keyClicks(space, "xy");
    EXPECT_EQ(f->namespaceField(1), space);
    EXPECT_TRUE(space->hasFocus());
    EXPECT_EQ(space->text(), "betaxy");
    EXPECT_EQ(ids(), given);
}

// The application's loader takes the names from the shared read of the
// stored flows, a real database read on the read pool, newest first; a flow
// saved while that read runs is in the answer the picker gets.
TEST_F(PickerFieldTest, TheSharedLoaderListsTheSavedFlows)
{
    WorkflowStore store(db.manager(), clock);
    for (const char* name : {"Older", "Newer"}) {
        Workflow flow(QUuid::createUuid(), name, types, clock);
        flow.setUpdatedAt(clock.now());
        ASSERT_TRUE(store.save(flow).has_value());
        clock.advance(60);
    }
    NotificationCenter center;
    BackgroundQueue reads(QStringLiteral("flow-reads"), 2);
    SharedFlowList list({storedFlowsRead(store), reads, center});
    SharedFlowNames loader(list);
    QObject receiver;
    std::optional<FlowNameLoading::Result> result;
    loader.loadFlowNames(&receiver, [&](FlowNameLoading::Result r) { result = std::move(r); });
    // Saved before the read's answer is taken: the list is read once more.
    Workflow later(QUuid::createUuid(), "Latest", types, clock);
    later.setUpdatedAt(clock.now());
    reads.waitForIdle();
    ASSERT_TRUE(store.save(later).has_value());
    center.post(Notifications::workflowSaved);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    ASSERT_TRUE(result->has_value());
    QStringList names;
    for (const RunFerrowispPickerModel::Candidate& flow : **result)
        names << flow.name;
    EXPECT_EQ(names, (QStringList{"Latest", "Newer", "Older"}));
    reads.close();
}
