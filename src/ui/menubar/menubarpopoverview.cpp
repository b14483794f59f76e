#include "ui/menubar/menubarpopoverview.h"

#include "ai/aiprovidermanager.h"
#include "catalog/nodetyperegistry.h"
#include "engine/runregistry.h"
#include "model/formatduration.h"
#include "model/workflow.h"
#include "platform/keepawakemanager.h"
#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "platform/wallclock.h"
#include "triggers/triggercoordinator.h"
#include "triggers/triggerdisplay.h"
#include "triggers/webhooktrigger.h"
#include "ui/common/dottedgridbackground.h"
#include "ui/common/fnodemark.h"
#include "ui/common/iconmap.h"
#include "ui/common/plainmenutext.h"
#include "ui/common/roundedfill.h"
#include "ui/common/themecolor.h"
#include "ui/common/toggleswitch.h"
#include "ui/menubar/menubarflowlist.h"
#include "ui/menubar/menubarpopovermodel.h"
#include "ui/menubar/menubarwidgets.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using MenuBarFlowFilter::StatusFilter;

namespace {

const QString agentsID = QStringLiteral("agents");
const QString webhooksID = QStringLiteral("webhooks");
const QString lanBinding = QStringLiteral("lan");

QLabel* symbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(symbolPixmap(symbol, color, size, parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(size, size);
    return label;
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

// The switches of the quick controls are the small size; a change by the
// program never counts as the user's.
ToggleSwitch* quickSwitch(const QString& accessibleName, QWidget* parent)
{
    auto* toggle = new ToggleSwitch(ToggleSwitch::Size::Mini, parent);
    toggle->setCheckable(true);
    toggle->setAccessibleName(accessibleName);
    return toggle;
}

void setChecked(QAbstractButton* button, bool checked)
{
    const QSignalBlocker block(button);
    button->setChecked(checked);
}

QPalette appearancePalette(QPalette palette, bool dark)
{
    if (paletteIsDark(palette) == dark)
        return palette;
    const QColor window = dark ? QColor(0x1e, 0x1f, 0x22) : QColor(0xf5, 0xf5, 0xf7);
    const QColor text = dark ? QColor(0xf2, 0xf2, 0xf5) : QColor(0x1d, 0x1d, 0x1f);
    const QColor base = dark ? QColor(0x2a, 0x2b, 0x2e) : QColor(0xff, 0xff, 0xff);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::Button, base);
        QColor shown = text;
        if (group == QPalette::Disabled)
            shown.setAlphaF(0.4f);
        palette.setColor(group, QPalette::WindowText, shown);
        palette.setColor(group, QPalette::Text, shown);
        palette.setColor(group, QPalette::ButtonText, shown);
        QColor placeholder = text;
        placeholder.setAlphaF(0.45f);
        palette.setColor(group, QPalette::PlaceholderText, placeholder);
    }
    return palette;
}

}  // namespace

