#include "ui/sidebar/workflowsidebarview.h"

#include "catalog/nodetyperegistry.h"
#include "engine/runregistry.h"
#include "model/workflow.h"
#include "ui/common/approuter.h"
#include "ui/common/fnodemark.h"
#include "ui/common/iconmap.h"
#include "ui/common/updateavailability.h"
#include "ui/library/homeviewmodel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel* sectionLabel(const QString& text)
{
    auto* label = new QLabel(text.toUpper());
    QFont font = label->font();
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    label->setFont(font);
    // A role, not a colour copied from today's palette, so it follows a
    // switch between light and dark.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QListWidget* sidebarList()
{
    auto* list = new QListWidget;
    list->setFrameShape(QFrame::NoFrame);
    list->setIconSize(QSize(16, 16));
    list->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Transparent over the sidebar's shade; no style sheet, which would pin
    // the colours when the appearance changes.
    list->setAutoFillBackground(false);
    list->viewport()->setAutoFillBackground(false);
    list->setContentsMargins(8, 0, 8, 0);
    return list;
}

}  // namespace

SidebarIdentityCluster::SidebarIdentityCluster(HomeViewModel& homeVM, AmbientUpdateState& updates, QWidget* parent)
    : QWidget(parent), m_homeVM(homeVM), m_updates(updates), m_mark(new FNodeMark(20))
{
    auto* name = new QLabel(QStringLiteral("Ferrowisps"));
    QFont font = name->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    name->setFont(font);
    auto* version = new QLabel(QStringLiteral("v") + appVersion());
    QFont small = version->font();
    small.setPixelSize(11);
    version->setFont(small);
    version->setForegroundRole(QPalette::PlaceholderText);

    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    text->addWidget(name);
    text->addWidget(version);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 10);
    layout->setSpacing(10);
    layout->addWidget(m_mark);
    layout->addLayout(text);
    layout->addStretch();

    connect(&m_homeVM.runRegistry(), &RunRegistry::activeRunsChanged, this, &SidebarIdentityCluster::refresh);
    connect(&m_updates, &AmbientUpdateState::isCheckingChanged, this, &SidebarIdentityCluster::refresh);
    refresh();
}

QString SidebarIdentityCluster::appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("—") : version;
}

void SidebarIdentityCluster::refresh()
{
    m_mark->setPulsing(!m_homeVM.runRegistry().activeRuns().isEmpty() || m_updates.isChecking());
}

WorkflowSidebarView::WorkflowSidebarView(HomeViewModel& homeVM, AppRouter& router, AmbientUpdateState& updates,
                                         QWidget* parent)
    : QWidget(parent), m_homeVM(homeVM), m_router(router), m_filter(new QLineEdit), m_list(sidebarList()),
      m_count(sectionLabel(QString()))
{
    m_filter->setPlaceholderText(QStringLiteral("Filter flows"));
    m_filter->setClearButtonEnabled(true);
    m_filter->addAction(symbolIcon(QStringLiteral("magnifyingglass"), palette().color(QPalette::PlaceholderText)),
                        QLineEdit::LeadingPosition);
    m_list->setAccessibleName(QStringLiteral("Flows"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(6);
    layout->addWidget(new SidebarIdentityCluster(homeVM, updates));
    auto* filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(12, 0, 12, 0);
    filterRow->addWidget(m_filter);
    layout->addLayout(filterRow);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 6, 16, 0);
    header->addWidget(m_count);
    layout->addLayout(header);
    layout->addWidget(m_list, 1);

    connect(m_filter, &QLineEdit::textChanged, this, &WorkflowSidebarView::rebuild);
    connect(&m_homeVM, &HomeViewModel::workflowsChanged, this, &WorkflowSidebarView::rebuild);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (Workflow* flow = m_homeVM.workflow(item->data(Qt::UserRole).toUuid()))
            m_router.open(flow);
    });
    rebuild();
}

void WorkflowSidebarView::changeEvent(QEvent* event)
{
    // Icons are drawn in the text colour: redraw them for a new appearance.
    if (event->type() == QEvent::PaletteChange)
        rebuild();
    QWidget::changeEvent(event);
}

void NodeTypeSidebarView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        rebuild();
    QWidget::changeEvent(event);
}

void WorkflowSidebarView::rebuild()
{
    m_list->clear();
    const QString filter = m_filter->text().trimmed();
    int shown = 0;
    const QColor ink = palette().color(QPalette::WindowText);
    for (Workflow* flow : m_homeVM.workflows()) {
        if (!filter.isEmpty() && !flow->name().contains(filter, Qt::CaseInsensitive))
            continue;
        auto* item = new QListWidgetItem(symbolIcon(QStringLiteral("circle.dotted"), ink), flow->name());
        item->setData(Qt::UserRole, flow->id());
        item->setSizeHint(QSize(0, 28));
        m_list->addItem(item);
        ++shown;
    }
    m_count->setText(QStringLiteral("FLOWS · %1").arg(shown));
}

NodeTypeSidebarView::NodeTypeSidebarView(AppRouter& router, HomeViewModel& homeVM, AmbientUpdateState& updates,
                                         QWidget* parent)
    : QWidget(parent), m_search(new QLineEdit), m_list(sidebarList())
{
    auto* back = new QPushButton(QStringLiteral("‹ Library"));
    back->setFlat(true);
    connect(back, &QPushButton::clicked, &router, &AppRouter::goHome);
    m_search->setPlaceholderText(QStringLiteral("Search nodes"));
    m_search->setClearButtonEnabled(true);
    m_list->setAccessibleName(QStringLiteral("Node types"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(6);
    layout->addWidget(new SidebarIdentityCluster(homeVM, updates));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 12, 0);
    row->addWidget(back);
    row->addStretch();
    layout->addLayout(row);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 0);
    searchRow->addWidget(m_search);
    layout->addLayout(searchRow);
    layout->addWidget(m_list, 1);
    connect(m_search, &QLineEdit::textChanged, this, &NodeTypeSidebarView::rebuild);
    rebuild();
}

void NodeTypeSidebarView::prepare()
{
    if (m_stale)
        build();
}

void NodeTypeSidebarView::showEvent(QShowEvent* event)
{
    prepare();
    QWidget::showEvent(event);
}

void NodeTypeSidebarView::rebuild()
{
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    build();
}

void NodeTypeSidebarView::build()
{
    m_stale = false;
    m_list->clear();
    const QString search = m_search->text().trimmed();
    const QColor ink = palette().color(QPalette::WindowText);
    QList<NodeTypeDefinition> types = NodeTypeRegistry::shared().allDefinitions();
    for (NodeCategory category : allNodeCategories()) {
        bool headed = false;
        for (const NodeTypeDefinition& type : types) {
            if (type.category != category)
                continue;
            if (!search.isEmpty() && !type.name.contains(search, Qt::CaseInsensitive)
                && !type.description.contains(search, Qt::CaseInsensitive))
                continue;
            if (!headed) {
                auto* header = new QListWidgetItem(nodeCategoryRawValue(category).toUpper());
                header->setFlags(Qt::NoItemFlags);
                QFont font = header->font();
                font.setPixelSize(10);
                font.setWeight(QFont::DemiBold);
                header->setFont(font);
                m_list->addItem(header);
                headed = true;
            }
            auto* item = new QListWidgetItem(symbolIcon(type.icon, nodeCategoryColor(category)), type.name);
            item->setToolTip(type.description);
            item->setData(Qt::UserRole, type.id);
            m_list->addItem(item);
        }
    }
}
