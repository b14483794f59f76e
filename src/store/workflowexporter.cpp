#include "store/workflowexporter.h"

#include "catalog/nodetyperegistry.h"
#include "model/jsonfields.h"
#include "model/uuidtext.h"
#include "platform/wallclock.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kWebhookTypeID = QStringLiteral("trigger.webhook");
const QString kWebhookSecretKey = QStringLiteral("secret");

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

JsonDecodeError tooLarge(qint64 bytes)
{
    return JsonDecodeError{QStringLiteral("The flow file is too large to import (%1); flow files of up to %2 can "
                                          "be imported.")
                               .arg(megabytes(bytes), megabytes(WorkflowExporter::kMaxImportBytes))};
}

std::expected<WorkflowExporter::ExportNode, JsonDecodeError> decodeNode(const JsonValue& json, const QString& where)
{
    const JsonFields fields(json, where);
    if (!json.isObject())
        return std::unexpected(fields.error(QStringLiteral("expected an object")));
    WorkflowExporter::ExportNode node;
    auto localID = fields.integer(QStringLiteral("localID"));
    if (!localID)
        return std::unexpected(localID.error());
    auto typeID = fields.text(QStringLiteral("typeID"));
    if (!typeID)
        return std::unexpected(typeID.error());
    auto x = fields.number(QStringLiteral("x"));
    if (!x)
        return std::unexpected(x.error());
    auto y = fields.number(QStringLiteral("y"));
    if (!y)
        return std::unexpected(y.error());
    auto config = fields.member(QStringLiteral("config"));
    if (!config)
        return std::unexpected(config.error());
    if (!(*config)->isObject())
        return std::unexpected(fields.wrongKind(QStringLiteral("config"), QStringLiteral("an object")));
    for (const auto& [key, value] : (*config)->toObject())
        node.config.insert(key, AnyCodable::fromJsonValue(value));

    if (const JsonValue* name = json.member(QStringLiteral("customName")); name && !name->isNull()) {
        if (!name->isString())
            return std::unexpected(fields.wrongKind(QStringLiteral("customName"), QStringLiteral("text")));
        node.customName = name->toString();
    }
    if (const JsonValue* disabled = json.member(QStringLiteral("isDisabled")); disabled && !disabled->isNull()) {
        if (!disabled->isBool())
            return std::unexpected(fields.wrongKind(QStringLiteral("isDisabled"), QStringLiteral("a boolean")));
        node.isDisabled = disabled->toBool();
    }
    node.localID = *localID;
    node.typeID = *typeID;
    node.x = *x;
    node.y = *y;
    return node;
}

std::expected<WorkflowExporter::ExportConnection, JsonDecodeError> decodeConnection(const JsonValue& json,
                                                                                    const QString& where)
{
    const JsonFields fields(json, where);
    if (!json.isObject())
        return std::unexpected(fields.error(QStringLiteral("expected an object")));
    auto source = fields.integer(QStringLiteral("sourceLocalID"));
    if (!source)
        return std::unexpected(source.error());
    auto sourcePort = fields.text(QStringLiteral("sourcePortID"));
    if (!sourcePort)
        return std::unexpected(sourcePort.error());
    auto target = fields.integer(QStringLiteral("targetLocalID"));
    if (!target)
        return std::unexpected(target.error());
    auto targetPort = fields.text(QStringLiteral("targetPortID"));
    if (!targetPort)
        return std::unexpected(targetPort.error());
    return WorkflowExporter::ExportConnection{*source, *sourcePort, *target, *targetPort};
}

