#include "app/appdelegate.h"

#include "model/workflow.h"
#include "store/workflowexporter.h"
#include "ui/library/flowfileimport.h"
#include "ui/library/flowimportdesk.h"
#include "ui/menubar/statusitemcontroller.h"

#include <QFileInfo>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcOpen, "com.ferrowisps.app.open")
}

AppDelegate::AppDelegate(Required<FlowImportDesk> imports, QObject* parent) : QObject(parent), m_imports(imports)
{
    const FlowFileImport::Questions questions = FlowFileImport::messageBoxes(nullptr);
    m_confirmOpen = questions.risky;
    m_confirmMany = questions.many;
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::setStatusItem(std::unique_ptr<StatusItemController> item)
{
    m_statusItem = std::move(item);
}

int AppDelegate::openFlowFiles(const QStringList& paths)
{
    int handed = 0;
    const WorkflowExporter exporter;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.suffix() != QLatin1String("ferrowisp"))
            continue;
        auto read = FlowFileImport::read(path, exporter);
        if (!read) {
            qCWarning(lcOpen).noquote() << "Could not read the flows in" << info.fileName() << ":" << read.error();
            continue;
        }
        if (read->flows.isEmpty()) {
            qCInfo(lcOpen).noquote() << "The flow file" << info.fileName() << "holds no flows";
            continue;
        }
        if (!FlowFileImport::confirm(*read, {m_confirmMany, m_confirmOpen}))
            continue;
        m_imports->hand(read->flows);
        ++handed;
    }
    return handed;
}
