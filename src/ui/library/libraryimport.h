#pragma once

#include "model/workflowsnapshot.h"
#include "platform/required.h"
#include "ui/library/flowfileimport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

class BackgroundQueue;
class FlowImportDesk;
class LibraryStoreWorker;
class NodeTypeRegistry;
class WorkflowStore;

// The library's way in for flows from outside: a dropped flow file read and
// decoded off the main thread and handed to the library's screens, and flows
// stored together (one transaction, all or none) and then listed.
//
// Main thread only. It holds no flows: the library that owns it says which
// ids it lists and takes the stored ones.
class LibraryImport : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        Required<WorkflowStore> store;
        // The library's one store worker: an import lands in order with its
        // other writes.
        Required<LibraryStoreWorker> worker;
        Required<const NodeTypeRegistry> types;  // what a flow file's nodes decode to
        // Where the decoded flows of a dropped file go, to the one library
        // screen that takes them.
        Required<FlowImportDesk> imports;
        RequiredCall<bool(const QUuid&)> isListed;
        // Lists a stored flow in front of the others.
        RequiredCall<void(const WorkflowSnapshot&)> list;
    };

    explicit LibraryImport(Dependencies dependencies, QObject* parent = nullptr);

    // Stores the flows in one transaction and lists those not listed yet;
    // gives how many were listed (none when the store refused: importFailed
    // says why).
    int importWorkflows(const QList<WorkflowSnapshot>& flows);
    // The same on the store worker; importFinished tells how many were stored.
    void importWorkflowsInBackground(const QList<WorkflowSnapshot>& flows);

    // Reads and decodes the file dropped on `screen` on `reads` (the root's
    // read pool, as the screen has it), asks `questions` on the main thread,
    // then hands the flows to the import desk, whose taker offers or stores
    // them. Nothing happens once the screen is gone before the file is read;
    // a file that cannot be read or holds no flows is logged and dropped.
    void importFile(const QString& path, BackgroundQueue& reads, QObject* screen, FlowFileImport::Questions questions);

signals:
    void importFailed(const QString& reason);
    void importFinished(int stored);

private:
    Dependencies m_deps;
};
