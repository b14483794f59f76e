#include "nodes/logic/viewerexecutors.h"

#include "engine/executioncontext.h"
#include "model/expandembeddedjson.h"
#include "platform/wallclock.h"
#include "model/jsonwriter.h"
#include "model/nodeconfig.h"
#include "platform/mainthreadcall.h"
#include "store/viewers/logviewerstore.h"
#include "nodes/logic/payloadexecutors.h"
#include "store/viewers/timeseriesstore.h"
#include "store/viewers/filelogstore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>
#include <limits>

// ---------------------------------------------------------------- log viewer

PayloadValue LogViewerExecutor::expandedValue(const Payload& payload)
{
    return expandEmbeddedJSON(PayloadValue::json(payload.data));
}

NodeOutput LogViewerExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&)
{
    const PayloadValue expanded = expandedValue(input);
    postToMainThread([store = &m_store, id = node.id, expanded] { store->setPayload(id, expanded); });
    return NodeOutput::payload(input);
}

// ---------------------------------------------------------------- file log viewer

QStringList FileLogViewerExecutor::tail(const QString& path, qsizetype maxLines)
{
    QFile file(path);
    if (maxLines <= 0 || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    // Walk back from the end: only the kept lines are ever copied.
    QStringList lines;
    qsizetype end = text.size();
    while (end > 0 && lines.size() < maxLines) {
        const qsizetype start = text.lastIndexOf(u'\n', end - 1) + 1;
        if (end > start)
            lines.prepend(text.mid(start, end - start));
        end = start - 1;
    }
    return lines;
}

NodeOutput FileLogViewerExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&)
{
    QString path = nodeconfig::text(node.config, QStringLiteral("filePath"), QString());
    if (path.isEmpty()) {
        if (const std::optional<PayloadValue> logFile = input.valueAtPath(QStringLiteral("logFile")))
            path = logFile->stringValue().value_or(QString());
    }
    if (path.isEmpty()) {
        postToMainThread([store = &m_store, id = node.id] { store->entries.remove(id); });
        return NodeOutput::payload(input);
    }
    if (path == u"~" || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);

    // Negative counts keep nothing; counts beyond any file keep everything.
    const double requested = nodeconfig::number(node.config, QStringLiteral("maxLines")).value_or(50.0);
    const qsizetype maxLines = std::isnan(requested) || requested < 1 ? 0
        : requested >= double(std::numeric_limits<int>::max())
        ? std::numeric_limits<int>::max()
        : qsizetype(std::trunc(requested));

    FileLogStore::LogEntry entry { tail(path, maxLines), path };
    postToMainThread([store = &m_store, id = node.id, entry] { store->entries.insert(id, entry); });
    return NodeOutput::payload(input);
}

// ---------------------------------------------------------------- time series viewer

namespace {

std::optional<double> numberUnder(const Payload& payload, const QString& key)
{
    const auto found = payload.data.constFind(key);
    return found == payload.data.constEnd() ? std::nullopt : found->doubleValue();
}

// An internet date-time without fractional seconds: 2025-03-04T09:15:02Z or
// with an offset.
std::optional<QDateTime> wholeSecondTime(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("\\A\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})\\z"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

} // namespace

NodeOutput TimeSeriesViewerExecutor::execute(const WorkflowNodeData& node, const Payload& input,
                                             ExecutionContext& context)
{
    const QString valueKey = nodeconfig::text(node.config, QStringLiteral("valueKey"), QStringLiteral("value"));
    const double requested = nodeconfig::number(node.config, QStringLiteral("maxPoints")).value_or(100.0);
    const qsizetype capacity = std::isnan(requested) ? 0
        : requested >= double(TimeSeriesStore::maxCapacity)
        ? TimeSeriesStore::maxCapacity
        : qsizetype(std::max(std::trunc(requested), -1.0));

    std::optional<double> value = numberUnder(input, valueKey);
    if (!value && valueKey != u"value")
        value = numberUnder(input, QStringLiteral("value"));
    if (!value)
        return NodeOutput::payload(input);

    std::optional<QDateTime> time;
    if (const std::optional<PayloadValue> stamp = input.valueAtPath(QStringLiteral("timestamp"))) {
        if (const std::optional<QString> text = stamp->stringValue())
            time = wholeSecondTime(*text);
    }
    const QDateTime timestamp = time.value_or(context.clock().now());
    postToMainThread([store = &m_store, id = node.id, number = *value, timestamp, capacity] {
        store->append(id, number, timestamp, capacity);
    });
    return NodeOutput::payload(input);
}
