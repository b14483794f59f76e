#pragma once

// The builder at work over real parts: the editor model of a flow (real
// engine, SQLite file, run registry), the fixture catalogue beside the
// editor's test types, a real canvas offscreen, a manual clock for the retry
// waits and a manual scheduler for the play's pauses and the glide's frames.
// The provider is a scripted client; the end-to-end tests of the editor screen
// use a real one over loopback HTTP.

#include "ai/aiservice.h"
#include "builder/builderfixture.h"
#include "builder/flowbuilderservice.h"
#include "platform/backgroundqueue.h"
#include "ui/builder/flowbuilderchoreographer.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/cardsize.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/modelfixture.h"

#include <QTest>

#include <deque>
#include <mutex>

// The provider's side of a conversation: each request takes the next scripted
// step, which answers or throws. Requests come from the service's worker.
class ScriptedAI {
public:
    struct Call {
        AICompletionRequest request;
        AIProviderConfig record;
        QDateTime at;
    };
    using Step = std::function<QString()>;

    void reply(const QString& text)
    {
        push([text] { return text; });
    }
    template <typename Error>
    void fail(Error error)
    {
        push([error]() -> QString { throw error; });
    }
    void push(Step step)
    {
        std::lock_guard lock(m_mutex);
        m_steps.push_back(std::move(step));
    }
    QList<Call> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    FlowBuilderService::ClientFactory factory(const ManualClock& clock)
    {
        return [this, &clock](const AIProviderConfig& record, std::stop_token) -> std::unique_ptr<AIService> {
            return std::make_unique<Client>(*this, record, clock);
        };
    }

private:
    class Client final : public AIService {
    public:
        Client(ScriptedAI& script, AIProviderConfig record, const ManualClock& clock)
            : m_script(script), m_record(std::move(record)), m_clock(clock) { }
        AICompletionResult complete(const AICompletionRequest& request) const override
        {
            Step step;
            {
                std::lock_guard lock(m_script.m_mutex);
                m_script.m_calls.append(Call { request, m_record, m_clock.now() });
                if (m_script.m_steps.empty())
                    throw std::runtime_error("no scripted reply");
                step = std::move(m_script.m_steps.front());
                m_script.m_steps.pop_front();
            }
            return AICompletionResult { step(), request.model, std::nullopt };
        }
        ChatCompletionResponse chat(const ChatCompletionRequest&) const override { throw std::logic_error("unused"); }
        QStringList listModels() const override { return {}; }

    private:
        ScriptedAI& m_script;
        AIProviderConfig m_record;
        const ManualClock& m_clock;
    };

    mutable std::mutex m_mutex;
    std::deque<Step> m_steps;
    QList<Call> m_calls;
};

struct StagingFixture : ModelFixture {
    StagingFixture()
    {
        for (const NodeTypeDefinition& definition : fixtureTypes())
            types.registerDefinition(definition);
        open();
        canvas = std::make_unique<CanvasView>(types);
        canvas->setModels(&canvasVM, model.get());
        canvas->resize(1000, 700);
        canvasVM.setViewSize(QSizeF(1000, 700));
    }
    ~StagingFixture() override
    {
        service.reset();
        canvas.reset();
    }

    FlowBuilderService& makeService(const QString& modelName = QStringLiteral("gpt-4o"))
    {
        provider.id = QUuid::createUuid();
        provider.name = QStringLiteral("Scripted");
        provider.defaultModel = modelName;
        FlowBuilderService::Dependencies deps{
            .registry = types,
            .clock = clock,
            .requests = requests,
            .saver = [this](Workflow& flow) { saves << flow.snapshot(); },
            .disarm = [this](const QUuid& id) { arming.disarm(id); },
            .cardSize = [this](const WorkflowNode& node) { return measuredCardSize(node, types); },
            .playerFactory = FlowBuilderChoreographer::factory(uiClock),
            .clientFactory = ai.factory(clock),
        };
        service = std::make_unique<FlowBuilderService>(session, *model, provider, std::move(deps));
        return *service;
    }

    void send(const QString& text)
    {
        service->send(text, canvasVM, canvas.get());
    }
    // Lets replies in and moves the play's time on until the turn ends.
    bool finishTurn()
    {
        return QTest::qWaitFor([&] {
            scheduler.advance(1.0);
            return !session.isGenerating();
        }, 10000);
    }
    Workflow& flow() { return *kit.flow; }

    CanvasViewModel canvasVM { types };
    std::unique_ptr<CanvasView> canvas;
    UiClock uiClock { [this] { return scheduler.now(); }, &scheduler };
    ChatSession session;
    ScriptedAI ai;
    // The requests' queue: it goes (waiting for a request under way) before
    // the script the requests read.
    BackgroundQueue requests{QStringLiteral("builder-requests"), 1};
    AIProviderConfig provider;
    QList<WorkflowSnapshot> saves;
    std::unique_ptr<FlowBuilderService> service;
};

// A timer that moves files: two nodes, one connection.
inline QString timerDraftReply(const QString& name = QStringLiteral("Tidy Files"))
{
    return QStringLiteral(
               R"(Here it is: {"action":"build","name":"%1","plan":"Move files every hour","nodes":[)"
               R"({"ref":"n1","typeID":"trigger.timer","config":{"interval":"60"}},)"
               R"({"ref":"n2","typeID":"action.move","config":{"destination":"/tmp/archive","mode":"move"}}],)"
               R"("connections":[["n1","outlet_output","n2","inlet_input"]]})")
        .arg(name);
}
