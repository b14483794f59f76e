#include "ui/library/flowfileimport.h"

#include "model/workflow.h"
#include "store/workflowexporter.h"
#include "ui/common/modaldialog.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace FlowFileImport {

std::expected<Read, QString> read(const QString& path, const WorkflowExporter& exporter)
{
    // Through the importer, which refuses a file above its size limit, a
    // pipe or a device before reading it whole.
    auto flows = exporter.importFile(path);
    if (!flows)
        return std::unexpected(flows.error().description);
    Read result;
    result.fileName = QFileInfo(path).fileName();
    result.riskyNodeLines = exporter.outsideFileWarningLines(*flows);
    for (const auto& flow : *flows)
        result.flows.append(flow->snapshot());
    return result;
}

bool confirm(const Read& read, const Questions& questions)
{
    if (read.flows.size() > kFlowsWithoutAsking
        && !(questions.many && questions.many(read.fileName, read.flows.size())))
        return false;
    if (read.riskyNodeLines && !(questions.risky && questions.risky(read.fileName, *read.riskyNodeLines)))
        return false;
    return true;
}

Questions messageBoxes(QWidget* parent)
{
    QPointer<QWidget> owner = parent ? parent->window() : nullptr;
    const auto ask = [owner](QMessageBox::Icon icon, const QString& text, const QString& details,
                             const QString& confirm) {
        ModalDialog box(new QMessageBox(owner.data()));
        box->setIcon(icon);
        box->setTextFormat(Qt::PlainText);
        box->setWindowTitle(QStringLiteral("Open Flow File"));
        box->setText(text);
        box->setInformativeText(details);
        QPushButton* cancel = box->addButton(QMessageBox::Cancel);
        QPushButton* accept = box->addButton(confirm, QMessageBox::AcceptRole);
        box->setDefaultButton(cancel);
        return box.exec() && box->clickedButton() == static_cast<QAbstractButton*>(accept);
    };
    return {
        [ask](const QString& fileName, qsizetype flowCount) {
            return ask(QMessageBox::Question,
                       QStringLiteral("Import %1 flows from \u201C%2\u201D?").arg(flowCount).arg(fileName),
                       QStringLiteral("Each flow is added to your library."), QStringLiteral("Import"));
        },
        [ask](const QString& fileName, const QStringList& riskyNodeLines) {
            return ask(QMessageBox::Warning, QStringLiteral("Open \u201C%1\u201D?").arg(fileName),
                       QStringLiteral("This workflow came from outside this computer and contains nodes that can "
                                      "run scripts, modify files, or call external services:\n\n")
                           + riskyNodeLines.join(QLatin1Char('\n'))
                           + QStringLiteral("\n\nOnly open it if you trust the sender."),
                       QStringLiteral("Open"));
        },
    };
}

}  // namespace FlowFileImport