std::expected<WorkflowExporter::ExportFormat, JsonDecodeError> decodeFlow(const JsonValue& json, const QString& where)
{
    const JsonFields fields(json, where);
    if (!json.isObject())
        return std::unexpected(fields.error(QStringLiteral("expected an object")));
    WorkflowExporter::ExportFormat flow;
    auto version = fields.integer(QStringLiteral("version"));
    if (!version)
        return std::unexpected(version.error());
    auto name = fields.text(QStringLiteral("name"));
    if (!name)
        return std::unexpected(name.error());
    auto nodes = fields.array(QStringLiteral("nodes"));
    if (!nodes)
        return std::unexpected(nodes.error());
    auto connections = fields.array(QStringLiteral("connections"));
    if (!connections)
        return std::unexpected(connections.error());

    if (qsizetype((*nodes)->size()) > WorkflowExporter::kMaxImportNodesPerFlow) {
        return std::unexpected(fields.error(
            QStringLiteral("The flow \"%1\" has %2 nodes, more than can be imported; flows of up to %3 nodes can "
                           "be imported.")
                .arg(*name, QString::number((*nodes)->size()),
                     QString::number(WorkflowExporter::kMaxImportNodesPerFlow))));
    }
    const QString nodesPath = fields.pathOf(QStringLiteral("nodes"));
    for (qsizetype i = 0; i < qsizetype((*nodes)->size()); ++i) {
        auto node = decodeNode((**nodes)[i], JsonFields::elementPath(nodesPath, i));
        if (!node)
            return std::unexpected(node.error());
        flow.nodes.append(std::move(*node));
    }
    const QString connectionsPath = fields.pathOf(QStringLiteral("connections"));
    for (qsizetype i = 0; i < qsizetype((*connections)->size()); ++i) {
        auto connection = decodeConnection((**connections)[i], JsonFields::elementPath(connectionsPath, i));
        if (!connection)
            return std::unexpected(connection.error());
        flow.connections.append(std::move(*connection));
    }
    flow.version = *version;
    flow.name = *name;
    return flow;
}

}  // namespace

WorkflowExporter::WorkflowExporter() : WorkflowExporter(NodeTypeRegistry::shared()) { }

WorkflowExporter::WorkflowExporter(const NodeTypeRegistry& types) : m_types(types) { }

QSet<QString> WorkflowExporter::secretConfigKeys(const QString& typeID) const
{
    QSet<QString> keys;
    if (const auto definition = m_types.definition(typeID)) {
        for (const ConfigFieldSchema& field : definition->configSchema) {
            if (field.isSecret)
                keys.insert(field.id);
        }
    }
    // The webhook's secret is what authenticates callers; it stays out of files
    // even if a catalogue ever forgets to mark it.
    if (typeID == kWebhookTypeID)
        keys.insert(kWebhookSecretKey);
    return keys;
}

WorkflowExporter::ExportFormat WorkflowExporter::exportFormat(const WorkflowSnapshot& flow) const
{
    QList<QPair<QString, QUuid>> ordered;
    ordered.reserve(flow.nodes.size());
    for (auto it = flow.nodes.cbegin(); it != flow.nodes.cend(); ++it)
        ordered.append({uuidText(it.key()), it.key()});
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    ExportFormat document;
    document.name = flow.name;
    QHash<QUuid, qint64> localIDs;
    QHash<QString, QSet<QString>> secretKeysByType;
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        const WorkflowNodeData& node = flow.nodes[ordered[i].second];
        localIDs.insert(node.id, i);
        auto secrets = secretKeysByType.constFind(node.typeID);
        if (secrets == secretKeysByType.cend())
            secrets = secretKeysByType.insert(node.typeID, secretConfigKeys(node.typeID));
        AnyCodable::Map config = node.config;
        for (const QString& key : *secrets)
            config.remove(key);
        document.nodes.append(ExportNode{i, node.typeID, node.position.x(), node.position.y(), config,
                                         node.customName, node.isDisabled});
    }
    for (const Connection& connection : flow.connections) {
        const auto source = localIDs.constFind(connection.sourceNodeID);
        const auto target = localIDs.constFind(connection.targetNodeID);
        if (source == localIDs.cend() || target == localIDs.cend())
            continue;
        document.connections.append(
            ExportConnection{*source, connection.sourcePortID, *target, connection.targetPortID});
    }
    return document;
}


JsonValue WorkflowExporter::toJson(const ExportFormat& document)
{
    JsonValue::Array nodes;
    nodes.reserve(document.nodes.size());
    for (const ExportNode& node : document.nodes) {
        JsonValue::Object config;
        for (auto it = node.config.cbegin(); it != node.config.cend(); ++it)
            config.emplace_back(it.key(), it.value().toJson());
        JsonValue::Object object{
            {QStringLiteral("config"), JsonValue(std::move(config))},
            {QStringLiteral("isDisabled"), node.isDisabled},
            {QStringLiteral("localID"), node.localID},
            {QStringLiteral("typeID"), node.typeID},
            {QStringLiteral("x"), node.x},
            {QStringLiteral("y"), node.y},
        };
        if (node.customName)
            object.emplace_back(QStringLiteral("customName"), *node.customName);
        nodes.emplace_back(std::move(object));
    }
    JsonValue::Array connections;
    connections.reserve(document.connections.size());
    for (const ExportConnection& connection : document.connections) {
        connections.emplace_back(JsonValue::Object{
            {QStringLiteral("sourceLocalID"), connection.sourceLocalID},
            {QStringLiteral("sourcePortID"), connection.sourcePortID},
            {QStringLiteral("targetLocalID"), connection.targetLocalID},
            {QStringLiteral("targetPortID"), connection.targetPortID},
        });
    }
    return JsonValue(JsonValue::Object{
        {QStringLiteral("connections"), JsonValue(std::move(connections))},
        {QStringLiteral("name"), document.name},
        {QStringLiteral("nodes"), JsonValue(std::move(nodes))},
        {QStringLiteral("version"), document.version},
    });
}