MenuBarPopoverView::MenuBarPopoverView(std::unique_ptr<MenuBarPopoverModel> model, MenuBarPopoverServices services,
                                       Actions actions, bool dark, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_services(std::move(services)),
      m_actions(std::move(actions)), m_model(std::move(model))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setPalette(appearancePalette(palette(), dark));
    setFixedWidth(popoverWidth);
    m_rowEnvironment.reset(new MenuBarRowEnvironment{
        .runs = m_services.runs,
        .types = m_services.types,
        .motion = m_services.motion,
        .clock = m_services.clock,
        .now = m_services.now,
        .runRequest = [this](const QUuid& id) { m_model->runManually(id); },
    });

    m_background = new DottedGridBackground(20, 100, 1, 1.5, this);
    m_background->setDark(dark);
    m_background->lower();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(new MenuBarDivider(0.6, 0, this));
    layout->addWidget(buildListRegion());
    layout->addWidget(new MenuBarDivider(0.6, 0, this));
    layout->addWidget(buildQuickControls());

    connect(m_model.get(), &MenuBarPopoverModel::workflowsChanged, this, [this] {
        m_list->clearRows();
        updateSummary();
        rebuildList();
    });
    for (auto signal : {&MenuBarPopoverModel::runCountsChanged, &MenuBarPopoverModel::recentRunStatusesChanged})
        connect(m_model.get(), signal, this, [this] { m_list->refreshRows(); });
    connect(m_model.get(), &MenuBarPopoverModel::failureCountsChanged, this, [this] {
        // The "needs attention" filter reads the failures.
        if (m_model->statusFilter() == StatusFilter::NeedsAttention)
            rebuildList();
        else
            m_list->refreshRows();
    });
    connect(m_model.get(), &MenuBarPopoverModel::totalRunsChanged, this, &MenuBarPopoverView::updateSummary);
    connect(m_model.get(), &MenuBarPopoverModel::isLoadingChanged, this, [this] { updateListRegion(); });
    connect(m_model.get(), &MenuBarPopoverModel::manualRunsChanged, this, [this] { m_list->refreshRows(); });
    connect(m_model.get(), &MenuBarPopoverModel::filtersChanged, this, [this] {
        updateChips();
        updateCategoryButtons();
        rebuildList();
    });

    // Running state follows the registry live: sections, rows, summary, pulse
    // (the rows' dots follow a node's progress alone).
    connect(m_model.get(), &MenuBarPopoverModel::runningChanged, this, [this] {
        updateSummary();
        rebuildList();
    });
    connect(m_model.get(), &MenuBarPopoverModel::sectionsChanged, this, &MenuBarPopoverView::rebuildList);
    connect(m_model.get(), &MenuBarPopoverModel::quickControlsChanged, this, &MenuBarPopoverView::refreshQuickControls);
    // The model menu follows the provider's list as it arrives, open or not.
    connect(m_model.get(), &MenuBarPopoverModel::availableModelsChanged, this, &MenuBarPopoverView::fillModelMenu);
    m_services.notifications->addObserver(KeepAwakeManager::didChangeNotification, this,
                                          [this](const Notification&) { refreshQuickControls(); });

    updateSummary();
    rebuildList();
    refreshQuickControls();
    scheduleTick();
}

MenuBarPopoverView::~MenuBarPopoverView()
{
    m_services.clock.scheduler->cancel(m_tick);
    // The rows show the model's flows, which go before the child widgets.
    m_list->clearRows();
}

void MenuBarPopoverView::load()
{
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    m_model->load();
}

void MenuBarPopoverView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    load();
}

void MenuBarPopoverView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
}

