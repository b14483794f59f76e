#include "ui/library/homeview.h"

#include "model/workflow.h"
#include "platform/notificationcenter.h"
#include "ui/common/approuter.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/updatepill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

bool askToImport(QWidget* parent, const WorkflowSnapshot& flow)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Question);
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(QStringLiteral("Import Flow"));
    box.setText(QStringLiteral("Import \u201C%1\u201D?").arg(flow.name));
    const int nodes = int(flow.nodes.size());
    box.setInformativeText(QStringLiteral("The flow is added to your library, switched off. It has %1.")
                               .arg(nodes == 1 ? QStringLiteral("1 node") : QStringLiteral("%1 nodes").arg(nodes)));
    box.addButton(QMessageBox::Cancel);
    QPushButton* import = box.addButton(QStringLiteral("Import"), QMessageBox::AcceptRole);
    box.setDefaultButton(import);
    box.exec();
    return box.clickedButton() == static_cast<QAbstractButton*>(import);
}

}  // namespace

HomeView::HomeView(HomeViewModel& homeVM, AppRouter& router, CoachTourController* coach, UpdatePill* pill,
                   QWidget* parent)
    : QWidget(parent), m_homeVM(homeVM), m_router(router), m_coach(coach),
      m_list(new QListWidget), m_status(new QLabel), m_stack(new QStackedWidget)
{
    m_confirmImport = [this](const WorkflowSnapshot& flow) { return askToImport(this, flow); };

    auto* title = new QLabel(QStringLiteral("Library"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(20, 14, 16, 8);
    toolbar->addWidget(title);
    toolbar->addStretch();
    if (pill) {
        pill->setParent(this);
        toolbar->addWidget(pill);
    }

    m_list->setFrameShape(QFrame::NoFrame);
    // No style sheet: it would pin the list's colours when the appearance
    // changes.
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(1);
    m_list->setAccessibleName(QStringLiteral("Flows"));
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (Workflow* flow = m_homeVM.workflow(item->data(Qt::UserRole).toUuid()))
            m_router.open(flow);
    });

    m_status->setAlignment(Qt::AlignCenter);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    QPalette muted = m_status->palette();
    muted.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    m_status->setPalette(muted);
    m_stack->setContentsMargins(16, 0, 16, 0);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_status);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(toolbar);
    layout->addWidget(m_stack, 1);

    connect(&m_homeVM, &HomeViewModel::workflowsChanged, this, &HomeView::rebuild);
    connect(&m_homeVM, &HomeViewModel::isLoadingChanged, this, &HomeView::rebuild);

    NotificationCenter::defaultCenter().addObserver(
        LibraryNotifications::importWorkflowFiles, this, [this](const Notification& note) {
            const QVariant value = note.userInfo.value(LibraryNotifications::workflowsKey);
            if (!value.canConvert<ImportedWorkflows>())
                return;
            receiveImport(value.value<ImportedWorkflows>().flows);
        });
    rebuild();
}

void HomeView::receiveImport(const QList<WorkflowSnapshot>& flows)
{
    if (flows.isEmpty())
        return;
    if (flows.size() == 1 && !m_confirmImport(flows.first()))
        return;
    m_homeVM.importWorkflowsInBackground(flows);
}

void HomeView::rebuild()
{
    m_list->clear();
    for (Workflow* flow : m_homeVM.workflows()) {
        const int nodes = int(flow->nodes().size());
        auto* item = new QListWidgetItem(
            QStringLiteral("%1\n%2 · %3")
                .arg(flow->name(), nodes == 1 ? QStringLiteral("1 node") : QStringLiteral("%1 nodes").arg(nodes),
                     flow->isEnabled() ? QStringLiteral("armed") : QStringLiteral("off")));
        item->setData(Qt::UserRole, flow->id());
        item->setSizeHint(QSize(0, 48));
        m_list->addItem(item);
    }
    if (m_homeVM.workflowCount() > 0) {
        m_stack->setCurrentWidget(m_list);
        return;
    }
    if (m_homeVM.isLoading())
        m_status->setText(QStringLiteral("Loading flows…"));
    else if (!m_homeVM.loadError().isEmpty())
        m_status->setText(QStringLiteral("Your flows could not be read.\n") + m_homeVM.loadError());
    else
        m_status->setText(QStringLiteral("No flows yet.\nOpen a .ferrowisp file to add one to your library."));
    m_stack->setCurrentWidget(m_status);
}
