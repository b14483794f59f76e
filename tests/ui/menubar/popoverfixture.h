#pragma once

#include "triggers/coordinatorfixture.h"

#include "ai/aiprovidermanager.h"
#include "ai/aiservice.h"
#include "engine/executionrun.h"
#include "platform/backgroundqueue.h"
#include "platform/keepawakemanager.h"
#include "platform/reducemotionprovider.h"
#include "ui/menubar/menubarpopovermodel.h"
#include "ui/common/sharedflowlist.h"
#include "ui/menubar/menubarpopoverview.h"
#include "support/storedflowsread.h"


// Power assertions the platform would make: granted and counted.
class GrantingAssertions final : public PowerAssertionManaging {
public:
    std::optional<quint32> createAssertion(const QString&, const QString&) override { return m_next++; }
    void releaseAssertion(quint32) override { }

private:
    quint32 m_next = 1;
};

// A provider that lists the models a test gives it.
class ListingService final : public AIService {
public:
    explicit ListingService(QStringList models) : m_models(std::move(models)) { }
    AICompletionResult complete(const AICompletionRequest&) const override { return {}; }
    ChatCompletionResponse chat(const ChatCompletionRequest&) const override { return {}; }
    QStringList listModels() const override { return m_models; }

private:
    QStringList m_models;
};

class MemoryProviders final : public ProviderConfigStore {
public:
    std::expected<std::optional<QByteArray>, Error> load() const override { return document; }
    std::expected<void, Error> save(const QByteArray& saved) override
    {
        document = saved;
        return {};
    }
    std::optional<QByteArray> document = QByteArray("[]");
};

// The popover over the real stores, coordinator (fake triggers), keep-awake
// manager and provider manager, on the manual clock and scheduler.
class PopoverFixture : public CoordinatorFixture {
protected:
    PopoverFixture()
    {
        keepAwake = KeepAwakeManager::create(std::make_shared<GrantingAssertions>(),
                                             std::shared_ptr<TimeoutScheduling>(std::shared_ptr<void>(), &scheduler),
                                             clock);
        AIProviderManager::Dependencies deps{
            .store = std::make_shared<MemoryProviders>(),
            .clock = clock,
            .makeService = [this](const AIProviderConfig& provider) -> std::unique_ptr<AIService> {
                return std::make_unique<ListingService>(modelsByProvider.value(provider.name));
            },
        };
        providers = std::make_unique<AIProviderManager>(deps);
    }

    ~PopoverFixture() override
    {
        // No read may outlive the database or the providers.
        reads.close();
        QCoreApplication::sendPostedEvents();
    }

    // The model's dependencies as the application's root hands them in.
    MenuBarPopoverModel::Dependencies modelDependencies()
    {
        return MenuBarPopoverModel::Dependencies{
            .flows = flowList,
            .executions = std::shared_ptr<ExecutionStore>(std::shared_ptr<void>(), &executions),
            .preferences = preferences,
            .reads = reads,
            .types = scope.registry(),
            .clock = clock,
            .providers = providers.get(),
            .runs = &registry,
            .coordinator = coordinator.get(),
            .keepAwake = keepAwake,
            .setAgentAccess =
                [this](bool enabled) {
                    accessCalls.append(enabled);
                    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, enabled);
                },
            .updateLoginItem = [this](bool enabled) { loginItemCalls.append(enabled); },
        };
    }

    MenuBarPopoverServices services()
    {
        return MenuBarPopoverServices{
            .runs = registry,
            .types = scope.registry(),
            .motion = motion,
            .notifications = NotificationCenter::defaultCenter(),
            .clock = UiClock{[this] { return scheduler.now(); }, &scheduler},
            .now = [this] { return clock.now(); },
        };
    }

    // A view with a new model, as the root makes them at each opening.
    MenuBarPopoverView* newView(const MenuBarPopoverView::Actions& given, bool dark = false)
    {
        return new MenuBarPopoverView(std::make_unique<MenuBarPopoverModel>(modelDependencies()), services(), given,
                                      dark);
    }

    MenuBarPopoverView::Actions actions()
    {
        MenuBarPopoverView::Actions actions;
        actions.openApp = [this] { commands << "open"; };
        actions.openSettings = [this] { commands << "settings"; };
        return actions;
    }

    // A view whose model has loaded.
    std::unique_ptr<MenuBarPopoverView> loadedView(bool dark = false)
    {
        std::unique_ptr<MenuBarPopoverView> view(newView(actions(), dark));
        view->load();
        settle();
        return view;
    }

    // The stores' and the providers' workers have answered.
    void settle()
    {
        reads.waitForIdle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<Workflow> namedFlow(const QString& name, const QStringList& types, bool enabled = true,
                                        bool favorite = false)
    {
        auto flow = makeFlow(types, enabled, false);
        flow->setName(name);
        flow->setFavorite(favorite);
        EXPECT_TRUE(store.save(*flow).has_value());
        return flow;
    }

    void addRun(const QUuid& flow, ExecutionRunStatus status)
    {
        ExecutionRun run = ExecutionRun::started(flow, clock.now().addSecs(-600 + int(runSeconds++)));
        run.status = status;
        run.endTime = run.startTime.addSecs(1);
        ASSERT_TRUE(executions.save(run).has_value());
    }

    void advance(double seconds)
    {
        clock.advance(seconds);
        scheduler.advance(seconds);
    }

    FixedReduceMotionProvider motion{true};
    std::shared_ptr<KeepAwakeManager> keepAwake;
    QHash<QString, QStringList> modelsByProvider;
    std::unique_ptr<AIProviderManager> providers;
    // The popover's reads: after the providers and the stores, so it goes
    // (and waits for them) first.
    BackgroundQueue reads{QStringLiteral("popover-reads"), 4};
    // The library list the screens share, read from the fixture's store.
    SharedFlowList flowList{{storedFlowsRead(store), reads, NotificationCenter::defaultCenter()}};
    QList<bool> accessCalls;
    QList<bool> loginItemCalls;
    QStringList commands;
    qint64 runSeconds = 0;
};