void MenuBarPopoverView::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+, opens the settings, as the Settings button does; the popup keeps
    // the keyboard, so its own key handler is the sure way there.
    if (event->key() == Qt::Key_Comma && (event->modifiers() & Qt::ControlModifier)) {
        m_settingsButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuBarPopoverView::scheduleTick()
{
    QPointer<MenuBarPopoverView> self(this);
    m_services.clock.scheduler->schedule(m_tick, 1.0, [self] {
        if (!self)
            return;
        self->refreshQuickControls();
        self->m_list->refreshRows();
        self->m_list->refreshTimes();
        self->scheduleTick();
    });
}

// --- header ---

QWidget* MenuBarPopoverView::buildHeader()
{
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(16, 14, 16, 10);
    column->setSpacing(10);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_logo = new FNodeMark(18, false, m_services.clock, block);
    row->addWidget(m_logo, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(textLabel(QStringLiteral("Ferrowisps"), MenuBarStyle::font(14, QFont::Bold),
                                MenuBarStyle::primary(palette()), block));
    m_summary = textLabel(QString(), MenuBarStyle::font(11, QFont::Medium), MenuBarStyle::secondary(palette()), block);
    titles->addWidget(m_summary);
    row->addLayout(titles);
    row->addStretch(1);
    row->addSpacing(8);
    auto* categories = new QHBoxLayout;
    categories->setSpacing(5);
    for (NodeCategory category : allNodeCategories()) {
        auto* button = new CategoryFilterButton(category, block);
        connect(button, &QAbstractButton::clicked, this, [this, category] { m_model->toggleCategory(category); });
        m_categoryButtons.append(button);
        categories->addWidget(button);
    }
    row->addLayout(categories);
    column->addLayout(row);

    auto* filters = new QHBoxLayout;
    filters->setSpacing(8);
    // The search capsule's rounded fill.
    auto* capsule = new RoundedFill(
        7, [](const QPalette& palette) { return MenuBarStyle::primary(palette, 0.07); }, {}, block);
    auto* search = new QHBoxLayout(capsule);
    search->setContentsMargins(8, 5, 8, 5);
    search->setSpacing(6);
    search->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), MenuBarStyle::secondary(palette()), 11, capsule));
    m_search = new QLineEdit(capsule);
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Filter flows\u2026"));
    m_search->setFont(MenuBarStyle::font(12));
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette searchPalette = m_search->palette();
    searchPalette.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(searchPalette);
    search->addWidget(m_search, 1);
    m_clearSearch = new QToolButton(capsule);
    m_clearSearch->setAutoRaise(true);
    m_clearSearch->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), MenuBarStyle::tertiary(palette())));
    m_clearSearch->setIconSize(QSize(11, 11));
    m_clearSearch->setToolTip(QStringLiteral("Clear search"));
    m_clearSearch->setCursor(Qt::PointingHandCursor);
    m_clearSearch->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
    m_clearSearch->hide();
    search->addWidget(m_clearSearch);
    connect(m_clearSearch, &QToolButton::clicked, this, [this] { m_search->clear(); });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clearSearch->setVisible(!text.isEmpty());
        m_model->setSearchText(text);
    });
    filters->addWidget(capsule, 1);

    const struct {
        StatusFilter filter;
        QString symbol;
        QString title;
        QColor tint;
        QString help;
    } chips[] = {
        {StatusFilter::Active, QStringLiteral("circle.fill"), QStringLiteral("Active"), MenuBarStyle::green(),
         QStringLiteral("Active")},
        {StatusFilter::NeedsAttention, QStringLiteral("exclamationmark.triangle.fill"), QString(), MenuBarStyle::red(),
         QStringLiteral("Needs attention")},
        {StatusFilter::Favorites, QStringLiteral("star.fill"), QString(), MenuBarStyle::yellow(),
         QStringLiteral("Favorites")},
    };
    for (const auto& spec : chips) {
        auto* chip = new StatusChip(spec.symbol, spec.title, spec.tint, spec.help, block);
        const StatusFilter filter = spec.filter;
        connect(chip, &QAbstractButton::clicked, this, [this, filter] { m_model->chooseStatusFilter(filter); });
        m_chips.append(chip);
        filters->addWidget(chip);
    }
    column->addLayout(filters);
    return block;
}

StatusChip* MenuBarPopoverView::chip(StatusFilter filter) const
{
    const int index = int(filter) - 1;
    return index >= 0 && index < m_chips.size() ? m_chips.at(index) : nullptr;
}

CategoryFilterButton* MenuBarPopoverView::categoryButton(NodeCategory category) const
{
    for (CategoryFilterButton* button : m_categoryButtons)
        if (button->category() == category)
            return button;
    return nullptr;
}

void MenuBarPopoverView::updateChips()
{
    const StatusFilter chosen = m_model->statusFilter();
    for (int index = 0; index < m_chips.size(); ++index)
        setChecked(m_chips.at(index), int(chosen) == index + 1);
}

void MenuBarPopoverView::updateCategoryButtons()
{
    const std::set<NodeCategory>& chosen = m_model->categoryFilters();
    for (CategoryFilterButton* each : std::as_const(m_categoryButtons)) {
        setChecked(each, chosen.contains(each->category()));
        each->setDimmed(!chosen.empty() && !chosen.contains(each->category()));
    }
}

StatusFilter MenuBarPopoverView::statusFilter() const
{
    return m_model->statusFilter();
}

const std::set<NodeCategory>& MenuBarPopoverView::categoryFilters() const
{
    return m_model->categoryFilters();
}

void MenuBarPopoverView::setSearchText(const QString& text)
{
    m_search->setText(text);
}

QString MenuBarPopoverView::searchText() const
{
    return m_search->text();
}

QString MenuBarPopoverView::summaryText() const
{
    return m_summary->text();
}

void MenuBarPopoverView::updateSummary()
{
    const qsizetype running = m_model->runningIDs().size();
    m_summary->setText(MenuBarPopoverLayout::summary(m_model->workflows().size(), running, m_model->totalRuns()));
    m_logo->setPulsing(running >= 1);
}

// --- list ---

