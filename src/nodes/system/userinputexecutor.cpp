#include "nodes/system/userinputexecutor.h"

#include "engine/executionerror.h"
#include "engine/workerpool.h"
#include "model/codepointorder.h"
#include "model/templateresolver.h"
#include "nodes/system/systemactionsupport.h"
#include "platform/appdatadirectory.h"
#include "platform/wallclock.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

#include <algorithm>

namespace {

constexpr qint64 kReuseMilliseconds = 5000;

struct CachedAnswer {
    QString userInput;
    // On the clock's monotonic reading.
    std::chrono::steady_clock::time_point expiresAt;
};

using DedupKey = QPair<QUuid, QString>;

// Shared by every instance: answers belong to nodes, not to executors.
struct AnswerCaches {
    QMutex lock;
    QHash<QUuid, QString> sessionAnswers;
    QHash<DedupKey, CachedAnswer> recentAnswers;
};

AnswerCaches& caches()
{
    static AnswerCaches shared;
    return shared;
}

NodeOutput answered(const Payload& input, const QString& answer, bool deduped = false)
{
    Payload output { { QStringLiteral("userInput"), PayloadValue::string(answer) } };
    if (deduped)
        output.data.insert(QStringLiteral("deduped"), PayloadValue::boolean(true));
    return NodeOutput::payload(input.merging(output));
}

} // namespace

QString UserInputExecutor::payloadSignature(const Payload& payload)
{
    QStringList keys = payload.data.keys();
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return lessByCodePoints(a, b); });
    QStringList parts;
    for (const QString& key : std::as_const(keys)) {
        if (key == u"timestamp")
            continue;
        const std::optional<PayloadValue> value = payload.valueAtPath(key);
        const std::optional<QString> text = value ? value->stringValue() : std::nullopt;
        parts.append(key + u'=' + text.value_or(QString()));
    }
    return parts.join(u'|');
}

QStringList UserInputExecutor::parseChoices(const QString& choices)
{
    QStringList options;
    for (const QString& line : choices.split(u'\n')) {
        const QString option = trimmedSpacesAndTabs(line);
        if (!option.isEmpty())
            options.append(option);
    }
    return options;
}

QString UserInputExecutor::foreverKey(const QUuid& nodeID)
{
    return QStringLiteral("UserInput_") + nodeID.toString(QUuid::WithoutBraces).toUpper();
}

void UserInputExecutor::resetAnswerCaches()
{
    AnswerCaches& shared = caches();
    QMutexLocker lock(&shared.lock);
    shared.sessionAnswers.clear();
    shared.recentAnswers.clear();
}

NodeOutput UserInputExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const auto text = [&](const char* key, const QString& fallback) {
        return nodeconfig::text(node.config, QString::fromLatin1(key)).value_or(fallback);
    };
    PromptRequest request;
    request.inputType = text("inputType", QStringLiteral("text"));
    request.title = resolveTemplate(text("title", QStringLiteral("Workflow Input")), input);
    request.message = resolveTemplate(text("message", QStringLiteral("Please provide input:")), input);
    request.defaultValue = resolveTemplate(text("defaultValue", QString()), input);
    const QString choices = text("choices", QString());
    const QString cacheMode = text("cacheMode", QStringLiteral("session"));

    const DedupKey key { node.id, payloadSignature(input) };
    AnswerCaches& shared = caches();
    {
        QMutexLocker lock(&shared.lock);
        const auto recent = shared.recentAnswers.constFind(key);
        if (recent != shared.recentAnswers.cend() && recent->expiresAt > context.clock().monotonicNow())
            return answered(input, recent->userInput, true);
        if (cacheMode == u"session") {
            const auto session = shared.sessionAnswers.constFind(node.id);
            if (session != shared.sessionAnswers.cend())
                return answered(input, *session);
        }
    }
    if (cacheMode == u"forever") {
        const QVariant kept = appUserDefaults()->value(foreverKey(node.id));
        if (kept.isValid() && kept.canConvert<QString>())
            return answered(input, kept.toString());
    }
    if (m_runningTests)
        throw ExecutionError::cancelled();

    if (request.inputType == u"choice") {
        request.choices = parseChoices(choices);
        if (request.choices.isEmpty())
            throw ExecutionError::cancelled();
    }
    if (!m_presenter->canPresent()) {
        context.log(LogLine { context.clock().now().toString(Qt::ISODate), node.displayName(), QColor(Qt::darkYellow),
                              LogLine::LogLevel::Error,
                              QStringLiteral("No question was asked: there is no graphical session to show it in") });
        throw ExecutionError::cancelled();
    }
    // The run's slot goes back to the pool while the person answers.
    const std::stop_token stop = context.stopToken();
    const std::optional<QString> answer = WorkerPool::blocking([&] { return m_presenter->ask(request, stop); });
    if (!answer)
        throw ExecutionError::cancelled();

    if (cacheMode == u"forever") {
        auto defaults = appUserDefaults();
        defaults->setValue(foreverKey(node.id), *answer);
        defaults->sync();
    }
    {
        QMutexLocker lock(&shared.lock);
        if (cacheMode == u"session")
            shared.sessionAnswers.insert(node.id, *answer);
        shared.recentAnswers.insert(key, CachedAnswer { *answer, context.clock().monotonicNow() + std::chrono::milliseconds(kReuseMilliseconds) });
    }
    return answered(input, *answer);
}
