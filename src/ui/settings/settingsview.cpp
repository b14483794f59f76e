#include "ui/settings/settingsview.h"

#include "ui/common/copytoastmanager.h"
#include "ui/common/iconmap.h"
#include "ui/common/themecolor.h"
#include "ui/settings/aiagentspane.h"
#include "ui/settings/aiproviderspane.h"
#include "ui/settings/aiproviderspresenter.h"
#include "ui/settings/experimentalpane.h"
#include "ui/settings/experimentalpresenter.h"
#include "ui/settings/generalpane.h"
#include "ui/settings/generalpresenter.h"
#include "ui/settings/webhookspane.h"
#include "ui/settings/webhookspresenter.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int sectionRole = Qt::UserRole + 1;
constexpr int symbolRole = Qt::UserRole + 2;

// The sidebar's rows: the selection is the rounded fill alone, with no
// dotted focus frame inside it (the selected row is where the keys are).
class SidebarDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};

struct Row {
    SettingsSection section;
    const char* title;
    const char* symbol;
};

}  // namespace

SettingsView::SettingsView(SettingsServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_splitter(new QSplitter(Qt::Horizontal)),
      m_sidebar(new QTreeWidget), m_detail(new QWidget)
{
    setMinimumSize(720, 540);

    m_sidebar->setHeaderHidden(true);
    m_sidebar->setRootIsDecorated(false);
    m_sidebar->setItemsExpandable(false);
    m_sidebar->setIndentation(0);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setIconSize(QSize(16, 16));
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setItemDelegate(new SidebarDelegate(m_sidebar));
    m_sidebar->setMinimumWidth(sidebarMinimum);
    m_sidebar->installEventFilter(this);
    m_sidebar->setMaximumWidth(sidebarMaximum);

    const auto group = [&](const QString& title, std::initializer_list<Row> rows) {
        auto* header = new QTreeWidgetItem(m_sidebar, QStringList{title});
        // A title, not a row: it can be neither selected nor clicked into
        // (the arrow keys pass over it: eventFilter).
        header->setFlags(Qt::ItemIsEnabled);
        QFont font = m_sidebar->font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        header->setFont(0, font);
        header->setSizeHint(0, QSize(0, 26));
        header->setExpanded(true);
        for (const Row& row : rows) {
            auto* item = new QTreeWidgetItem(header, QStringList{QString::fromUtf8(row.title)});
            item->setData(0, sectionRole, int(row.section));
            item->setData(0, symbolRole, QString::fromLatin1(row.symbol));
            item->setSizeHint(0, QSize(0, 28));
        }
    };
    group(QStringLiteral("General"), {{SettingsSection::General, "General", "gear"},
                                      {SettingsSection::Webhooks, "Webhooks", "network"}});
    group(QStringLiteral("AI & Services"), {{SettingsSection::AIProviders, "AI Providers", "cpu"},
                                            {SettingsSection::AIAgents, "AI Agents", "sparkles"},
                                            {SettingsSection::Experimental, "AI Flow Builder", "wand.and.stars"}});
    m_sidebar->expandAll();
    refreshSidebarLook();

    auto* detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);

    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({sidebarIdeal, 720 - sidebarIdeal});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    // "Copied to clipboard" shows over this window too.
    if (m_services.toasts)
        new CopyToastOverlay(*m_services.toasts, this);

    // A settings window closes as the desktop's do: Escape, or Ctrl+W.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this] { window()->close(); });
    }

    m_sidebar->setCurrentItem(item(SettingsSection::General));
    m_pane = makePane(SettingsSection::General);
    detailLayout->addWidget(m_pane);
    connect(m_sidebar, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (!current || !current->data(0, sectionRole).isValid()) {
            // A group title never holds the selection: the row stays.
            if (QTreeWidgetItem* row = item(m_selection); row && m_sidebar->currentItem() != row)
                m_sidebar->setCurrentItem(row);
            return;
        }
        select(SettingsSection(current->data(0, sectionRole).toInt()));
    });
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event)
{
    // Up and Down walk the rows and pass over the group titles, which would
    // otherwise stop them (a title never takes the selection).
    if (watched == m_sidebar && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool down = key->key() == Qt::Key_Down;
        if ((down || key->key() == Qt::Key_Up) && key->modifiers() == Qt::NoModifier) {
            QTreeWidgetItem* next = m_sidebar->currentItem();
            do
                next = next ? (down ? m_sidebar->itemBelow(next) : m_sidebar->itemAbove(next)) : nullptr;
            while (next && !next->data(0, sectionRole).isValid());
            if (next)
                m_sidebar->setCurrentItem(next);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshSidebarLook();
}

void SettingsView::refreshSidebarLook()
{
    // Symbols and titles follow the appearance.
    const QColor ink = palette().color(QPalette::WindowText);
    QColor muted = ink;
    muted.setAlphaF(0.55f);
    const QColor highlight = palette().color(QPalette::Highlight);
    m_sidebar->setStyleSheet(
        QStringLiteral("QTreeWidget { padding: 10px 8px; background: %1; color: %2; border: none; }"
                       "QTreeWidget::item { padding: 3px 6px; border-radius: 6px; }"
                       "QTreeWidget::item:selected { background: %3; color: %4; }")
            .arg(ThemeColor::panelBackground(palette()).name(), ink.name(), highlight.name(),
                 palette().color(QPalette::HighlightedText).name()));
    for (int g = 0; g < m_sidebar->topLevelItemCount(); ++g) {
        QTreeWidgetItem* header = m_sidebar->topLevelItem(g);
        header->setForeground(0, muted);
        for (int r = 0; r < header->childCount(); ++r)
            header->child(r)->setIcon(0, symbolIcon(header->child(r)->data(0, symbolRole).toString(), ink,
                                                    palette().color(QPalette::HighlightedText)));
    }
}

QTreeWidgetItem* SettingsView::item(SettingsSection section) const
{
    for (int g = 0; g < m_sidebar->topLevelItemCount(); ++g) {
        QTreeWidgetItem* header = m_sidebar->topLevelItem(g);
        for (int r = 0; r < header->childCount(); ++r)
            if (header->child(r)->data(0, sectionRole).toInt() == int(section))
                return header->child(r);
    }
    return nullptr;
}

void SettingsView::select(SettingsSection section)
{
    if (QTreeWidgetItem* row = item(section); row && m_sidebar->currentItem() != row)
        m_sidebar->setCurrentItem(row);
    if (section == m_selection && m_pane)
        return;
    m_selection = section;
    // The old pane goes now, with its timers and pending work.
    delete m_pane;
    m_pane = makePane(section);
    m_detail->layout()->addWidget(m_pane);
    emit selectionChanged(section);
}

QWidget* SettingsView::makePane(SettingsSection section)
{
    // A presenter lives as long as its pane: the pane's state ends with the
    // selection.
    switch (section) {
    case SettingsSection::General: {
        auto* presenter = new GeneralPresenter(m_services);
        auto* pane = new GeneralPane(*presenter);
        presenter->setParent(pane);
        return pane;
    }
    case SettingsSection::Webhooks: {
        auto* presenter = new WebhooksPresenter(m_services);
        auto* pane = new WebhooksPane(*presenter);
        presenter->setParent(pane);
        return pane;
    }
    case SettingsSection::AIProviders: {
        auto* presenter = new AIProvidersPresenter(m_services);
        auto* pane = new AIProvidersPane(*presenter);
        presenter->setParent(pane);
        return pane;
    }
    case SettingsSection::AIAgents: {
        auto* presenter = new AIAgentsPresenter(m_services);
        auto* pane = new AIAgentsPane(*presenter);
        presenter->setParent(pane);
        return pane;
    }
    case SettingsSection::Experimental: {
        auto* presenter = new ExperimentalPresenter(*m_services.preferences);
        auto* pane = new ExperimentalPane(*presenter);
        presenter->setParent(pane);
        return pane;
    }
    }
    return new QWidget;
}