QWidget* MenuBarPopoverView::buildListRegion()
{
    auto* region = new QWidget(this);
    m_listStack = new QStackedLayout(region);

    m_loading = new QWidget(region);
    m_loading->setMinimumHeight(180 + 80);
    auto* loading = new QHBoxLayout(m_loading);
    loading->setContentsMargins(0, 40, 0, 40);
    loading->setSpacing(8);
    loading->addStretch(1);
    auto* spinner = new QProgressBar(m_loading);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    loading->addWidget(spinner);
    loading->addWidget(textLabel(QStringLiteral("Loading flows\u2026"), MenuBarStyle::font(12),
                                 MenuBarStyle::secondary(palette()), m_loading));
    loading->addStretch(1);
    m_listStack->addWidget(m_loading);

    m_list = new MenuBarFlowList(
        MenuBarFlowList::Source{
            [this](const QUuid& id) { return m_model->liveWorkflow(id); },
            [this](const QUuid& id) {
                MenuBarFlowRowInputs inputs;
                inputs.isRunning = m_model->runningIDs().contains(id);
                inputs.isManuallyRunning = m_model->isManualRunGoing(id);
                inputs.failureCount = m_model->failureCounts().value(id, 0);
                inputs.runCount = m_model->runCounts().value(id, 0);
                inputs.sparkSamples = m_model->recentRunStatuses().value(id);
                inputs.globalPause = m_model->globalPause();
                return inputs;
            }},
        *m_rowEnvironment, region);
    connect(m_list, &MenuBarFlowList::sectionToggled, this, &MenuBarPopoverView::toggleSection);
    m_listStack->addWidget(m_list);

    m_empty = new QWidget(region);
    m_empty->setMinimumHeight(180 + 80);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(24, 40, 24, 40);
    empty->setSpacing(8);
    empty->addStretch(1);
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyIcon);
    m_emptyTitle = textLabel(QString(), MenuBarStyle::font(13, QFont::DemiBold), MenuBarStyle::secondary(palette()),
                             m_empty);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyTitle);
    m_emptyMessage = textLabel(QString(), MenuBarStyle::font(11), MenuBarStyle::tertiary(palette()), m_empty);
    m_emptyMessage->setAlignment(Qt::AlignCenter);
    m_emptyMessage->setWordWrap(true);
    empty->addWidget(m_emptyMessage);
    empty->addStretch(1);
    m_listStack->addWidget(m_empty);
    return region;
}

QList<const Workflow*> MenuBarPopoverView::filteredFlows() const
{
    return m_model->filteredFlows();
}

void MenuBarPopoverView::rebuildList()
{
    const QList<MenuBarFlowSection> sections = m_model->sections();
    const QSet<QString> toggled = m_model->toggledSections();
    m_listWanted = MenuBarPopoverLayout::listHeight(sections, toggled);
    m_list->setFixedHeight(m_listWanted);
    m_list->setSections(sections, toggled);
    m_list->refreshRows();
    updateListRegion();
}

void MenuBarPopoverView::updateListRegion()
{
    QWidget* shown = nullptr;
    const bool anyFlow = !m_model->workflows().isEmpty();
    if (m_model->isLoading() && !anyFlow) {
        shown = m_loading;
    } else if (!m_list->sections().isEmpty()) {
        shown = m_list;
    } else {
        shown = m_empty;
        m_emptyIcon->setPixmap(symbolPixmap(anyFlow ? QStringLiteral("line.3.horizontal.decrease.circle")
                                                    : QStringLiteral("square.on.square.dashed"),
                                            MenuBarStyle::tertiary(palette()), 28, devicePixelRatioF()));
        m_emptyTitle->setText(anyFlow ? QStringLiteral("No flows match") : QStringLiteral("No flows yet"));
        m_emptyMessage->setText(anyFlow ? QStringLiteral("Try a different search or filter.")
                                        : QStringLiteral("Create one in Ferrowisps to see it here."));
    }
    if (m_listStack->currentWidget() != shown)
        m_listStack->setCurrentWidget(shown);
    // The stack takes the height of the page shown, not its tallest page.
    for (QWidget* page : {m_loading, static_cast<QWidget*>(m_list), m_empty})
        page->setSizePolicy(QSizePolicy::Preferred, page == shown ? QSizePolicy::Fixed : QSizePolicy::Ignored);
    m_listStack->parentWidget()->setFixedHeight(shown == m_list ? m_list->height() : shown->minimumHeight());
    relayoutPopup();
}

