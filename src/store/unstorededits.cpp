#include "store/unstorededits.h"

#include "model/uuidtext.h"
#include "store/nodeconfigjson.h"
#include "store/workflowrows.h"
#include "store/workflowstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

#include <algorithm>

Q_LOGGING_CATEGORY(lcUnstored, "com.ferrowisps.app.unstored")

namespace {

constexpr auto kAsideKind = "ferrowisps.unstored-edits";

QString stampText(const QDateTime& time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime stampFrom(const QJsonValue& value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

std::optional<QUuid> optionalID(const QJsonValue& value)
{
    const QUuid id(value.toString());
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

}  // namespace

UnstoredEdits::UnstoredEdits(TimeoutScheduling& scheduler, DatabaseManager& db, LiveFlows& liveFlows, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_liveFlows(liveFlows), m_queue(db)
{
}

UnstoredEdits::~UnstoredEdits()
{
    for (const Kept& kept : std::as_const(m_kept))
        m_scheduler.cancel(kept.timer);
    m_queue.waitForIdle();
}

double UnstoredEdits::retryDelay(int attempt)
{
    return std::min(60.0, 2.0 * double(1 << std::clamp(attempt - 1, 0, 10)));
}

void UnstoredEdits::keep(Workflow& flow, const QString& reason)
{
    const QUuid id = flow.id();
    auto found = m_kept.find(id);
    if (found != m_kept.end()) {
        found->reason = reason;
        return;
    }
    Kept kept;
    kept.flow = &flow;
    kept.hold = m_liveFlows.find(id);
    kept.reason = reason;
    kept.timer = QUuid::createUuid();
    m_kept.insert(id, kept);
    m_order.append(id);
    qCWarning(lcUnstored).noquote() << "Flow" << uuidText(id) << "holds an edit not stored; tried again until it is:"
                                    << reason;
    schedule(id);
    emit changed();
}

QList<UnstoredEdits::Entry> UnstoredEdits::entries() const
{
    QList<Entry> entries;
    for (const QUuid& id : m_order) {
        const Kept& kept = m_kept[id];
        // Stored meanwhile by another write of it (its editor's).
        if (kept.flow && kept.flow->hasUnsavedEdits())
            entries.append({id, kept.flow->name(), kept.reason});
    }
    return entries;
}

std::optional<QString> UnstoredEdits::reason(const QUuid& id) const
{
    const auto found = m_kept.constFind(id);
    if (found == m_kept.cend() || !found->flow || !found->flow->hasUnsavedEdits())
        return std::nullopt;
    return found->reason;
}

void UnstoredEdits::schedule(const QUuid& id)
{
    Kept& kept = m_kept[id];
    m_scheduler.schedule(kept.timer, retryDelay(kept.attempt + 1), [this, id] {
        // Only the timer's tries slow the next ones down: a quit or a Back
        // that tried meanwhile says nothing about how long the fault lasts.
        if (m_kept.contains(id))
            ++m_kept[id].attempt;
        write(id);
    });
}

void UnstoredEdits::write(const QUuid& id)
{
    const auto found = m_kept.find(id);
    if (found == m_kept.end() || found->writing)
        return;
    if (!found->flow || !found->flow->hasUnsavedEdits()) {
        drop(id);
        return;
    }
    found->writing = true;
    m_queue.enqueue(*found->flow, [this, id](const FlowSaveQueue::Result& result) { onWritten(id, result); });
}

void UnstoredEdits::onWritten(const QUuid& id, const FlowSaveQueue::Result& result)
{
    const auto found = m_kept.find(id);
    if (found == m_kept.end())
        return;
    found->writing = false;
    if (!result && result.error().message() == deletedFlowMessage()) {
        qCInfo(lcUnstored).noquote() << "Flow" << uuidText(id) << "was deleted; its unstored edit goes with it";
        drop(id);
        return;
    }
    if (result && (!found->flow || !found->flow->hasUnsavedEdits())) {
        drop(id);
        return;
    }
    if (!result) {
        found->reason = result.error().errorDescription();
        qCWarning(lcUnstored).noquote() << "Flow" << uuidText(id) << "is still not stored:" << found->reason;
    } else {
        // Stored, with newer edits made meanwhile: those are tried soon.
        found->attempt = 0;
    }
    schedule(id);
}

void UnstoredEdits::drop(const QUuid& id)
{
    const auto found = m_kept.find(id);
    if (found == m_kept.end())
        return;
    m_scheduler.cancel(found->timer);
    const bool landed = found->flow && !found->flow->hasUnsavedEdits();
    m_kept.erase(found);
    m_order.removeOne(id);
    if (landed) {
        qCInfo(lcUnstored).noquote() << "Flow" << uuidText(id) << "is stored at last";
        emit stored(id);
    }
    emit changed();
}

std::optional<QString> UnstoredEdits::storeNow()
{
    const QList<QUuid> ids = m_order;
    for (const QUuid& id : ids) {
        if (m_kept.contains(id))
            m_scheduler.cancel(m_kept[id].timer);
        write(id);
    }
    m_queue.waitForIdle();
    const QList<Entry> left = entries();
    if (left.isEmpty())
        return std::nullopt;
    return describe(left);
}

QString UnstoredEdits::describe(const QList<Entry>& entries)
{
    QStringList names;
    for (const Entry& entry : entries)
        names << QStringLiteral("\u201C%1\u201D").arg(entry.name);
    const QString reason = entries.isEmpty() ? QString() : entries.first().reason;
    return QStringLiteral("Your latest changes to %1 were not saved. %2").arg(names.join(QStringLiteral(", ")), reason).trimmed();
}

QString UnstoredEdits::asideFile(const DatabaseManager& db)
{
    return QFileInfo(db.path()).dir().filePath(QStringLiteral("unstored-edits.json"));
}

QByteArray UnstoredEdits::encode(const QList<WorkflowSnapshot>& flows)
{
    QJsonArray list;
    for (const WorkflowSnapshot& flow : flows) {
        QJsonArray nodes;
        for (const WorkflowNodeData& node : flow.nodes) {
            QJsonObject object{
                {QStringLiteral("id"), uuidText(node.id)},
                {QStringLiteral("type"), node.typeID},
                {QStringLiteral("x"), node.position.x()},
                {QStringLiteral("y"), node.position.y()},
                {QStringLiteral("config"), QString::fromUtf8(nodeConfigJson(node.config))},
                {QStringLiteral("disabled"), node.isDisabled},
            };
            if (node.customName)
                object.insert(QStringLiteral("customName"), *node.customName);
            nodes.append(object);
        }
        QJsonArray connections;
        for (const Connection& connection : flow.connections) {
            connections.append(QJsonObject{
                {QStringLiteral("id"), uuidText(connection.id)},
                {QStringLiteral("from"), uuidText(connection.sourceNodeID)},
                {QStringLiteral("fromPort"), connection.sourcePortID},
                {QStringLiteral("to"), uuidText(connection.targetNodeID)},
                {QStringLiteral("toPort"), connection.targetPortID},
            });
        }
        list.append(QJsonObject{
            {QStringLiteral("id"), uuidText(flow.id)},
            {QStringLiteral("name"), flow.name},
            {QStringLiteral("nodes"), nodes},
            {QStringLiteral("connections"), connections},
            {QStringLiteral("enabled"), flow.isEnabled},
            {QStringLiteral("favorite"), flow.isFavorite},
            {QStringLiteral("folder"), flow.folderID ? uuidText(*flow.folderID) : QString()},
            {QStringLiteral("agentRuns"), flow.allowAgentRuns},
            {QStringLiteral("locked"), flow.isLocked},
            {QStringLiteral("resultNode"), flow.resultNodeID ? uuidText(*flow.resultNodeID) : QString()},
            {QStringLiteral("createdAt"), stampText(flow.createdAt)},
            {QStringLiteral("updatedAt"), stampText(flow.updatedAt)},
        });
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("kind"), QLatin1String(kAsideKind)}, {QStringLiteral("flows"), list}})
        .toJson(QJsonDocument::Compact);
}

std::expected<QList<WorkflowSnapshot>, QString> UnstoredEdits::decode(const QByteArray& document)
{
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(document, &error);
    if (!parsed.isObject() || parsed.object().value(QStringLiteral("kind")).toString() != QLatin1String(kAsideKind))
        return std::unexpected(QStringLiteral("the file of unstored edits cannot be read"));
    QList<WorkflowSnapshot> flows;
    for (const QJsonValue& item : parsed.object().value(QStringLiteral("flows")).toArray()) {
        const QJsonObject object = item.toObject();
        WorkflowSnapshot flow;
        flow.id = QUuid(object.value(QStringLiteral("id")).toString());
        if (flow.id.isNull())
            return std::unexpected(QStringLiteral("the file of unstored edits names a flow without an id"));
        flow.name = object.value(QStringLiteral("name")).toString();
        for (const QJsonValue& value : object.value(QStringLiteral("nodes")).toArray()) {
            const QJsonObject n = value.toObject();
            WorkflowNodeData node;
            node.id = QUuid(n.value(QStringLiteral("id")).toString());
            node.typeID = n.value(QStringLiteral("type")).toString();
            node.position = QPointF(n.value(QStringLiteral("x")).toDouble(), n.value(QStringLiteral("y")).toDouble());
            node.config = nodeConfigFromJson(n.value(QStringLiteral("config")).toString().toUtf8());
            node.isDisabled = n.value(QStringLiteral("disabled")).toBool();
            if (n.contains(QStringLiteral("customName")))
                node.customName = n.value(QStringLiteral("customName")).toString();
            flow.nodes.insert(node.id, node);
        }
        for (const QJsonValue& value : object.value(QStringLiteral("connections")).toArray()) {
            const QJsonObject c = value.toObject();
            Connection connection;
            connection.id = QUuid(c.value(QStringLiteral("id")).toString());
            connection.sourceNodeID = QUuid(c.value(QStringLiteral("from")).toString());
            connection.sourcePortID = c.value(QStringLiteral("fromPort")).toString();
            connection.targetNodeID = QUuid(c.value(QStringLiteral("to")).toString());
            connection.targetPortID = c.value(QStringLiteral("toPort")).toString();
            flow.connections.insert(connection.id, connection);
        }
        flow.isEnabled = object.value(QStringLiteral("enabled")).toBool();
        flow.isFavorite = object.value(QStringLiteral("favorite")).toBool();
        flow.folderID = optionalID(object.value(QStringLiteral("folder")));
        flow.allowAgentRuns = object.value(QStringLiteral("agentRuns")).toBool();
        flow.isLocked = object.value(QStringLiteral("locked")).toBool();
        flow.resultNodeID = optionalID(object.value(QStringLiteral("resultNode")));
        flow.createdAt = stampFrom(object.value(QStringLiteral("createdAt")));
        flow.updatedAt = stampFrom(object.value(QStringLiteral("updatedAt")));
        flows.append(flow);
    }
    return flows;
}

std::expected<void, QString> UnstoredEdits::writeAside(const QString& path) const
{
    QList<WorkflowSnapshot> flows;
    for (const Entry& entry : entries())
        flows.append(m_kept[entry.id].flow->snapshot());
    if (flows.isEmpty()) {
        QFile::remove(path);
        return {};
    }
    // Whole or not at all: a file cut short by a full disk never replaces
    // one written before.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(file.errorString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(encode(flows));
    if (!file.commit())
        return std::unexpected(file.errorString());
    qCWarning(lcUnstored).noquote() << flows.size() << "flows with edits not stored were written to" << path;
    return {};
}

std::expected<QStringList, QString> UnstoredEdits::restoreAside(const QString& path, WorkflowStore& store)
{
    QFile file(path);
    if (!file.exists())
        return QStringList();
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(file.errorString());
    auto flows = decode(file.readAll());
    file.close();
    if (!flows)
        return std::unexpected(flows.error());
    // What the user last had replaces what was stored before it.
    if (auto written = store.saveAll(*flows); !written)
        return std::unexpected(written.error().errorDescription());
    QFile::remove(path);
    QStringList names;
    for (const WorkflowSnapshot& flow : *flows)
        names << flow.name;
    return names;
}
