#include "ui/library/libraryimport.h"

#include "platform/backgroundqueue.h"
#include "store/workflowexporter.h"
#include "store/workflowstore.h"
#include "ui/library/flowimportdesk.h"
#include "ui/library/librarystoreworker.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcHomeViewModel)

namespace {

// The flows as the import stored them: each read at the revision written, so
// the live object listed for it saves over the import, not against it.
QList<WorkflowSnapshot> asStored(QList<WorkflowSnapshot> flows, const QList<qint64>& revisions)
{
    for (qsizetype i = 0; i < flows.size() && i < revisions.size(); ++i)
        flows[i].basis = {revisions[i], QString()};
    return flows;
}

}  // namespace

LibraryImport::LibraryImport(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
}

int LibraryImport::importWorkflows(const QList<WorkflowSnapshot>& flows)
{
    if (flows.isEmpty())
        return 0;
    auto saved = m_deps.store->saveAll(flows);
    if (!saved) {
        emit importFailed(saved.error().errorDescription());
        return 0;
    }
    int added = 0;
    for (const WorkflowSnapshot& snapshot : asStored(flows, *saved))
        if (!m_deps.isListed(snapshot.id)) {
            m_deps.list(snapshot);
            ++added;
        }
    return added;
}

void LibraryImport::importWorkflowsInBackground(const QList<WorkflowSnapshot>& flows)
{
    if (flows.isEmpty())
        return;
    WorkflowStore* store = m_deps.store.get();
    QPointer<LibraryImport> self(this);
    m_deps.worker->run<std::expected<QList<qint64>, QString>>(
        [store, flows]() -> std::expected<QList<qint64>, QString> {
            auto saved = store->saveAll(flows);
            if (!saved)
                return std::unexpected(saved.error().errorDescription());
            return *saved;
        },
        [self, flows](const std::expected<QList<qint64>, QString>& saved) {
            if (!self)
                return;
            if (!saved) {
                emit self->importFailed(saved.error());
                emit self->importFinished(0);
                return;
            }
            for (const WorkflowSnapshot& snapshot : asStored(flows, *saved))
                if (!self->m_deps.isListed(snapshot.id))
                    self->m_deps.list(snapshot);
            emit self->importFinished(int(flows.size()));
        });
}

void LibraryImport::importFile(const QString& path, BackgroundQueue& reads, QObject* screen,
                               FlowFileImport::Questions questions)
{
    const NodeTypeRegistry* types = m_deps.types.get();
    FlowImportDesk* desk = m_deps.imports.get();
    // A screen gone before the file is read takes nothing.
    reads.run(
        screen,
        [path, types] {
            // Read and decoded here; the flows cross back as values.
            auto read = FlowFileImport::read(path, WorkflowExporter(*types));
            const QString name = QFileInfo(path).fileName();
            if (!read)
                qCWarning(lcHomeViewModel).noquote() << "Could not read the flows in" << name << ":" << read.error();
            else if (read->flows.isEmpty())
                qCInfo(lcHomeViewModel).noquote() << "The flow file" << name << "holds no flows";
            return read;
        },
        [desk, questions = std::move(questions)](const auto& read) {
            if (!read || read->flows.isEmpty())
                return;
            // The questions run event loops, in which the screen that took
            // the drop may go: the library's screen of another window takes
            // the flows then.
            if (!FlowFileImport::confirm(*read, questions))
                return;
            desk->hand(read->flows);
        });
}