QString MenuBarPopoverView::listState() const
{
    QWidget* shown = m_listStack->currentWidget();
    if (shown == m_loading)
        return QStringLiteral("loading");
    if (shown == m_list)
        return QStringLiteral("list");
    return QStringLiteral("empty");
}

QString MenuBarPopoverView::emptyTitle() const
{
    return m_emptyTitle->text();
}

QString MenuBarPopoverView::emptyMessage() const
{
    return m_emptyMessage->text();
}

void MenuBarPopoverView::toggleSection(const QString& id)
{
    m_model->toggleSection(id);
}

void MenuBarPopoverView::setHeightLimit(int height)
{
    if (height == m_heightLimit)
        return;
    m_heightLimit = std::max(0, height);
    relayoutPopup();
}

void MenuBarPopoverView::relayoutPopup()
{
    // Exactly the popover's width; as high as the content needs, within the
    // limit: the flow list gives up what the rest needs (it scrolls).
    if (QLayout* layout = this->layout()) {
        const auto measure = [&] {
            // Hiding a child of a popup not shown yet leaves its parent
            // layout's measure as it was; measure every layout afresh.
            for (QLayout* child : findChildren<QLayout*>())
                child->invalidate();
            layout->invalidate();
            return layout->sizeHint().height();
        };
        int height = measure();
        if (m_listStack && m_list && m_listStack->currentWidget() == m_list) {
            QWidget* region = m_listStack->parentWidget();
            int fitted = m_listWanted;
            if (m_heightLimit > 0) {
                const int rest = height - region->minimumHeight();
                fitted = std::clamp(m_heightLimit - rest, std::min(m_listWanted, MenuBarPopoverLayout::minListHeight),
                                    m_listWanted);
            }
            if (fitted != m_list->height()) {
                m_list->setFixedHeight(fitted);
                region->setFixedHeight(fitted);
                height = measure();
            }
        }
        setFixedSize(popoverWidth, height);
        layout->activate();
    }
    m_background->setGeometry(QRect(QPoint(), size()));
    emit contentResized();
}

// --- quick controls ---