std::expected<QByteArray, JsonWriteError> WorkflowExporter::exportData(const WorkflowSnapshot& flow) const
{
    return writeJson(toJson(exportFormat(flow)), {.layout = JsonLayout::Pretty, .sortKeys = true});
}


std::expected<QByteArray, JsonWriteError> WorkflowExporter::exportData(const Workflow& flow) const
{
    return exportData(flow.snapshot());
}

std::expected<QList<WorkflowExporter::ExportFormat>, JsonDecodeError> WorkflowExporter::decodeDocuments(
    const QByteArray& data)
{
    if (data.size() > kMaxImportBytes)
        return std::unexpected(tooLarge(data.size()));
    auto parsed = parseJson(data);
    if (!parsed)
        return std::unexpected(JsonDecodeError{QStringLiteral("Not a readable JSON document: ") + parsed.error()});
    const JsonValue& root = *parsed;
    if (!root.isObject())
        return std::unexpected(JsonDecodeError{QStringLiteral("Not a flow file: the document is not a JSON object")});

    // Only the exact word makes a bundle; any other kind is read as one flow.
    bool isBundle = false;
    if (const JsonValue* kind = root.member(QStringLiteral("kind")); kind && !kind->isNull()) {
        if (!kind->isString())
            return std::unexpected(JsonFields(root).wrongKind(QStringLiteral("kind"), QStringLiteral("text")));
        isBundle = kind->toString() == bundleKind;
    }

    QList<ExportFormat> documents;
    if (!isBundle) {
        auto flow = decodeFlow(root, QString());
        if (!flow)
            return std::unexpected(flow.error());
        documents.append(std::move(*flow));
        return documents;
    }
    if (auto version = JsonFields(root).integer(QStringLiteral("version")); !version)
        return std::unexpected(version.error());
    auto flows = JsonFields(root).array(QStringLiteral("flows"));
    if (!flows)
        return std::unexpected(flows.error());
    if (qsizetype((*flows)->size()) > kMaxImportFlowsPerFile) {
        return std::unexpected(JsonDecodeError{
            QStringLiteral("The file holds %1 flows, more than can be imported at once; a file of up to %2 flows can "
                           "be imported.")
                .arg(QString::number((*flows)->size()), QString::number(kMaxImportFlowsPerFile))});
    }
    qsizetype nodesInAll = 0;
    for (qsizetype i = 0; i < qsizetype((*flows)->size()); ++i) {
        auto flow = decodeFlow((**flows)[i], JsonFields::elementPath(QStringLiteral("flows"), i));
        if (!flow)
            return std::unexpected(flow.error());
        nodesInAll += flow->nodes.size();
        if (nodesInAll > kMaxImportNodesPerFile) {
            return std::unexpected(JsonDecodeError{
                QStringLiteral("The file holds more than %1 nodes in all, more than can be imported at once.")
                    .arg(QString::number(kMaxImportNodesPerFile))});
        }
        documents.append(std::move(*flow));
    }
    return documents;
}

