// The AI flow builder on the flow editor screen: the service follows the
// default provider, a request to an OpenAI-compatible server on loopback
// builds the flow, which is stored disabled, and the arm switch waits for the
// fields the user must fill.

#include "editorfixture.h"

#include "ai/aiprovidermanager.h"
#include "ai/aiservicefactory.h"
#include "builder/builderprompt.h"
#include "builder/chatsession.h"
#include "catalog/nodetypeids.h"
#include "model/uuidtext.h"
#include "support/inmemorycredentialstore.h"
#include "support/loopbackhttpserver.h"
#include "support/manualclock.h"
#include "ui/builder/flowbuildercapsuleview.h"
#include "ui/canvas/canvasemptystateview.h"
#include "ui/canvas/workflowcanvasview.h"
#include "ui/common/glasscard.h"
#include "ui/editorscreen/contentview.h"
#include "ui/editorscreen/editoroverlays.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <future>

namespace {

class MemoryProviderStore final : public ProviderConfigStore {
public:
    std::expected<std::optional<QByteArray>, Error> load() const override { return stored; }
    std::expected<void, Error> save(const QByteArray& document) override
    {
        stored = document;
        return {};
    }
    std::optional<QByteArray> stored;
};

struct BuilderScreen : EditorFixture {
    BuilderScreen()
    {
        AIProviderManager::Dependencies deps{
            .store = std::make_shared<MemoryProviderStore>(),
            .preferences = &preferences,
            .clock = clock,
        };
        providers = std::make_unique<AIProviderManager>(deps);
        EXPECT_TRUE(keys.writeSecret("builder-key", "sk-test").has_value());
    }

    EditorPresenter& openWithBuilder(Workflow* flow)
    {
        EditorPresenter::Dependencies deps = dependencies();
        deps.aiProviders = providers.get();
        deps.builderClients = [this](const AIProviderConfig& record, std::stop_token stop) {
            return makeKeychainAIService(record, std::move(stop), &keys);
        };
        deps.uiClock = UiClock { [this] { return scheduler.now(); }, &scheduler };
        presenters.push_back(std::make_unique<EditorPresenter>(*flow, router, home, deps));
        presenters.back()->show();
        return *presenters.back();
    }

    AIProviderConfig addProvider(const QString& model, bool isDefault = true)
    {
        AIProviderConfig record { QUuid::createUuid(), "Loopback", AIProviderType::openAICompatible,
                                  QString::fromLatin1(server.url("")), QStringLiteral("builder-key"), model,
                                  isDefault };
        providers->addProvider(record);
        if (isDefault)
            providers->setDefaultProvider(record.id);
        return record;
    }

    // The model answers every request with `content`.
    void answer(const QString& content)
    {
        const QJsonObject choice { { "message", QJsonObject { { "content", content } } } };
        const QByteArray body = QJsonDocument(QJsonObject { { "choices", QJsonArray { choice } } }).toJson();
        server.setHandler([this, body](const LoopbackHttpServer::Request& request) {
            std::lock_guard lock(mutex);
            requests << request;
            return LoopbackHttpServer::Reply::json(body);
        });
    }

    bool finishTurn(EditorPresenter& screen)
    {
        return QTest::qWaitFor([&] {
            scheduler.advance(1.0);
            return !screen.chatSession().isGenerating();
        }, 15000);
    }