QWidget* MenuBarPopoverView::buildQuickControls()
{
    auto* area = new QWidget(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(14, 10, 14, 12);
    column->setSpacing(10);
    column->addWidget(buildAgentsSection());
    column->addWidget(buildWebhooksSection());
    column->addWidget(buildKeepAwakeRow());
    column->addWidget(new MenuBarDivider(0.4, 0, area));
    column->addWidget(buildFooter());
    return area;
}

QWidget* MenuBarPopoverView::buildAgentsSection()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_agentsHeader = new CollapsibleHeader(
        {QStringLiteral("sparkles"), nodeCategoryColor(NodeCategory::Ai), QStringLiteral("Agents"), 12, std::nullopt},
        section);
    connect(m_agentsHeader, &QAbstractButton::clicked, this, [this] { toggleSection(agentsID); });
    column->addWidget(m_agentsHeader);

    m_agentsBlock = new QWidget(section);
    auto* block = new QVBoxLayout(m_agentsBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(10);
    auto* access = new QVBoxLayout;
    access->setSpacing(9);
    m_agentAccess = quickSwitch(QStringLiteral("AI Agent Access"), m_agentsBlock);
    // The routine writes the key; the switch shows the key at the next read.
    connect(m_agentAccess, &QAbstractButton::clicked, this, [this](bool on) {
        setChecked(m_agentAccess, m_model->quickControls().agentAccess);
        m_model->setAgentAccess(on);
        refreshQuickControls();
    });
    access->addWidget(menuBarControlRow(QStringLiteral("AI Agent Access"), m_agentAccess, m_agentsBlock));
    m_runInBackground = quickSwitch(QStringLiteral("Run in background"), m_agentsBlock);
    m_runInBackground->setToolTip(QStringLiteral("Wake Ferrowisps on demand when an agent connects"));
    connect(m_runInBackground, &QAbstractButton::clicked, m_model.get(), &MenuBarPopoverModel::setLoginItemEnabled);
    m_runInBackgroundRow = menuBarControlRow(QStringLiteral("Run in background"), m_runInBackground, m_agentsBlock);
    access->addWidget(m_runInBackgroundRow);
    block->addLayout(access);

    m_providerRows = new QWidget(m_agentsBlock);
    auto* providers = new QVBoxLayout(m_providerRows);
    providers->setContentsMargins(0, 0, 0, 0);
    providers->setSpacing(9);
    m_providerPill = new MenuPill(m_providerRows);
    m_providerPill->setToolTip(QStringLiteral("Default AI provider"));
    auto* providerMenu = new QMenu(m_providerPill);
    m_providerPill->setMenu(providerMenu);
    connect(providerMenu, &QMenu::aboutToShow, this, &MenuBarPopoverView::fillProviderMenu);
    providers->addWidget(menuBarControlRow(QStringLiteral("Provider"), m_providerPill, m_providerRows));
    m_modelPill = new MenuPill(m_providerRows);
    m_modelPill->setToolTip(QStringLiteral("Default model for the selected provider"));
    auto* modelMenu = new QMenu(m_modelPill);
    m_modelPill->setMenu(modelMenu);
    connect(modelMenu, &QMenu::aboutToShow, this, &MenuBarPopoverView::fillModelMenu);
    providers->addWidget(menuBarControlRow(QStringLiteral("Model"), m_modelPill, m_providerRows));
    block->addWidget(m_providerRows);
    column->addWidget(m_agentsBlock);
    return section;
}

void MenuBarPopoverView::fillProviderMenu()
{
    QMenu* menu = m_providerPill->menu();
    menu->clear();
    const auto current = m_model->quickControls().provider;
    for (const AIProviderConfig& provider : m_model->providerChoices()) {
        QAction* action = menu->addAction(plainMenuText(provider.name));
        if (current && current->id == provider.id)
            action->setIcon(symbolIcon(QStringLiteral("checkmark"), MenuBarStyle::primary(palette())));
        const QUuid id = provider.id;
        connect(action, &QAction::triggered, m_model.get(), [this, id] { m_model->selectProvider(id); });
    }
}

void MenuBarPopoverView::fillModelMenu()
{
    QMenu* menu = m_modelPill->menu();
    menu->clear();
    // What the model last heard from the provider.
    const QStringList& models = m_model->availableModels();
    if (models.isEmpty()) {
        menu->addAction(QStringLiteral("No models found"))->setEnabled(false);
        return;
    }
    const auto current = m_model->quickControls().provider;
    for (const QString& model : models) {
        QAction* action = menu->addAction(plainMenuText(model));
        if (current && current->defaultModel == model)
            action->setIcon(symbolIcon(QStringLiteral("checkmark"), MenuBarStyle::primary(palette())));
        connect(action, &QAction::triggered, m_model.get(), [this, model] { m_model->selectModel(model); });
    }
}

const QStringList& MenuBarPopoverView::availableModels() const
{
    return m_model->availableModels();
}

QWidget* MenuBarPopoverView::buildWebhooksSection()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const auto inbound = TriggerDisplay::groupColorForKey(QStringLiteral("inbound"));
    m_webhooksHeader = new CollapsibleHeader({QStringLiteral("bolt.horizontal"),
                                              inbound ? QColor(*inbound) : MenuBarStyle::secondary(palette()),
                                              QStringLiteral("Webhooks"), 12, std::nullopt},
                                             section);
    connect(m_webhooksHeader, &QAbstractButton::clicked, this, [this] { toggleSection(webhooksID); });
    column->addWidget(m_webhooksHeader);

    m_webhooksBlock = new QWidget(section);
    auto* rows = new QVBoxLayout(m_webhooksBlock);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(9);
    m_webhookSwitch = quickSwitch(QStringLiteral("Webhook Server"), m_webhooksBlock);
    connect(m_webhookSwitch, &QAbstractButton::clicked, this, [this](bool on) {
        m_model->setWebhookEnabled(on);
    });
    rows->addWidget(menuBarControlRow(QStringLiteral("Webhook Server"), m_webhookSwitch, m_webhooksBlock));
    m_acceptFromPill = new MenuPill(m_webhooksBlock);
    m_acceptFromPill->setToolTip(QStringLiteral("Which network can reach the webhook server"));
    auto* acceptMenu = new QMenu(m_acceptFromPill);
    m_acceptFromPill->setMenu(acceptMenu);
    connect(acceptMenu, &QMenu::aboutToShow, this, &MenuBarPopoverView::fillAcceptFromMenu);
    m_acceptFromRow = menuBarControlRow(QStringLiteral("Accept From"), m_acceptFromPill, m_webhooksBlock);
    rows->addWidget(m_acceptFromRow);
    m_portLabel = textLabel(QString(), MenuBarStyle::font(12, QFont::Medium), MenuBarStyle::secondary(palette()),
                            m_webhooksBlock);
    m_portLabel->setToolTip(
        QStringLiteral("The port the webhook server listens on \u2014 change it in Settings \u2192 Webhooks"));
    m_portRow = menuBarControlRow(QStringLiteral("Port"), m_portLabel, m_webhooksBlock);
    rows->addWidget(m_portRow);
    column->addWidget(m_webhooksBlock);
    return section;
}