std::unique_ptr<Workflow> WorkflowExporter::makeWorkflow(const QString& name, const QList<ExportNode>& nodes,
                                                         const QList<ExportConnection>& connections) const
{
    auto flow = std::make_unique<Workflow>(QUuid::createUuid(), name, m_types, SystemClock::shared());
    QHash<qint64, QUuid> nodeIDs;
    for (const ExportNode& exported : nodes) {
        const WorkflowNodePtr node = flow->addNode(exported.typeID, QPointF(exported.x, exported.y));
        // The file's configuration replaces the type's defaults, except that a
        // webhook trigger keeps the fresh secret it was just given.
        AnyCodable::Map config = exported.config;
        if (exported.typeID == kWebhookTypeID)
            config.insert(kWebhookSecretKey, node->config().value(kWebhookSecretKey, Workflow::newWebhookSecret()));
        node->setConfig(config);
        node->setCustomName(exported.customName);
        node->setDisabled(exported.isDisabled);
        nodeIDs.insert(exported.localID, node->id());
    }
    Workflow::ConnectionMap connectionMap;
    for (const ExportConnection& exported : connections) {
        const auto source = nodeIDs.constFind(exported.sourceLocalID);
        const auto target = nodeIDs.constFind(exported.targetLocalID);
        if (source == nodeIDs.cend() || target == nodeIDs.cend())
            continue;
        const Connection connection{QUuid::createUuid(), *source, exported.sourcePortID, *target,
                                    exported.targetPortID};
        connectionMap.insert(connection.id, connection);
    }
    if (!connectionMap.isEmpty())
        flow->setConnections(connectionMap);
    return flow;
}

std::expected<std::vector<std::unique_ptr<Workflow>>, JsonDecodeError> WorkflowExporter::importFlows(
    const QByteArray& data) const
{
    auto documents = decodeDocuments(data);
    if (!documents)
        return std::unexpected(documents.error());
    std::vector<std::unique_ptr<Workflow>> flows;
    flows.reserve(documents->size());
    for (const ExportFormat& document : *documents)
        flows.push_back(makeWorkflow(document.name, document.nodes, document.connections));
    return flows;
}

std::expected<std::vector<std::unique_ptr<Workflow>>, JsonDecodeError> WorkflowExporter::importFile(
    const QString& path) const
{
    const auto cannotRead = [&](const QString& reason) {
        return std::unexpected(JsonDecodeError{QStringLiteral("Cannot read %1: %2").arg(path, reason)});
    };
    // Opened without waiting, so a pipe given a flow file's name cannot hold
    // the import up for a writer that never comes; only a regular file is
    // read (a device such as /dev/zero never ends).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return cannotRead(QString::fromLocal8Bit(std::strerror(errno)));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return cannotRead(file.errorString());
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return cannotRead(QStringLiteral("it is not a regular file"));
    // The size of the opened file, so a file swapped after a look at its
    // size is still measured; reading stops past the limit in any case (a
    // growing file has no size to trust).
    if (file.size() > kMaxImportBytes)
        return std::unexpected(tooLarge(file.size()));
    const QByteArray data = file.read(kMaxImportBytes + 1);
    if (data.size() > kMaxImportBytes)
        return std::unexpected(tooLarge(qMax<qint64>(data.size(), file.size())));
    return importFlows(data);
}


QSet<QString> WorkflowExporter::riskyNodeTypeIDs() const
{
    QSet<QString> ids;
    for (const NodeTypeDefinition& definition : m_types.allDefinitions()) {
        if (definition.isDestructive || definition.destructiveHint)
            ids.insert(definition.id);
    }
    return ids;
}

QMap<QString, int> WorkflowExporter::riskyNodeCounts(const QList<WorkflowSnapshot>& flows) const
{
    const QSet<QString> risky = riskyNodeTypeIDs();
    QMap<QString, int> counts;
    for (const WorkflowSnapshot& flow : flows) {
        for (const WorkflowNodeData& node : flow.nodes) {
            if (risky.contains(node.typeID))
                ++counts[node.typeID];
        }
    }
    return counts;
}

QMap<QString, int> WorkflowExporter::riskyNodeCounts(const std::vector<std::unique_ptr<Workflow>>& flows) const
{
    const QSet<QString> risky = riskyNodeTypeIDs();
    QMap<QString, int> counts;
    for (const auto& flow : flows) {
        for (const WorkflowNodePtr& node : flow->nodes()) {
            if (risky.contains(node->typeID()))
                ++counts[node->typeID()];
        }
    }
    return counts;
}

std::optional<QStringList> WorkflowExporter::riskySummaryLines(const QMap<QString, int>& counts) const
{
    if (counts.isEmpty())
        return std::nullopt;
    QStringList lines;
    // QMap iterates its keys in ascending string order.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const auto definition = m_types.definition(it.key());
        const QString what = definition ? definition->name + QStringLiteral(" node") : it.key();
        lines.append(QString::number(it.value()) + QStringLiteral(" \u00D7 ") + what);
    }
    return lines;
}

std::optional<QStringList> WorkflowExporter::outsideFileWarningLines(
    const std::vector<std::unique_ptr<Workflow>>& flows) const
{
    return riskySummaryLines(riskyNodeCounts(flows));
}

