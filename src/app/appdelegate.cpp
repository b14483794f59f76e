#include "app/appdelegate.h"

#include "model/workflow.h"
#include "platform/notificationcenter.h"
#include "store/workflowexporter.h"
#include "ui/library/homeviewmodel.h"
#include "ui/menubar/statusitemcontroller.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>

namespace {
Q_LOGGING_CATEGORY(lcOpen, "com.ferrowisps.app.open")
}

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent), m_confirmOpen(&AppDelegate::confirmOpen), m_confirmMany(&AppDelegate::confirmMany) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::setStatusItem(std::unique_ptr<StatusItemController> item)
{
    m_statusItem = std::move(item);
}

int AppDelegate::openFlowFiles(const QStringList& paths)
{
    int handed = 0;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.suffix() != QLatin1String("ferrowisp"))
            continue;
        const WorkflowExporter exporter;
        // Read through the importer, which refuses a file above its size
        // limit, a pipe or a device before reading it whole.
        auto flows = exporter.importFile(path);
        if (!flows) {
            qCWarning(lcOpen).noquote() << "Could not read the flows in" << info.fileName() << ":"
                                        << flows.error().description;
            continue;
        }
        if (flows->empty()) {
            qCInfo(lcOpen).noquote() << "The flow file" << info.fileName() << "holds no flows";
            continue;
        }
        if (qsizetype(flows->size()) > kFlowsWithoutAsking && !m_confirmMany(info.fileName(), qsizetype(flows->size())))
            continue;
        if (const auto lines = exporter.outsideFileWarningLines(*flows)) {
            if (!m_confirmOpen(info.fileName(), *lines))
                continue;
        }
        ImportedWorkflows imported;
        for (const auto& flow : *flows)
            imported.flows.append(flow->snapshot());
        NotificationCenter::defaultCenter().post(LibraryNotifications::importWorkflowFiles, this,
                                                 {{LibraryNotifications::workflowsKey, QVariant::fromValue(imported)}});
        ++handed;
    }
    return handed;
}

bool AppDelegate::confirmMany(const QString& fileName, qsizetype flowCount)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Question);
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(QStringLiteral("Open Flow File"));
    box.setText(QStringLiteral("Import %1 flows from \u201C%2\u201D?").arg(flowCount).arg(fileName));
    box.setInformativeText(QStringLiteral("Each flow is added to your library."));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    QPushButton* import = box.addButton(QStringLiteral("Import"), QMessageBox::AcceptRole);
    box.setDefaultButton(cancel);
    box.exec();
    return box.clickedButton() == static_cast<QAbstractButton*>(import);
}

bool AppDelegate::confirmOpen(const QString& fileName, const QStringList& riskyNodeLines)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(QStringLiteral("Open Flow File"));
    box.setText(QStringLiteral("Open \u201C%1\u201D?").arg(fileName));
    box.setInformativeText(QStringLiteral("This workflow came from outside this computer and contains nodes that can "
                                          "run scripts, modify files, or call external services:\n\n")
                           + riskyNodeLines.join(QLatin1Char('\n'))
                           + QStringLiteral("\n\nOnly open it if you trust the sender."));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    QPushButton* open = box.addButton(QStringLiteral("Open"), QMessageBox::AcceptRole);
    box.setDefaultButton(cancel);
    box.exec();
    return box.clickedButton() == static_cast<QAbstractButton*>(open);
}