void MenuBarPopoverView::fillAcceptFromMenu()
{
    QMenu* menu = m_acceptFromPill->menu();
    menu->clear();
    const QString binding = m_model->webhookBinding();
    const struct {
        QString text;
        QString value;
    } items[] = {{QStringLiteral("This Computer Only"), WebhookTrigger::loopbackBinding},
                 {QStringLiteral("Local Network"), lanBinding}};
    for (const auto& item : items) {
        QAction* action = menu->addAction(item.text);
        if (binding == item.value)
            action->setIcon(symbolIcon(QStringLiteral("checkmark"), MenuBarStyle::primary(palette())));
        const QString value = item.value;

        connect(action, &QAction::triggered, this,
                [this, value] { m_model->setWebhookBinding(value); });
    }
}

QWidget* MenuBarPopoverView::buildKeepAwakeRow()
{
    m_keepAwakeRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_keepAwakeRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(textLabel(QStringLiteral("KEEP AWAKE"), MenuBarStyle::font(11, QFont::DemiBold),
                             MenuBarStyle::secondary(palette()), m_keepAwakeRow));
    const QFont detailFont = MenuBarStyle::font(10, QFont::Medium);
    m_keepAwakeDetail = textLabel(QString(), detailFont, MenuBarStyle::tertiary(palette()), m_keepAwakeRow);
    row->addWidget(m_keepAwakeDetail);
    row->addStretch(1);
    m_keepAwakeSwitch = quickSwitch(QStringLiteral("Keep computer awake"), m_keepAwakeRow);
    m_keepAwakeSwitch->setToolTip(QStringLiteral("Let the computer sleep now"));
    connect(m_keepAwakeSwitch, &QAbstractButton::clicked, this, [this](bool on) {
        // The row exists only while something holds the computer awake, so
        // the switch always reads on; turning it off ends every hold.
        setChecked(m_keepAwakeSwitch, true);
        if (!on)
            m_model->letComputerSleep();
        refreshQuickControls();
    });
    row->addWidget(m_keepAwakeSwitch);
    return m_keepAwakeRow;
}

QString MenuBarPopoverView::keepAwakeDetailText(int holdCount, std::optional<double> remainingSeconds)
{
    if (remainingSeconds)
        return formatDuration(std::int64_t(*remainingSeconds * 1000.0));
    if (holdCount >= 2)
        return QStringLiteral("%1 holds").arg(holdCount);
    return QString();
}

QWidget* MenuBarPopoverView::buildFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QColor primary = MenuBarStyle::primary(palette());
    m_openButton = new MenuBarControlButton(QStringLiteral("macwindow"), QStringLiteral("Open"), primary, true,
                                            std::nullopt, [this] {
                                                if (m_actions.openApp)
                                                    m_actions.openApp();
                                            },
                                            footer);
    m_settingsButton = new MenuBarControlButton(QStringLiteral("gearshape"), QStringLiteral("Settings"), primary, false,
                                                QChar(u','), [this] {
                                                    if (m_actions.openSettings)
                                                        m_actions.openSettings();
                                                },
                                                footer);
    m_triggerSwitch = new MenuBarControlButton(QStringLiteral("bolt.slash.fill"), QStringLiteral("Disarm Triggers"),
                                               MenuBarStyle::red(), false, std::nullopt,
                                               [this] { toggleAllTriggers(); }, footer);
    row->addWidget(m_openButton);
    row->addWidget(m_settingsButton);
    row->addWidget(m_triggerSwitch);
    return footer;
}