    ManualClock clock;
    InMemoryCredentialStore keys;
    std::unique_ptr<AIProviderManager> providers;
    LoopbackHttpServer server;
    std::mutex mutex;
    QList<LoopbackHttpServer::Request> requests;
};

TEST_F(BuilderScreen, TheServiceFollowsTheDefaultProvidersIdAndModel)
{
    EditorPresenter& screen = openWithBuilder(addFlow("Flow"));
    EXPECT_EQ(screen.flowBuilderService(), nullptr) << "no provider, no builder";
    EXPECT_FALSE(screen.showsBuilderCapsule());

    QSignalSpy changes(&screen, &EditorPresenter::builderChanged);
    AIProviderConfig record = addProvider("llama3.1:8b");
    FlowBuilderService* made = screen.flowBuilderService();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(screen.showsBuilderCapsule());

    record.name = "Renamed";
    record.baseURL = "http://127.0.0.1:9";
    providers->updateProvider(record);
    EXPECT_EQ(screen.flowBuilderService(), made) << "a rename or a new address keeps the service";

    record.defaultModel = "llama3.1:70b";
    providers->updateProvider(record);
    ASSERT_NE(screen.flowBuilderService(), nullptr);
    EXPECT_NE(screen.flowBuilderService(), made);
    EXPECT_EQ(screen.flowBuilderService()->provider().defaultModel, "llama3.1:70b");
    EXPECT_EQ(&screen.flowBuilderService()->session(), &screen.chatSession()) << "the chat survives";

    preferences.setValue(PreferenceKeys::experimentalAIFlowBuilder, false);
    EXPECT_FALSE(screen.showsBuilderCapsule()) << "followed live";
    preferences.setValue(PreferenceKeys::experimentalAIFlowBuilder, true);
    EXPECT_TRUE(screen.showsBuilderCapsule());

    providers->removeProvider(record.id);
    EXPECT_EQ(screen.flowBuilderService(), nullptr);
    EXPECT_FALSE(screen.showsBuilderCapsule());
    EXPECT_GE(changes.count(), 4);
}

TEST_F(BuilderScreen, ALocalServerBuildsTheExampleWhichIsStoredDisabledAndHoldsTheSwitch)
{
    Workflow* flow = addFlow(QStringLiteral("Untitled Workflow"));
    coordinator.disarm(flow->id());
    EditorPresenter& screen = openWithBuilder(flow);
    addProvider("gpt-4o-mini");
    FlowBuilderService* service = screen.flowBuilderService();
    ASSERT_NE(service, nullptr);
    answer(BuilderPrompt::fixedExample());

    service->send("Count the bytes of webhook bodies", screen.canvasVM(), nullptr);
    ASSERT_TRUE(finishTurn(screen));
    ASSERT_EQ(screen.chatSession().turns().size(), 2);
    ASSERT_TRUE(service->hasBuildTurn()) << screen.chatSession().turns().last().text.toStdString();
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].target, "/v1/chat/completions");
        EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-test");
    }

    screen.autoSave().waitForWrites();
    const std::unique_ptr<Workflow> stored = this->stored(flow->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), "Process webhook payload");
    EXPECT_FALSE(stored->isEnabled());
    EXPECT_EQ(stored->nodes().size(), 4);
    EXPECT_EQ(stored->connections().size(), 1);
    WorkflowNodePtr webhook, script;
    QList<WorkflowNodePtr> notes;
    for (const WorkflowNodePtr& node : stored->nodes()) {
        if (node->typeID() == "trigger.webhook")
            webhook = node;
        else if (node->typeID() == "action.script")
            script = node;
        else if (node->typeID() == "note")
            notes << node;
    }
    ASSERT_TRUE(webhook && script);
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(webhook->config().value("requireAuth"), AnyCodable(true)) << "a boolean, not text";
    EXPECT_EQ(webhook->config().value("secret"), AnyCodable("{{NEEDS_INPUT: a 16+ char webhook secret}}"));
    int anchored = 0;
    for (const WorkflowNodePtr& note : notes)
        anchored += note->config().value("anchorNodeID") == AnyCodable(uuidText(script->id()));
    EXPECT_EQ(anchored, 1) << "the first note sits under the script";

    // The secret still needs the user: the switch holds the triggers off.
    EXPECT_TRUE(service->hasBlockingAttentionItems());
    EXPECT_FALSE(screen.armSwitchEnabled());
    EXPECT_EQ(screen.armSwitchToolTip(), "Resolve required fields to enable");
    screen.setArmed(true);
    EXPECT_FALSE(screen.isArmed());

    // Filled in, arming a flow with a destructive node asks first.
    screen.workflowVM().updateNodeConfig(webhook->id(), "secret", AnyCodable("a-very-long-webhook-secret"));
    EXPECT_TRUE(screen.armSwitchEnabled());
    screen.workflowVM().undoManager().undo(screen.workflow());
    EXPECT_TRUE(screen.workflow().nodes().isEmpty()) << "one undo takes the whole build back";
    screen.workflowVM().undoManager().redo(screen.workflow());
    EXPECT_EQ(screen.workflow().nodes().size(), 4);
    const WorkflowNodePtr erase = screen.workflow().addNode("action.delete_file", QPointF(900, 0));
    screen.workflow().addConnection(script->id(), "outlet_output", erase->id(), "inlet_input");
    screen.workflow().setEnabled(true);
    EXPECT_EQ(screen.armSwitchToolTip(), "");
    confirmations.answer = false;
    screen.setArmed(true);
    EXPECT_EQ(confirmations.asked.size(), 1);
    EXPECT_FALSE(screen.isArmed());
}

TEST_F(BuilderScreen, LeavingMidRequestDropsTheReplyAndASaveThatKeepsFailingIsShown)
{
    Workflow* flow = addFlow("Flow");
    EditorPresenter& screen = openWithBuilder(flow);
    addProvider("m");

    // A folder the database does not know makes every write fail.
    flow->setFolderID(QUuid::createUuid());
    screen.editName("Renamed");
    for (double wait : {0.5, 2.0, 4.0, 8.0}) {
        scheduler.advance(wait);
        screen.autoSave().waitForWrites();
        QCoreApplication::processEvents();
        ASSERT_TRUE(screen.workflowVM().lastError()) << "said at once, not after the retries: " << wait;
    }
    EXPECT_TRUE(screen.workflowVM().lastError()->startsWith("The flow could not be saved: "));
    flow->setFolderID(std::nullopt);

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server.setHandler([released](const LoopbackHttpServer::Request&) {
        released.wait();
        return LoopbackHttpServer::Reply::json(R"({"choices":[{"message":{"content":"{\"action\":\"reply\",\"message\":\"late\"}"}}]})");
    });
    screen.flowBuilderService()->send("hello", screen.canvasVM(), nullptr);
    EXPECT_TRUE(screen.chatSession().isGenerating());
    screen.leave();
    EXPECT_FALSE(screen.chatSession().isGenerating()) << "a request under way is stopped";
    release.set_value();
    presenters.clear();
    QCoreApplication::processEvents();
}

} // namespace

