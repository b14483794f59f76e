#pragma once

#include "platform/required.h"
#include "ui/library/flowfileimport.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class FlowImportDesk;
class StatusItemController;

// What the desktop asks of the application as a whole: files to open (from
// the command line, the file manager or a second start) and the status item.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    using ConfirmOpen = std::function<bool(const QString& fileName, const QStringList& riskyNodeLines)>;
    using ConfirmMany = std::function<bool(const QString& fileName, qsizetype flowCount)>;

    // A file of more flows than this is taken in only once the user agrees.
    static constexpr qsizetype kFlowsWithoutAsking = FlowFileImport::kFlowsWithoutAsking;

    // The flows of the files opened go to `imports`, whose taker shows or
    // stores them.
    explicit AppDelegate(Required<FlowImportDesk> imports, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The question asked before a flow file with risky nodes is taken in;
    // by default a modal warning (the library's own, as for every import).
    void setConfirmOpen(ConfirmOpen confirm) { m_confirmOpen = std::move(confirm); }
    // The question asked before a file of many flows is taken in.
    void setConfirmMany(ConfirmMany confirm) { m_confirmMany = std::move(confirm); }

    // Reads each ".ferrowisp" file in turn (the extension exactly, in lower
    // case) through the library's import, asks its questions and hands the
    // flows to the import desk, once per file. A file that cannot be read or
    // decoded is logged by name and skipped; the others go on. Gives the
    // number of files handed over.
    int openFlowFiles(const QStringList& paths);

    void setStatusItem(std::unique_ptr<StatusItemController> item);
    StatusItemController* statusItem() const { return m_statusItem.get(); }

private:
    Required<FlowImportDesk> m_imports;
    ConfirmOpen m_confirmOpen;
    ConfirmMany m_confirmMany;
    std::unique_ptr<StatusItemController> m_statusItem;
};