void MenuBarPopoverView::toggleAllTriggers()
{
    m_model->toggleAllTriggers();
    refreshQuickControls();
}

void MenuBarPopoverView::refreshQuickControls()
{
    const MenuBarPopoverModel::QuickControls controls = m_model->quickControls();
    const QSet<QString>& toggled = controls.toggledSections;
    bool changedShape = false;
    const auto show = [this, &changedShape](QWidget* widget, bool visible) {
        if (widget->isHidden() != visible)
            return;
        widget->setHidden(!visible);
        changedShape = true;
        // Before the popup first shows, hiding a child re-measures none of
        // its ancestors: ask each of them again.
        for (QWidget* ancestor = widget->parentWidget(); ancestor && ancestor != this;
             ancestor = ancestor->parentWidget())
            ancestor->updateGeometry();
    };

    // Agents.
    const bool agentsOpen = toggled.contains(agentsID);
    const bool access = controls.agentAccess;
    m_agentsHeader->setExpanded(agentsOpen, agentsOpen ? QStringLiteral("Hide AI agent settings")
                                                       : QStringLiteral("Show AI agent settings"));
    show(m_agentsBlock, agentsOpen);
    setChecked(m_agentAccess, access);
    m_agentAccess->setToolTip(access ? QStringLiteral("Turn off AI Agent Access")
                                     : QStringLiteral("Turn on AI Agent Access"));
    show(m_runInBackgroundRow, access);
    setChecked(m_runInBackground, controls.loginItemEnabled);
    show(m_providerRows, access);
    const auto& provider = controls.provider;
    const bool anyProvider = controls.anyProvider;
    const auto setPill = [&changedShape](MenuPill* pill, const QString& text) {
        if (pill->pillText() != text) {
            pill->setPillText(text);
            changedShape = true;
        }
    };
    setPill(m_providerPill, provider ? provider->name : QStringLiteral("None"));
    m_providerPill->setEnabled(anyProvider);
    setPill(m_modelPill, provider && !provider->defaultModel.isEmpty() ? provider->defaultModel
                                                                        : QStringLiteral("\u2014"));
    m_modelPill->setEnabled(provider.has_value());

    // Webhooks.
    const bool webhooksOpen = toggled.contains(webhooksID);
    const bool webhooksOn = controls.webhookEnabled;
    m_webhooksHeader->setExpanded(webhooksOpen, webhooksOpen ? QStringLiteral("Hide webhook settings")
                                                             : QStringLiteral("Show webhook settings"));
    show(m_webhooksBlock, webhooksOpen);
    setChecked(m_webhookSwitch, webhooksOn);
    m_webhookSwitch->setToolTip(webhooksOn ? QStringLiteral("Disable the webhook server")
                                           : QStringLiteral("Enable the webhook server"));
    show(m_acceptFromRow, webhooksOn);
    show(m_portRow, webhooksOn);
    const QString& binding = controls.webhookBinding;
    setPill(m_acceptFromPill,
            binding == lanBinding ? QStringLiteral("Local Network") : QStringLiteral("This Computer Only"));
    m_portLabel->setText(QString::number(controls.webhookPort));

    // Keep awake: the count and the time are read afresh at every refresh.
    const int holds = controls.keepAwakeHolds;
    show(m_keepAwakeRow, holds > 0);
    if (holds > 0) {
        setChecked(m_keepAwakeSwitch, true);
        m_keepAwakeDetail->setText(keepAwakeDetailText(controls.keepAwakeDetailHolds, controls.keepAwakeRemaining));
    }

    // Footer.
    const bool paused = controls.triggersPaused;
    m_triggerSwitch->setLook(paused ? QStringLiteral("bolt.fill") : QStringLiteral("bolt.slash.fill"),
                             paused ? QStringLiteral("Resume") : QStringLiteral("Disarm Triggers"), paused);
    m_triggerSwitch->setToolTip(paused ? QStringLiteral("Resume all triggers") : QStringLiteral("Stop all triggers"));

    if (changedShape)
        relayoutPopup();
}
