#pragma once

// A run context and a private folder for file executor tests: real files in
// a fresh folder per test, a manual clock for the settling waits.

#include "engine/executioncontext.h"
#include "engine/executionerror.h"
#include "engine/nodeexecutor.h"
#include "engine/selfeventsuppressor.h"
#include "model/safepathresolver.h"
#include "model/workflowsnapshot.h"
#include "nodes/files/archiverunning.h"
#include "support/manualclock.h"
#include "support/scopedenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <stop_token>

class TestRunContext final : public ExecutionContext {
public:
    TestRunContext(const WallClock& clock, std::optional<QUuid> flow) : m_clock(clock), m_flow(std::move(flow)) { }

    std::optional<QUuid> workflowID() const override { return m_flow; }
    const SubflowCallStack& callStack() const override { return m_stack; }
    std::shared_ptr<InvocationBudget> invocationBudget() const override { return m_budget; }
    bool isCancelled() const override { return m_stop.stop_requested(); }
    std::stop_token stopToken() const override { return m_stop.get_token(); }
    void reportStatus(const QUuid&, const NodeExecutionStatus&) override { }
    void log(const LogLine&) override { }
    QUuid runID() const override { return m_runID; }
    bool isAttended() const override { return false; }
    void setNodeAnnotation(const QUuid&, const std::optional<QString>&) override { }
    const WallClock& clock() const override { return m_clock; }

    void cancel() { m_stop.request_stop(); }
    // The chain of flows that led to the run, outermost first (the run's own
    // flow last), as a called flow's run has it.
    void setCallStack(SubflowCallStack stack) { m_stack = std::move(stack); }

private:
    const WallClock& m_clock;
    std::optional<QUuid> m_flow;
    SubflowCallStack m_stack;
    std::shared_ptr<InvocationBudget> m_budget = std::make_shared<InvocationBudget>();
    std::stop_source m_stop;
    QUuid m_runID = QUuid::createUuid();
};

inline WorkflowNodeData fileNode(const QString& typeID, const AnyCodable::Map& config)
{
    return WorkflowNodeData{QUuid::createUuid(), typeID, QPointF(), config, std::nullopt, false};
}

inline Payload pathPayload(const QString& path)
{
    return Payload{{QStringLiteral("filePath"), PayloadValue::string(path)}};
}

// The refusal text of an executor, or the what() of another error; empty
// when nothing was thrown.
template <typename Body> QString thrownText(Body&& body)
{
    try {
        body();
    } catch (const ExecutionError& error) {
        return error.errorDescription();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// A fresh folder, links resolved, plus a manual clock, a suppressor on it and
// a context with a flow id.
struct FileFixture : ::testing::Test {
    QTemporaryDir tempDir;
    QString root = SafePathResolver::resolveSymbolicLinks(QDir::cleanPath(tempDir.path()));
    ManualClock clock;
    SelfEventSuppressor suppressor{clock};
    QUuid flow = QUuid::createUuid();
    TestRunContext context{clock, flow};
    TestRunContext flowless{clock, std::nullopt};

    QString path(const QString& relative) const { return root + QLatin1Char('/') + relative; }

    QString write(const QString& relative, const QByteArray& content = "x")
    {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << full.toStdString();
        file.write(content);
        return full;
    }

    QByteArray read(const QString& relative) const
    {
        QFile file(relative.startsWith(QLatin1Char('/')) ? relative : path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    bool exists(const QString& relative) const
    {
        return QFileInfo(relative.startsWith(QLatin1Char('/')) ? relative : path(relative)).exists();
    }

    bool suppressed(const QString& fullPath) { return suppressor.shouldSuppress(flow, fullPath); }

    // Runs `body` on a thread of its own and moves the clock past each wait
    // it begins; `beforeWait(n)` runs before the n-th wait (from 0) ends.
    template <typename Body>
    auto runAdvancing(Body body, const std::function<void(int)>& beforeWait = {}) -> decltype(body())
    {
        auto future = std::async(std::launch::async, body);
        int waits = 0;
        while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            if (!clock.waitForSleepers(1, std::chrono::milliseconds(20)))
                continue;
            if (beforeWait)
                beforeWait(waits);
            clock.advanceToNextDeadline();
            ++waits;
        }
        return future.get();
    }
};

// The output payload of a plain-payload result.
// Extraction limits whose disks all report ample room: a build machine's disk
// is often nearly full, and the margin extraction keeps free would then refuse
// every archive a test unpacks. A small file system a test mounts itself
// under `realUnder` keeps its real reading.
inline ExtractionLimits withAmpleRoom(ExtractionLimits limits = {}, const QString& realUnder = {})
{
    limits.freeSpace = [realUnder](const QString& folder) -> std::optional<FileSystemSpace> {
        const std::optional<FileSystemSpace> real = systemFreeSpace(folder);
        if (!real || (!realUnder.isEmpty() && folder.startsWith(realUnder)))
            return real;
        return FileSystemSpace{qint64(1) << 40, qint64(2) << 40, real->device};
    };
    return limits;
}

inline Payload outputPayload(const NodeOutput& output)
{
    const Payload* payload = output.as<Payload>();
    return payload ? *payload : Payload{};
}
