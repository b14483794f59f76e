#include "ui/library/libraryactions.h"

#include "model/foldercolor.h"
#include "model/workflow.h"
#include "store/workflowsharer.h"
#include "ui/common/modaldialog.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/libraryenvironment.h"

#include <QGridLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

QString flowRunsText(const HomeViewModel& model, const QUuid& flowID)
{
    const qint64 runs = model.runCounts().value(flowID, 0);
    return QStringLiteral("%1 %2").arg(runs).arg(runs == 1 ? QStringLiteral("run") : QStringLiteral("runs"));
}

QString flowFailuresText(const HomeViewModel& model, const QUuid& flowID)
{
    const qint64 failures = model.failureCounts().value(flowID, 0);
    return failures > 0 ? QStringLiteral("%1 failed").arg(failures) : QString();
}

QString flowStatusText(const HomeViewModel& model, const Workflow& flow)
{
    const QString status = flowStatusLabel(model.status(flow));
    const std::optional<QString> problem = model.listenerProblem(flow);
    return problem ? status + QLatin1Char('\n') + *problem : status;
}

void appendFlowActions(QMenu& menu, Workflow& flow, const LibraryEnvironment& env, FlowMenuHooks hooks)
{
    const auto run = [](const std::function<void()>& hook) {
        return [hook] {
            if (hook)
                hook();
        };
    };
    menu.addAction(flow.isFavorite() ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites"),
                   &menu, run(hooks.toggleFavorite));
    menu.addAction(flow.isEnabled() ? QStringLiteral("Make Draft") : QStringLiteral("Make Active"), &menu,
                   run(hooks.toggleEnabled));
    menu.addSeparator();
    QPointer<Workflow> guard(&flow);
    menu.addAction(QStringLiteral("Share\u2026"), &menu, [guard, env] {
        if (guard)
            shareFlow(*guard, env);
    });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Delete"), &menu, [guard, hooks] {
        if (!guard)
            return;
        const QString message =
            QStringLiteral("Are you sure you want to delete \"%1\"? This cannot be undone.").arg(guard->name());
        if (hooks.confirmDelete && hooks.confirmDelete(QStringLiteral("Delete Flow"), message) && hooks.remove)
            hooks.remove();
    });
}

void appendFolderActions(QMenu& menu, HomeViewModel& model, const QUuid& folderID, std::function<void()> rename)
{
    menu.addAction(QStringLiteral("Rename\u2026"), &menu, [rename] {
        if (rename)
            rename();
    });
    QMenu* colors = menu.addMenu(QStringLiteral("Change Color"));
    const QList<FolderColor>& palette = allFolderColors();
    for (qsizetype i = 0; i < palette.size(); ++i) {
        const QString hex = folderColorRawValue(palette[i]);
        colors->addAction(QIcon(LibraryStyle::folderSwatch(hex)), LibraryStyle::folderColorName(int(i)), &menu,
                          [&model, folderID, hex] { model.setFolderColor(folderID, hex); });
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Delete Folder"), &menu, [&model, folderID] { model.deleteFolder(folderID); });
}

void shareFlow(Workflow& flow, const LibraryEnvironment& env)
{
    if (auto shared = WorkflowSharer::share(flow, *env.handoff); !shared)
        env.model->setErrorMessage(QStringLiteral("The flow could not be shared: ") + shared.error().message);
}

bool askToDelete(QWidget* parent, const QString& title, const QString& message)
{
    // Owned by the window, not by the card or row that asks: a relayout may
    // delete those while the question is open, and with them a box they own.
    ModalDialog box(new QMessageBox(parent ? parent->window() : nullptr));
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    box->setWindowModality(Qt::WindowModal);
    box->addButton(QMessageBox::Cancel);
    QPushButton* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    // The box sizes itself to its widest line, and the question wraps at
    // any width: without a floor it stood a narrow column of five lines.
    // Set last, since every setter above lays the box out anew.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(kQuestionWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
    // A window closed while the question was open took the box with it.
    return box.exec() && box->clickedButton() == static_cast<QAbstractButton*>(remove);
}
