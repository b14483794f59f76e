#pragma once

#include "model/jsondecodeerror.h"
#include "model/jsonwriter.h"
#include "model/workflow.h"
#include "model/workflowsnapshot.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>
#include <vector>

class NodeTypeRegistry;

// Flow files: one flow as a self-contained JSON document, or a bundle of
// several ("kind": "ferrowisps.bundle") on import. A document carries none of
// the system's identifiers: nodes are numbered within the document
// ("localID"), connections refer to those numbers, and import gives every
// flow, node and connection a fresh UUID, so one file can be imported any
// number of times, also beside the flow it came from.
//
// Only single-flow documents are written. Secret configuration values (the
// fields a node type marks as secret, such as a webhook trigger's secret) never
// leave the application in a file, and an imported webhook trigger always gets
// a secret of its own: a secret that travelled in a file is no longer secret.
//
// Holds only the node catalogue it consults (the shared one unless given), so
// any thread may use one exporter.
class WorkflowExporter {
public:
    WorkflowExporter();
    explicit WorkflowExporter(const NodeTypeRegistry& types);

    static inline const QString bundleKind = QStringLiteral("ferrowisps.bundle");

    // Import limits. A flow file of a real library is a few hundred kilobytes;
    // these keep a huge or hostile file from taking minutes and gigabytes
    // before anything can be said about it.
    static constexpr qint64 kMaxImportBytes = 32LL * 1024 * 1024;
    static constexpr qsizetype kMaxImportNodesPerFlow = 10000;
    // A bundle of hundreds of thousands of empty flows fits the byte limit
    // yet would be saved and loaded at every start: one file holds at most
    // this many flows and nodes in all.
    static constexpr qsizetype kMaxImportFlowsPerFile = 1000;
    static constexpr qsizetype kMaxImportNodesPerFile = 50000;

    struct ExportNode {
        qint64 localID = 0;
        QString typeID;
        double x = 0;
        double y = 0;
        AnyCodable::Map config;
        std::optional<QString> customName;
        bool isDisabled = false;

        bool operator==(const ExportNode&) const = default;
    };

    struct ExportConnection {
        qint64 sourceLocalID = 0;
        QString sourcePortID;
        qint64 targetLocalID = 0;
        QString targetPortID;

        bool operator==(const ExportConnection&) const = default;
    };

    struct ExportFormat {
        qint64 version = 1;
        QString name;
        QList<ExportNode> nodes;
        QList<ExportConnection> connections;

        bool operator==(const ExportFormat&) const = default;
    };

    // --- export ---

    // The document of a flow: nodes in ascending order of their id text,
    // numbered from 0 in that order; connections in the order of the flow's
    // connection map, those with an end outside the flow left out; secret
    // configuration values left out.
    ExportFormat exportFormat(const WorkflowSnapshot& flow) const;

    // The document's JSON text: pretty layout, keys sorted at every level.
    // Fails only for a number JSON cannot carry (a coordinate that is not
    // finite).
    [[nodiscard]] std::expected<QByteArray, JsonWriteError> exportData(const WorkflowSnapshot& flow) const;
    [[nodiscard]] std::expected<QByteArray, JsonWriteError> exportData(const Workflow& flow) const;

    // --- import ---

    // New flows from a single-flow document (one flow) or a bundle (its flows
    // in order, possibly none). The whole document is read before any flow is
    // made: bytes that are not JSON, a top level that is not an object, a
    // missing required key or a value of the wrong kind anywhere fail the
    // import with a message naming the place, and no flow is made. The flows
    // are new objects on the calling thread, owned by the caller and stored
    // nowhere. Data above kMaxImportBytes is refused before it is parsed, and
    // a flow above kMaxImportNodesPerFlow nodes as soon as its node list is
    // read, each with a message that says the limit.
    [[nodiscard]] std::expected<std::vector<std::unique_ptr<Workflow>>, JsonDecodeError> importFlows(
        const QByteArray& data) const;

    // importFlows() of the flow file at `path`; a file above kMaxImportBytes
    // is refused by its size, before it is read, and anything that is not a
    // regular file (a pipe, a device) is refused without waiting on it.
    [[nodiscard]] std::expected<std::vector<std::unique_ptr<Workflow>>, JsonDecodeError> importFile(
        const QString& path) const;

    // The documents of a file, decoded but not yet turned into flows.
    [[nodiscard]] static std::expected<QList<ExportFormat>, JsonDecodeError> decodeDocuments(const QByteArray& data);

    // One new flow (fresh ids, not enabled, in no folder) from a document's
    // parts. Nodes of types the catalogue does not hold are kept; two nodes
    // with the same local number are both added and the later one takes the
    // number; connections naming a number no node carries are dropped.
    std::unique_ptr<Workflow> makeWorkflow(const QString& name, const QList<ExportNode>& nodes,
                                           const QList<ExportConnection>& connections) const;

    // --- risky nodes ---

    // Type ids of registered definitions that are destructive or carry a
    // destructive hint; computed afresh on each call.
    QSet<QString> riskyNodeTypeIDs() const;
    // Type id → number of nodes of that type, risky types only.
    QMap<QString, int> riskyNodeCounts(const QList<WorkflowSnapshot>& flows) const;
    QMap<QString, int> riskyNodeCounts(const std::vector<std::unique_ptr<Workflow>>& flows) const;
    // One line per type id in ascending order: "3 × Delete File node", or the
    // type id itself for an unregistered type. None for an empty map.
    std::optional<QStringList> riskySummaryLines(const QMap<QString, int>& counts) const;

    // The warning lines to show before taking in flows read from a file that
    // came from outside the application, or none when nothing needs a warning.
    //
    // Linux marks no downloaded file, so there is no way to tell a file from
    // the internet from one the user made: the shell calls this for every flow
    // file it opens from outside (files handed to the application to open,
    // drops from other applications, the editor's and library's import), shows
    // the lines, one per line, and takes the flows in only after the user
    // confirms. The flows are not stored before that.
    std::optional<QStringList> outsideFileWarningLines(const std::vector<std::unique_ptr<Workflow>>& flows) const;

    // The configuration keys of `typeID` whose values are secret.
    QSet<QString> secretConfigKeys(const QString& typeID) const;

    static JsonValue toJson(const ExportFormat& document);

private:
    const NodeTypeRegistry& m_types;
};
