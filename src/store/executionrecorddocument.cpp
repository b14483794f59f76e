#include "store/executionrecorddocument.h"

#include "model/jsonwriter.h"
#include "model/uuidtext.h"
#include "store/runblobfiles.h"
#include "store/storedtime.h"

#include <QList>

#include <algorithm>

namespace {

// The document's own spelling: compact, "/" escaped like every stored value,
// members in the record's field order.
const JsonWriteOptions kDocumentOptions{.layout = JsonLayout::Compact, .sortKeys = false, .escapeSlashes = true};

// Replaces top-level values that have no JSON form by the text they show.
std::optional<Payload> withWritableValues(const std::optional<Payload>& payload)
{
    if (!payload)
        return payload;
    Payload result = *payload;
    for (auto it = result.data.begin(); it != result.data.end(); ++it) {
        if (!it.value().encodedJson())
            it.value() = PayloadValue::string(it.value().previewText());
    }
    return result;
}

JsonValue recordObject(const NodeExecutionRecord& record, const std::optional<Payload>& input,
                       const std::optional<Payload>& output)
{
    JsonValue object{JsonValue::Object{}};
    object.insert(QStringLiteral("nodeID"), uuidText(record.nodeID));
    object.insert(QStringLiteral("nodeName"), record.nodeName);
    object.insert(QStringLiteral("nodeTypeID"), record.nodeTypeID);
    object.insert(QStringLiteral("status"), nodeStatusWord(record.status));
    object.insert(QStringLiteral("startTime"), storedTime(record.startTime));
    if (record.endTime)
        object.insert(QStringLiteral("endTime"), storedTime(*record.endTime));
    if (const auto duration = record.durationMs())
        object.insert(QStringLiteral("durationMs"), std::int64_t(*duration));
    if (record.error)
        object.insert(QStringLiteral("error"), *record.error);
    if (record.annotation)
        object.insert(QStringLiteral("annotation"), *record.annotation);
    if (input)
        object.insert(QStringLiteral("inputPayload"), input->toJson());
    if (output)
        object.insert(QStringLiteral("outputPayload"), output->toJson());
    return object;
}

struct SpilledRecord {
    QString key;
    const NodeExecutionRecord* record;
    std::optional<Payload> input;
    std::optional<Payload> output;
};

JsonValue documentObject(const QList<SpilledRecord>& records)
{
    JsonValue document{JsonValue::Object{}};
    for (const SpilledRecord& r : records)
        document.insert(r.key, recordObject(*r.record, r.input, r.output));
    return document;
}

} // namespace

std::expected<QString, QString> encodeResultsDocument(const QHash<QUuid, NodeExecutionRecord>& records,
                                                      const QString& runFolder)
{
    QList<SpilledRecord> spilled;
    spilled.reserve(records.size());
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const NodeExecutionRecord& record = it.value();
        const QString nodeText = uuidText(record.nodeID);
        RunBlobNames names;
        auto input = spillLargeValues(record.inputPayload, runFolder, nodeText + QStringLiteral("-in"), names);
        auto output = spillLargeValues(record.outputPayload, runFolder, nodeText + QStringLiteral("-out"), names);
        spilled.append({uuidText(it.key()), &record, std::move(input), std::move(output)});
    }
    // Sorted by node id, so the same run always gives the same text.
    std::sort(spilled.begin(), spilled.end(),
              [](const SpilledRecord& a, const SpilledRecord& b) { return a.key < b.key; });

    auto written = writeJson(documentObject(spilled), kDocumentOptions);
    if (!written) {
        for (SpilledRecord& r : spilled) {
            r.input = withWritableValues(r.input);
            r.output = withWritableValues(r.output);
        }
        written = writeJson(documentObject(spilled), kDocumentOptions);
    }
    if (!written)
        return std::unexpected(jsonWriteErrorText(written.error()));
    return QString::fromUtf8(*written);
}

namespace {

// An optional member: absent and JSON null both give nothing; `ok` turns
// false when the member holds the wrong JSON type.
const JsonValue* optionalMember(const JsonValue& object, const char* key, bool (JsonValue::*isType)() const,
                                bool& ok)
{
    const JsonValue* member = object.member(QString::fromLatin1(key));
    if (!member || member->isNull())
        return nullptr;
    if (!(member->*isType)()) {
        ok = false;
        return nullptr;
    }
    return member;
}

std::optional<NodeExecutionRecord> decodeRecord(const QUuid& nodeID, const JsonValue& object,
                                                const std::optional<QDateTime>& runEndTime, const QDateTime& now)
{
    if (!object.isObject())
        return std::nullopt;
    const JsonValue* storedNodeID = object.member(QStringLiteral("nodeID"));
    const JsonValue* nodeName = object.member(QStringLiteral("nodeName"));
    const JsonValue* status = object.member(QStringLiteral("status"));
    if (!storedNodeID || !storedNodeID->isString() || !nodeName || !nodeName->isString() || !status
        || !status->isString())
        return std::nullopt;

    bool ok = true;
    const JsonValue* typeID = optionalMember(object, "nodeTypeID", &JsonValue::isString, ok);
    const JsonValue* start = optionalMember(object, "startTime", &JsonValue::isNumber, ok);
    const JsonValue* end = optionalMember(object, "endTime", &JsonValue::isNumber, ok);
    optionalMember(object, "durationMs", &JsonValue::isNumber, ok);   // checked, never read
    const JsonValue* error = optionalMember(object, "error", &JsonValue::isString, ok);
    const JsonValue* annotation = optionalMember(object, "annotation", &JsonValue::isString, ok);
    const JsonValue* input = optionalMember(object, "inputPayload", &JsonValue::isObject, ok);
    const JsonValue* output = optionalMember(object, "outputPayload", &JsonValue::isObject, ok);
    if (!ok)
        return std::nullopt;

    NodeExecutionRecord record;
    record.id = QUuid::createUuid();
    record.nodeID = nodeID;
    record.nodeName = nodeName->toString();
    record.nodeTypeID = typeID ? typeID->toString() : QString();
    record.startTime = start ? timeFromStored(start->toDouble()) : now;
    record.endTime = end ? std::optional<QDateTime>(timeFromStored(end->toDouble())) : runEndTime;
    record.status = nodeStatusFromWord(status->toString());
    if (error)
        record.error = error->toString();
    if (annotation)
        record.annotation = annotation->toString();
    if (input) {
        auto payload = Payload::fromJson(*input);
        if (!payload)
            return std::nullopt;
        record.inputPayload = *payload;
    }
    if (output) {
        auto payload = Payload::fromJson(*output);
        if (!payload)
            return std::nullopt;
        record.outputPayload = *payload;
    }
    return record;
}

} // namespace

QHash<QUuid, NodeExecutionRecord> decodeResultsDocument(const QString& text,
                                                        const std::optional<QDateTime>& runEndTime,
                                                        const QDateTime& now)
{
    QHash<QUuid, NodeExecutionRecord> records;
    const auto document = parseJson(text.toUtf8());
    if (!document || !document->isObject())
        return records;
    for (const auto& [name, value] : document->toObject()) {
        const QUuid nodeID = uuidFromText(name);
        if (nodeID.isNull())
            continue;
        if (auto record = decodeRecord(nodeID, value, runEndTime, now))
            records.insert(nodeID, *record);
    }
    return records;
}