namespace {

TEST_F(BuilderScreen, TheCapsuleTakesTheHintsPlaceWhileTheBuilderIsOn)
{
    Workflow* flow = addFlow("Empty");
    EditorPresenter::Dependencies deps = dependencies();
    deps.aiProviders = providers.get();
    deps.uiClock = UiClock { [this] { return scheduler.now(); }, &scheduler };
    ContentView view(*flow, router, home, deps);
    view.resize(1100, 720);
    view.show();
    view.presenter().show();
    auto* host = qobject_cast<WorkflowCanvasView*>(view.canvasArea()->canvas());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(view.canvasArea()->capsule(), nullptr) << "no provider, no capsule";
    EXPECT_TRUE(host->emptyState()->isVisibleTo(host));

    addProvider("m");
    FlowBuilderCapsuleView* capsule = view.canvasArea()->capsule();
    ASSERT_NE(capsule, nullptr);
    EXPECT_FALSE(host->emptyState()->isVisibleTo(host)) << "the capsule instead of the hint";
    EXPECT_TRUE(capsule->promptCapsule()->isVisibleTo(capsule));
    // Over the banners, and the canvas around it keeps its clicks.
    EXPECT_TRUE(capsule->isAncestorOf(view.canvasArea()->childAt(capsule->promptCapsule()->geometry().center())));
    EXPECT_FALSE(capsule->isAncestorOf(view.canvasArea()->childAt(QPoint(30, 300))));

    preferences.setValue(PreferenceKeys::experimentalAIFlowBuilder, false);
    EXPECT_EQ(view.canvasArea()->capsule(), nullptr) << "followed live";
    EXPECT_TRUE(host->emptyState()->isVisibleTo(host));
    preferences.setValue(PreferenceKeys::experimentalAIFlowBuilder, true);
    EXPECT_NE(view.canvasArea()->capsule(), nullptr);
    view.leave();
}

} // namespace

namespace {

// A drawer pulled up as far as it goes still leaves the canvas room for its
// toolbar, a banner under it and the builder's bar at its foot, none over
// another.
TEST_F(BuilderScreen, AFullHeightDrawerLeavesTheCanvasItsOverlays)
{
    Workflow* flow = addFlow("Tall drawer", {NodeTypeID::triggerInput});
    EditorPresenter::Dependencies deps = dependencies();
    deps.aiProviders = providers.get();
    deps.uiClock = UiClock { [this] { return scheduler.now(); }, &scheduler };
    addProvider("m");
    ContentView view(*flow, router, home, deps);
    view.resize(1100, 720);
    view.show();
    view.presenter().show();
    view.presenter().setDrawerExpanded(true);
    view.presenter().setDrawerHeight(5000);
    view.presenter().workflowVM().setLastError(QStringLiteral("Port 9274 is taken by another program"));
    QCoreApplication::processEvents();

    CanvasArea& area = *view.canvasArea();
    FlowBuilderCapsuleView* capsule = area.capsule();
    ASSERT_NE(capsule, nullptr);
    ASSERT_TRUE(area.banners()->isVisible());
    const QRect toolbar = area.toolbar()->geometry();
    const QRect banner = area.banners()->geometry();
    ASSERT_TRUE(capsule->bar()->isVisibleTo(capsule));
    const QRect prompt(capsule->mapTo(&area, capsule->bar()->geometry().topLeft()), capsule->bar()->size());
    EXPECT_GE(prompt.top(), 0) << "the builder's bar is cut";
    EXPECT_FALSE(banner.intersects(prompt)) << "the builder's bar covers the banner";
    EXPECT_FALSE(toolbar.intersects(prompt)) << "the builder's bar covers the toolbar";
    EXPECT_FALSE(banner.intersects(toolbar));
    view.leave();
}

TEST_F(BuilderScreen, AServiceReplacedMidTurnFinishesItsTurnThenGoes)
{
    Workflow* flow = addFlow("Flow");
    EditorPresenter& screen = openWithBuilder(flow);
    AIProviderConfig record = addProvider("m1");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server.setHandler([released](const LoopbackHttpServer::Request&) {
        released.wait();
        return LoopbackHttpServer::Reply::json(
            R"({"choices":[{"message":{"content":"{\"action\":\"reply\",\"message\":\"done\"}"}}]})");
    });
    const QPointer<FlowBuilderService> first = screen.flowBuilderService();
    first->send("hello", screen.canvasVM(), nullptr);
    record.defaultModel = "m2";
    providers->updateProvider(record);
    ASSERT_NE(screen.flowBuilderService(), nullptr);
    EXPECT_NE(screen.flowBuilderService(), first.data());
    EXPECT_TRUE(first) << "it lives until its turn ends";
    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.chatSession().isGenerating(); }, 15000));
    EXPECT_EQ(screen.chatSession().pendingReply(), std::optional<QString>("done")) << "the reply is recorded";
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000)) << "then it goes";
}

} // namespace
