// Whole-flow save and load of WorkflowStore; the flag and folder operations
// are in workflowstorefolders.cpp.
#include "store/workflowstore.h"

#include "platform/wallclock.h"
#include "store/sqlstatement.h"
#include "store/workflowrows.h"

WorkflowStore::WorkflowStore(DatabaseManager& db) : WorkflowStore(db, SystemClock::shared()) {}

WorkflowStore::WorkflowStore(DatabaseManager& db, const WallClock& clock) : m_db(db), m_clock(clock) {}

std::expected<void, DatabaseError> WorkflowStore::save(const Workflow& flow)
{
    return save(flow.snapshot());
}

std::expected<void, DatabaseError> WorkflowStore::save(const WorkflowSnapshot& flow)
{
    auto written = saveRevision(flow);
    if (!written)
        return std::unexpected(written.error());
    return {};
}

std::expected<qint64, DatabaseError> WorkflowStore::saveRevision(const WorkflowSnapshot& flow)
{
    auto session = m_db.session();
    if (!session)
        return std::unexpected(session.error());
    return writeFlowRows(*session, flow);
}

std::expected<QList<qint64>, DatabaseError> WorkflowStore::saveAll(const QList<WorkflowSnapshot>& flows)
{
    auto session = m_db.session();
    if (!session)
        return std::unexpected(session.error());
    return writeFlowsRows(*session, flows);
}

std::expected<QList<WorkflowSnapshot>, DatabaseError> WorkflowStore::loadAllSnapshots()
{
    auto session = m_db.session();
    if (!session)
        return std::unexpected(session.error());
    return readFlowRows(*session);
}

std::expected<std::vector<std::unique_ptr<Workflow>>, DatabaseError> WorkflowStore::loadAll()
{
    auto snapshots = loadAllSnapshots();
    if (!snapshots)
        return std::unexpected(snapshots.error());
    std::vector<std::unique_ptr<Workflow>> flows;
    flows.reserve(size_t(snapshots->size()));
    for (const WorkflowSnapshot& snapshot : *snapshots)
        flows.push_back(Workflow::fromSnapshot(snapshot));
    return flows;
}

std::expected<QList<WorkflowStore::FlowName>, DatabaseError> WorkflowStore::loadNames()
{
    auto session = m_db.session();
    if (!session)
        return std::unexpected(session.error());
    QList<FlowName> names;
    const auto read = [&names](const SqlStatement& row) {
        const auto id = row.columnId(0);
        const auto name = row.columnText(1);
        if (id && name)
            names.append({*id, *name});
    };
    if (auto done = session->forEachRow(QStringLiteral("SELECT id, name FROM workflows ORDER BY updated_at DESC"), read);
        !done)
        return std::unexpected(done.error());
    return names;
}

std::expected<std::unique_ptr<Workflow>, DatabaseError> WorkflowStore::workflow(const QUuid& id)
{
    auto found = snapshot(id);
    if (!found)
        return std::unexpected(found.error());
    if (!*found)
        return std::unique_ptr<Workflow>();
    return Workflow::fromSnapshot(**found);
}

QString WorkflowStore::databasePath() const
{
    return m_db.path();
}

std::expected<std::optional<WorkflowSnapshot>, DatabaseError> WorkflowStore::snapshot(const QUuid& id)
{
    auto found = snapshots({id});
    if (!found)
        return std::unexpected(found.error());
    if (found->isEmpty())
        return std::optional<WorkflowSnapshot>();
    return std::optional<WorkflowSnapshot>(std::move(found->front()));
}

std::expected<QList<WorkflowSnapshot>, DatabaseError> WorkflowStore::snapshots(const QList<QUuid>& ids)
{
    auto session = m_db.session();
    if (!session)
        return std::unexpected(session.error());
    return readFlowRows(*session, std::optional<QList<QUuid>>(ids));
}
