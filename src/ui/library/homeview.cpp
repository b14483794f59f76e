#include "ui/library/homeview.h"

#include "catalog/nodetyperegistry.h"
#include "model/flowfolder.h"
#include "model/foldercolor.h"
#include "model/workflow.h"
#include "platform/backgroundqueue.h"
#include "platform/notificationcenter.h"
#include "platform/reducemotionprovider.h"
#include "ui/common/approuter.h"
#include "ui/common/boxlayouts.h"
#include "ui/common/dottedgridbackground.h"
#include "ui/common/iconmap.h"
#include "ui/common/onboardingmanager.h"
#include "ui/common/themecolor.h"
#include "ui/common/toggleswitch.h"
#include "ui/library/clustergridview.h"
#include "ui/library/flowfileimport.h"
#include "ui/library/flowimportdesk.h"
#include "ui/library/flowtableview.h"
#include "ui/library/flowtypes.h"
#include "ui/library/homeemptystateview.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/legendview.h"
#include "ui/library/libraryimport.h"
#include "ui/library/librarysheets.h"
#include "ui/library/updatepill.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// A stack as tall as the page it shows. QStackedLayout takes the largest
// height of all its pages, hidden ones too (the first-run screen's wrapped
// text, a long table behind the cards), which gave the library a scroll bar
// with nothing to scroll to.
class ShownPageStack final : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;

    QSize sizeHint() const override
    {
        const QWidget* page = currentWidget();
        return page ? page->sizeHint().expandedTo(page->minimumSize()) : QSize(0, 0);
    }
    QSize minimumSizeHint() const override
    {
        const QWidget* page = currentWidget();
        return page ? page->minimumSizeHint().expandedTo(page->minimumSize()) : QSize(0, 0);
    }
    bool hasHeightForWidth() const override
    {
        const QWidget* page = currentWidget();
        return page && page->hasHeightForWidth();
    }
    int heightForWidth(int width) const override
    {
        const QWidget* page = currentWidget();
        return page ? std::max(page->heightForWidth(width), page->minimumHeight()) : -1;
    }
};

using LibraryStyle::sized;

// The page's fade-in, drawn from the part of the page on screen. Qt's own
// opacity effect draws its widget whole into a picture at every step, and
// the page of a large library is tens of thousands of points tall (a table
// of 1,000 flows): the switch showed nothing for half a second.
class OnScreenOpacityEffect final : public QGraphicsOpacityEffect {
public:
    OnScreenOpacityEffect(QWidget* page) : QGraphicsOpacityEffect(page), m_page(page) { }

protected:
    void draw(QPainter* painter) override
    {
        if (opacity() >= 1) {
            drawSource(painter);
            return;
        }
        // The page's unobscured part: inside the scroll area's viewport.
        const QRect shown = m_page->visibleRegion().boundingRect();
        if (shown.isEmpty() || opacity() <= 0)
            return;
        const qreal ratio = m_page->devicePixelRatioF();
        QPixmap layer(shown.size() * ratio);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        // Drawn inside the effect's own pass, the page paints itself
        // directly (as for the picture Qt's effect asks for), but only the
        // region given.
        m_page->render(&layer, QPoint(), QRegion(shown), QWidget::DrawChildren);
        painter->save();
        painter->setOpacity(opacity());
        painter->drawPixmap(shown.topLeft(), layer);
        painter->restore();
    }

private:
    QWidget* m_page;
};

QLabel* plainLabel(const QString& text, int pixels, QFont::Weight weight, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(sized(label->font(), pixels, weight));
    return label;
}

void mute(QWidget* widget, double alpha = 0.6, const QPalette* source = nullptr)
{
    QPalette palette = widget->palette();
    QColor text = (source ? *source : palette).color(QPalette::WindowText);
    text.setAlphaF(float(alpha));
    palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
}

QToolButton* symbolButton(const QString& symbol, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol, parent->palette().color(QPalette::WindowText)));
    button->setIconSize(QSize(14, 14));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setObjectName(QStringLiteral("headerSymbol"));
    button->setProperty("symbol", symbol);
    return button;
}

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedSize(1, 16);
    line->setAutoFillBackground(true);
    line->setBackgroundRole(QPalette::Mid);
    return line;
}

QString sortFieldText(LibraryLists::SortField field)
{
    switch (field) {
    case LibraryLists::SortField::Name: return QStringLiteral("Name");
    case LibraryLists::SortField::Watching: return QStringLiteral("Watching");
    case LibraryLists::SortField::Status: return QStringLiteral("Status");
    case LibraryLists::SortField::Nodes: return QStringLiteral("Nodes");
    case LibraryLists::SortField::Runs: return QStringLiteral("Runs");
    case LibraryLists::SortField::Updated: return QStringLiteral("Updated");
    }
    return {};
}

bool isFlowFile(const QUrl& url)
{
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).suffix().compare(FlowTypes::flowFileSuffix,
                                                                               Qt::CaseInsensitive) == 0;
}

// The title and its line beside the category legend where the row holds
// both whole, the legend on a line of its own under them where it does not
// (a narrow window, a large scale): no chip is cut to fit beside the title.
class TitleBlock final : public QWidget {
public:
    void arrange(QBoxLayout* row, QLayout* column, QWidget* legend)
    {
        m_row = row;
        m_column = column;
        m_legend = legend;
        // The block may be narrower than the row needs beside each other:
        // its least width is the stacked one's (minimumSizeHint below).
        row->setSizeConstraint(QLayout::SetNoConstraint);
        follow(width());
    }

    QSize minimumSizeHint() const override
    {
        if (!m_row)
            return QWidget::minimumSizeHint();
        const int stacked = std::max(m_column->minimumSize().width(), m_legend->minimumSizeHint().width());
        return {stacked, m_row->minimumSize().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        follow(width());
    }

private:
    void follow(int width)
    {
        if (!m_row)
            return;
        // Depends on the width alone, so the relayout a flip brings settles.
        const bool beside = width >= m_column->minimumSize().width() + m_row->spacing() + m_legend->sizeHint().width();
        const QBoxLayout::Direction direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_row->direction() == direction)
            return;
        m_row->setDirection(direction);
        m_row->setAlignment(m_legend, beside ? Qt::AlignBottom : Qt::AlignLeft);
    }

    QBoxLayout* m_row = nullptr;
    QLayout* m_column = nullptr;
    QWidget* m_legend = nullptr;
};

}  // namespace

const QList<QColor>& HomeView::pooPalette()
{
    static const QList<QColor> colors{
        QColor::fromRgbF(0.55f, 0.36f, 0.17f), QColor::fromRgbF(0.42f, 0.27f, 0.13f), QColor(Qt::white),
        QColor::fromRgbF(1.0f, 0.84f, 0.0f),   QColor::fromRgbF(0.83f, 0.65f, 0.09f), QColor::fromRgbF(0.96f, 0.93f, 0.86f),
    };
    return colors;
}

HomeView::HomeView(LibraryEnvironment environment, const NodeTypeRegistry& types, AppRouter& router, UpdatePill* pill,
                   QWidget* brandLogo, QWidget* parent)
    : QWidget(parent), m_env(environment), m_types(types), m_router(router)
{
    HomeViewModel& model = *m_env.model;
    setAcceptDrops(true);
    importQuestions = FlowFileImport::messageBoxes(this);
    presentAlert = [this](const QString& title, const QString& text, std::function<void()> closed) {
        auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QMessageBox::finished, this, [closed = std::move(closed)] { closed(); });
        box->open();
    };

    m_background = new DottedGridBackground(20, 100, 1.0, 1.5, this);
    m_background->setDark(paletteIsDark(palette()));
    m_background->lower();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader(pill, brandLogo));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 40, 24, 40);
    column->setSpacing(0);
    m_titleBlock = makeTitleBlock();
    m_breadcrumb = makeBreadcrumb();
    column->addWidget(m_titleBlock);
    column->addWidget(m_breadcrumb);
    column->addSpacing(20);

    m_stack = new ShownPageStack(page);
    m_empty = new HomeEmptyStateView(*m_env.motion, m_env.clock, [this] { newFlow(); },
                                     [this](const QString& symbol) { jackpot(symbol); });
    // Shown, the empty screen fills the rest of the page (refreshNow), never
    // less than this.
    m_empty->setMinimumHeight(420);
    m_loadFailed = plainLabel({}, 13, QFont::Normal);
    m_loadFailed->setAlignment(Qt::AlignCenter);
    m_loadFailed->setWordWrap(true);
    m_noMatchPage = new QWidget;
    {
        auto* box = columnLayout(m_noMatchPage, {0, 40, 0, 40}, 8);
        auto* icon = new QLabel;
        icon->setPixmap(symbolPixmap(QStringLiteral("magnifyingglass"), palette().color(QPalette::PlaceholderText), 24,
                                     devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        m_noMatch = plainLabel({}, 12, QFont::Normal);
        m_noMatch->setAlignment(Qt::AlignCenter);
        mute(m_noMatch);
        box->addWidget(icon);
        box->addWidget(m_noMatch);
        box->addStretch();
    }
    m_emptyFilter = makeEmptyFilterResult();
    m_grid = new ClusterGridView(m_env);
    m_grid->cardActions = [this, &model](Workflow& flow) {
        const QUuid id = flow.id();
        QPointer<Workflow> guard(&flow);
        return FlowCardView::Actions{
            [this, guard] {
                if (guard)
                    m_router.open(guard);
            },
            [&model, id] { model.toggleEnabled(id); },
            [&model, id] { (void)model.deleteWorkflows({id}); },
            [&model, id] { model.toggleFavorite(id); },
            [this, id] { startNewFolder({id}); },
        };
    };
    m_grid->onCardDrop = [this](const QList<QUuid>& ids) { startNewFolder(ids); };
    m_grid->onRenameFolder = [this](const QUuid& id) { startRename(id); };
    m_table = new FlowTableView(
        m_env, FlowTableView::Actions{
                   [this](Workflow& flow) { m_router.open(&flow); },
                   [&model](const QUuid& id) { model.toggleEnabled(id); },
                   [&model](const QUuid& id) { (void)model.deleteWorkflows({id}); },
                   [&model](const QList<QUuid>& ids) {
                       (void)model.deleteWorkflows(QSet<QUuid>(ids.cbegin(), ids.cend()));
                   },
                   [&model](const QUuid& id) { model.toggleFavorite(id); },
                   [this](FlowFolder& folder) { startRename(folder.id()); },
                   [this](const QList<QUuid>& ids) { startNewFolder(ids); },
                   [this](const QUuid& id) { openFolder(id); },
               });
    for (QWidget* content : {static_cast<QWidget*>(m_empty), static_cast<QWidget*>(m_loadFailed), m_noMatchPage,
                             static_cast<QWidget*>(m_grid), m_emptyFilter, static_cast<QWidget*>(m_table)}) {
        content->setAutoFillBackground(false);
        m_stack->addWidget(content);
    }
    column->addWidget(m_stack);
    column->addStretch(1);
    m_column = column;
    m_scroll->setWidget(page);
    // setWidget fills the page's background; the dotted grid shows through.
    page->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);
    QScrollBar* bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &HomeView::updateVisibleArea);
    // A list laid out anew (runs moved a flow into "Running now" above the
    // view, a load after the return from the editor) keeps the flow at the
    // top of the view where it was, rather than the scroll's pixel value.
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        if (!m_restoringScroll)
            m_scrollAnchor.reset();
    });
    connect(bar, &QScrollBar::rangeChanged, this, &HomeView::restoreScrollAnchor);
    for (NearViewList* list : {static_cast<NearViewList*>(m_grid), static_cast<NearViewList*>(m_table)}) {
        connect(list, &NearViewList::aboutToLayOut, this, [this, list] { noteScrollAnchor(*list); });
        connect(list, &NearViewList::laidOut, this, &HomeView::restoreScrollAnchor);
    }

    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });

    for (auto signal : {&HomeViewModel::workflowsChanged, &HomeViewModel::foldersChanged,
                        &HomeViewModel::loadErrorChanged, &HomeViewModel::allTriggersDisabledChanged,
                        &HomeViewModel::openFolderIDChanged, &HomeViewModel::runCountsChanged,
                        &HomeViewModel::flowsEdited, &HomeViewModel::watchingChanged})
        connect(&model, signal, this, &HomeView::scheduleRefresh);
    LibraryLists& lists = model.lists();
    for (auto signal : {&LibraryLists::viewModeChanged, &LibraryLists::groupingModeChanged,
                        &LibraryLists::searchTextChanged, &LibraryLists::libraryFilterChanged,
                        &LibraryLists::triggerFilterChanged, &LibraryLists::categoryFiltersChanged,
                        &LibraryLists::sortFieldChanged, &LibraryLists::sortAscendingChanged})
        connect(&lists, signal, this, &HomeView::scheduleRefresh);
    connect(&model, &HomeViewModel::isLoadingChanged, this, &HomeView::scheduleRefresh);
    connect(&lists, &LibraryLists::viewModeChanged, this, [this] { fade(200); });
    connect(&lists, &LibraryLists::groupingModeChanged, this, [this] {
        if (!m_env.motion->reduceMotion())
            fade(200);
    });
    connect(&model, &HomeViewModel::armRefusalMessageChanged, this, &HomeView::showArmRefusal);
    connect(&model, &HomeViewModel::errorMessageChanged, this, &HomeView::showError);
    connect(&model, &HomeViewModel::workflowsChanged, this, [this, &model] {
        // The tour notices a flow made or removed; not the first listing.
        const qsizetype count = model.workflowCount();
        const bool changed = m_lastCount >= 0 && count != m_lastCount;
        m_lastCount = count;
        if (changed && tourEvaluate)
            tourEvaluate();
    });
    m_lastCount = model.workflowCount();

    NotificationCenter& center = *m_env.notifications;
    center.addObserver(OnboardingNotifications::coachShowMeHowRequested, this, [this, &model](const Notification& note) {
        // The tour's "Show me how" on its step of making a new flow: a demo
        // flow to work on. Any other step, or no tour, makes nothing.
        const QVariant step = note.userInfo.value(OnboardingNotifications::coachStepKey);
        if (!tourEvaluate || !step.isValid() || step.toInt() != 1 || !isVisible())
            return;
        // A card of another window asked: that window's library acts.
        if (note.sender && note.sender != static_cast<const void*>(window()))
            return;
        auto demo = model.makeWorkflow(QStringLiteral("Welcome demo"));
        Workflow* made = demo.get();
        if (!model.addWorkflow(std::move(demo)))
            return;
        m_router.open(made);
        tourEvaluate();
    });
    refreshNow();
    // Last: flows waiting for a library screen are taken at once.
    m_env.imports->join(*this, [this](const QList<WorkflowSnapshot>& flows) { receiveImport(flows); });
}

HomeView::~HomeView()
{
    m_env.imports->leave(*this);
    // Sheets hold pointers into this screen.
    delete m_importSheet.data();
    delete m_folderPopover.data();
}

QWidget* HomeView::makeHeader(UpdatePill* pill, QWidget* brandLogo)
{
    HomeViewModel& model = *m_env.model;
    auto* header = new QWidget(this);
    header->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(16);

    m_search = new QLineEdit(header);
    m_search->setPlaceholderText(QStringLiteral("Search\u2026"));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(200);
    m_search->setFont(sized(m_search->font(), 13));
    m_searchIcon = m_search->addAction(
        symbolIcon(QStringLiteral("magnifyingglass"), palette().color(QPalette::PlaceholderText)),
        QLineEdit::LeadingPosition);
    m_search->setAccessibleName(QStringLiteral("Search flows"));
    connect(m_search, &QLineEdit::textEdited, this, [&model](const QString& text) { model.lists().setSearchText(text); });
    row->addWidget(m_search);
    row->addStretch(1);

    auto* brand = new QHBoxLayout;
    brand->setSpacing(6);
    if (brandLogo) {
        brandLogo->setParent(header);
        brand->addWidget(brandLogo);
    }
    brand->addWidget(plainLabel(QStringLiteral("Ferrowisps"), 13, QFont::DemiBold, header));
    row->addLayout(brand);
    row->addStretch(1);
    if (pill) {
        pill->setParent(header);
        row->addWidget(pill);
    }

    auto* newFlow = new QToolButton(header);
    newFlow->setText(QStringLiteral("New Flow"));
    newFlow->setIcon(symbolIcon(QStringLiteral("plus"), palette().color(QPalette::WindowText)));
    newFlow->setObjectName(QStringLiteral("headerSymbol"));
    newFlow->setProperty("symbol", QStringLiteral("plus"));
    newFlow->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    newFlow->setAutoRaise(true);
    newFlow->setFont(sized(newFlow->font(), 11, QFont::Medium));
    newFlow->setCursor(Qt::PointingHandCursor);
    connect(newFlow, &QToolButton::clicked, this, &HomeView::newFlow);
    row->addWidget(newFlow);
    row->addWidget(separator(header));

    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(6);
    m_masterCaption = plainLabel(QStringLiteral("All Triggers"), 11, QFont::Medium, header);
    m_master = new ToggleSwitch(ToggleSwitch::Size::Mini, header);
    m_master->setCheckable(true);
    m_master->setAccessibleName(QStringLiteral("All Triggers"));
    const QString tip = QStringLiteral("Master switch \u2014 pauses triggers for every flow");
    m_masterCaption->setToolTip(tip);
    m_master->setToolTip(tip);
    // Each click flips the state once; the switch shows the model's answer.
    connect(m_master, &QAbstractButton::clicked, this, [this, &model] {
        model.toggleAllTriggers();
        refreshHeader();
    });
    switchRow->addWidget(m_masterCaption);
    switchRow->addWidget(m_master);
    row->addLayout(switchRow);
    row->addWidget(separator(header));

    m_cardsButton = symbolButton(QStringLiteral("square.grid.2x2"), QStringLiteral("Cards"), header);
    m_tableButton = symbolButton(QStringLiteral("list.bullet"), QStringLiteral("Table"), header);
    m_cardsButton->setObjectName(QStringLiteral("viewMode"));
    m_tableButton->setObjectName(QStringLiteral("viewMode"));
    connect(m_cardsButton, &QToolButton::clicked, this,
            [&model] { model.lists().setViewMode(LibraryLists::ViewMode::Card); });
    connect(m_tableButton, &QToolButton::clicked, this,
            [&model] { model.lists().setViewMode(LibraryLists::ViewMode::Table); });
    auto* modes = new QHBoxLayout;
    modes->setSpacing(4);
    modes->addWidget(m_cardsButton);
    modes->addWidget(m_tableButton);
    row->addLayout(modes);
    row->addWidget(separator(header));

    auto* settings = symbolButton(QStringLiteral("gearshape"), QStringLiteral("Settings (Ctrl+,)"), header);
    settings->setAccessibleName(QStringLiteral("Settings"));
    connect(settings, &QToolButton::clicked, this, [this] {
        if (openSettings)
            openSettings();
    });
    row->addWidget(settings);
    return header;
}

QWidget* HomeView::makeTitleBlock()
{
    HomeViewModel& model = *m_env.model;
    auto* block = new TitleBlock;
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(plainLabel(QStringLiteral("Your Flows"), 24, QFont::Bold));
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    m_statistics = plainLabel({}, 12, QFont::Normal);
    mute(m_statistics);
    line->addWidget(m_statistics);

    m_byTrigger = symbolButton(QStringLiteral("scope"), QStringLiteral("Group by watch target"), block);
    m_byFolder = symbolButton(QStringLiteral("folder"), QStringLiteral("Group by your folders"), block);
    for (QToolButton* segment : {m_byTrigger, m_byFolder})
        segment->setCheckable(true);
    connect(m_byTrigger, &QToolButton::clicked, this,
            [&model] { model.lists().setGroupingMode(LibraryLists::GroupingMode::Trigger); });
    connect(m_byFolder, &QToolButton::clicked, this,
            [&model] { model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder); });
    auto* grouping = new QHBoxLayout;
    grouping->setSpacing(0);
    grouping->addWidget(m_byTrigger);
    grouping->addWidget(m_byFolder);
    line->addLayout(grouping);

    m_sortButton = new QToolButton(block);
    m_sortButton->setAutoRaise(true);
    m_sortButton->setPopupMode(QToolButton::InstantPopup);
    m_sortButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_sortButton->setFont(sized(m_sortButton->font(), 11, QFont::Medium));
    m_sortButton->setToolTip(QStringLiteral("Sort the table"));
    m_sortButton->setMenu(new QMenu(m_sortButton));
    line->addWidget(m_sortButton);
    line->addStretch(1);
    column->addLayout(line);
    row->addLayout(column, 1);
    m_legend = new LegendView([&model](NodeCategory category) { model.lists().toggleCategory(category); }, block);
    row->addWidget(m_legend, 0, Qt::AlignBottom);
    block->arrange(row, column, m_legend);
    return block;
}

QWidget* HomeView::makeBreadcrumb()
{
    auto* crumb = new QWidget;
    auto* row = new QHBoxLayout(crumb);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* back = new QToolButton(crumb);
    back->setAutoRaise(true);
    back->setText(QStringLiteral("Your Flows"));
    back->setIcon(symbolIcon(QStringLiteral("chevron.left"), palette().color(QPalette::PlaceholderText)));
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setFont(sized(back->font(), 20, QFont::Bold));
    connect(back, &QToolButton::clicked, this, [this] { openFolder(std::nullopt); });
    row->addWidget(back);
    auto* chevron = new QLabel(crumb);
    chevron->setPixmap(symbolPixmap(QStringLiteral("chevron.right"), palette().color(QPalette::PlaceholderText), 10,
                                    devicePixelRatioF()));
    row->addWidget(chevron);
    m_folderName = plainLabel({}, 20, QFont::Bold, crumb);
    row->addWidget(m_folderName);
    m_badge = plainLabel({}, 11, QFont::DemiBold, crumb);
    m_badge->setContentsMargins(8, 2, 8, 2);
    m_badge->setAutoFillBackground(true);
    row->addWidget(m_badge);
    row->addStretch(1);
    return crumb;
}

QWidget* HomeView::makeEmptyFilterResult()
{
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(0, 40, 0, 40);
    box->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(symbolPixmap(QStringLiteral("line.3.horizontal.decrease.circle"),
                                 palette().color(QPalette::PlaceholderText), 22, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    QLabel* text = plainLabel(QStringLiteral("No flows match the current filters"), 15, QFont::DemiBold);
    text->setAlignment(Qt::AlignCenter);
    mute(text);
    auto* clear = new QToolButton;
    clear->setText(QStringLiteral("Clear Filters"));
    clear->setAutoRaise(true);
    clear->setCursor(Qt::PointingHandCursor);
    QPalette link = clear->palette();
    link.setColor(QPalette::ButtonText, palette().color(QPalette::Link));
    clear->setPalette(link);
    connect(clear, &QToolButton::clicked, this, &HomeView::clearFilters);
    box->addWidget(icon);
    box->addWidget(text);
    box->addWidget(clear, 0, Qt::AlignHCenter);
    box->addStretch();
    return page;
}

QString HomeView::statisticsText() const
{
    const HomeViewModel& model = *m_env.model;
    const qsizetype flows = model.workflowCount();
    qsizetype enabled = 0;
    for (const Workflow* flow : model.workflows())
        enabled += model.isWatching(*flow) ? 1 : 0;
    const qint64 runs = model.lists().totalRuns();
    return QStringLiteral("%1 %2 \u00B7 %3 watching \u00B7 %4 %5 total")
        .arg(flows)
        .arg(flows == 1 ? QStringLiteral("flow") : QStringLiteral("flows"))
        .arg(enabled)
        .arg(runs)
        .arg(runs == 1 ? QStringLiteral("run") : QStringLiteral("runs"));
}

void HomeView::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &HomeView::refreshNow, Qt::QueuedConnection);
}

void HomeView::refreshNow()
{
    m_refreshPending = false;
    const HomeViewModel& model = *m_env.model;
    refreshHeader();

    Content content;
    if (model.workflowCount() == 0)
        content = model.loadError().isEmpty() ? Content::Empty : Content::LoadFailed;
    else if (model.lists().isSearching() && model.lists().searchedWorkflows().isEmpty())
        content = Content::NoMatch;
    else if (model.lists().viewMode() == LibraryLists::ViewMode::Card)
        content = model.lists().clusters().isEmpty() ? Content::EmptyFilter : Content::Cards;
    else
        content = model.lists().filteredWorkflows().isEmpty() ? Content::EmptyFilter : Content::Table;
    m_content = content;
    QWidget* shown = nullptr;
    switch (content) {
    case Content::Empty: shown = m_empty; break;
    case Content::LoadFailed:
        m_loadFailed->setText(QStringLiteral("Your flows could not be read.\n") + model.loadError());
        shown = m_loadFailed;
        break;
    case Content::NoMatch:
        m_noMatch->setText(QStringLiteral("No flows matching \"%1\"").arg(model.lists().searchText()));
        shown = m_noMatchPage;
        break;
    case Content::Cards: shown = m_grid; break;
    case Content::EmptyFilter: shown = m_emptyFilter; break;
    case Content::Table: shown = m_table; break;
    }
    if (m_stack->currentWidget() != shown) {
        m_stack->setCurrentWidget(shown);
        // Its height is the page it shows.
        m_stack->updateGeometry();
    }
    // The empty screen takes the rest of the page's height; anything else
    // keeps to the top of the page. A fixed share of the height made the
    // page a few points taller than its view at the first window's size,
    // with a scroll bar for nothing.
    const bool fills = shown == m_empty;
    m_column->setStretchFactor(m_stack, fills ? 1 : 0);
    m_column->setStretch(m_column->count() - 1, fills ? 0 : 1);
    m_titleBlock->setVisible(!m_breadcrumb->isVisibleTo(this));
    updateVisibleArea();
}

void HomeView::refreshHeader()
{
    const HomeViewModel& model = *m_env.model;
    const bool paused = model.allTriggersDisabled();
    m_master->setChecked(!paused);
    QPalette caption = palette();
    QColor text = caption.color(QPalette::WindowText);
    if (paused)
        text.setAlphaF(0.6f);
    caption.setColor(QPalette::WindowText, text);
    m_masterCaption->setPalette(caption);
    if (m_search->text() != model.lists().searchText())
        m_search->setText(model.lists().searchText());
    const bool table = model.lists().viewMode() == LibraryLists::ViewMode::Table;
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    m_cardsButton->setIcon(symbolIcon(QStringLiteral("square.grid.2x2"), table ? secondary : primary));
    m_tableButton->setIcon(symbolIcon(QStringLiteral("list.bullet"), table ? primary : secondary));
    m_searchIcon->setIcon(symbolIcon(QStringLiteral("magnifyingglass"), secondary));
    m_statistics->setText(statisticsText());
    // Colours follow the appearance the screen has now.
    const QPalette& current = palette();
    mute(m_statistics, 0.6, &current);
    m_byTrigger->setIcon(symbolIcon(QStringLiteral("scope"), primary));
    m_byFolder->setIcon(symbolIcon(QStringLiteral("folder"), primary));
    for (QToolButton* button : findChildren<QToolButton*>(QStringLiteral("headerSymbol")))
        button->setIcon(symbolIcon(button->property("symbol").toString(), primary));
    m_byTrigger->setChecked(model.lists().groupingMode() == LibraryLists::GroupingMode::Trigger);
    m_byFolder->setChecked(model.lists().groupingMode() == LibraryLists::GroupingMode::Folder);
    m_sortButton->setVisible(!table);
    refreshSortMenu();
    m_legend->setSelected(model.lists().categoryFilters());

    // The breadcrumb stands for the title while the table shows a folder.
    FlowFolder* open = table && model.openFolderID() ? model.folder(*model.openFolderID()) : nullptr;
    m_breadcrumb->setVisible(open != nullptr);
    m_titleBlock->setVisible(open == nullptr);
    if (open) {
        const QColor color = colorFromHex(open->colorHex());
        QPalette namePalette = m_folderName->palette();
        namePalette.setColor(QPalette::WindowText, color);
        m_folderName->setPalette(namePalette);
        m_folderName->setText(open->name());
        qsizetype inFolder = 0;
        for (const Workflow* flow : model.lists().filteredWorkflows())
            inFolder += flow->folderID() == open->id() ? 1 : 0;
        m_badge->setText(QString::number(inFolder));
        QPalette badge = m_badge->palette();
        QColor fill = color;
        fill.setAlphaF(0.15f);
        badge.setColor(QPalette::Window, fill);
        m_badge->setPalette(badge);
    }
}

void HomeView::refreshSortMenu()
{
    HomeViewModel& model = *m_env.model;
    const QColor primary = palette().color(QPalette::WindowText);
    m_sortButton->setText(sortFieldText(model.lists().sortField()));
    m_sortButton->setIcon(
        symbolIcon(model.lists().sortAscending() ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down"), primary));
    QMenu* menu = m_sortButton->menu();
    menu->clear();
    menu->addSection(QStringLiteral("Sort by"));
    auto* group = new QActionGroup(menu);
    using Field = LibraryLists::SortField;
    for (Field field : {Field::Name, Field::Status, Field::Watching, Field::Nodes, Field::Runs, Field::Updated}) {
        QAction* action = menu->addAction(sortFieldText(field), this, [&model, field] { model.lists().setSortField(field); });
        action->setCheckable(true);
        action->setChecked(model.lists().sortField() == field);
        group->addAction(action);
    }
    menu->addSeparator();
    menu->addAction(symbolIcon(model.lists().sortAscending() ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down"),
                               primary),
                    model.lists().sortAscending() ? QStringLiteral("Ascending") : QStringLiteral("Descending"), this,
                    [&model] { model.lists().setSortAscending(!model.lists().sortAscending()); });
}

void HomeView::updateVisibleArea()
{
    QWidget* viewport = m_scroll->viewport();
    for (QWidget* content : {static_cast<QWidget*>(m_grid), static_cast<QWidget*>(m_table)}) {
        const QPoint origin = content->mapTo(m_scroll->widget(), QPoint(0, 0));
        const QRect area(QPoint(0, m_scroll->verticalScrollBar()->value() - origin.y()), viewport->size());
        if (content == m_grid)
            m_grid->setVisibleArea(area);
        else
            m_table->setVisibleArea(area);
    }
}

void HomeView::noteScrollAnchor(const NearViewList& list)
{
    // A place not yet restored (the page has yet to grow) stays the place;
    // at the top of the page there is none: what comes above shows.
    const int value = m_scroll->verticalScrollBar()->value();
    if (m_scrollAnchor || m_stack->currentWidget() != &list || value <= 0)
        return;
    const int origin = list.mapTo(m_scroll->widget(), QPoint(0, 0)).y();
    for (const auto& [flow, place] : list.flowPlaces()) {
        if (origin + place.bottom() < value)
            continue;
        m_scrollAnchor = ScrollAnchor{flow, origin + place.top() - value};
        return;
    }
}

void HomeView::restoreScrollAnchor()
{
    if (!m_scrollAnchor)
        return;
    const auto* list = qobject_cast<const NearViewList*>(m_stack->currentWidget());
    if (!list) {
        m_scrollAnchor.reset();
        return;
    }
    for (const auto& [flow, place] : list->flowPlaces()) {
        if (flow != m_scrollAnchor->flow)
            continue;
        const int origin = list->mapTo(m_scroll->widget(), QPoint(0, 0)).y();
        m_restoringScroll = true;
        m_scroll->verticalScrollBar()->setValue(origin + place.top() - m_scrollAnchor->offset);
        m_restoringScroll = false;
        return;
    }
    // The flow is no longer listed: the next layout notes a new place.
    m_scrollAnchor.reset();
}

void HomeView::finishTransitions()
{
    if (m_fade)
        m_fade->setCurrentTime(m_fade->duration());
}

void HomeView::openFolder(const std::optional<QUuid>& folderID)
{
    if (m_env.model->openFolderID() == folderID)
        return;
    m_env.model->setOpenFolderID(folderID);
    fade(200);
}

void HomeView::fade(int milliseconds)
{
    finishTransitions();
    auto* effect = new OnScreenOpacityEffect(m_stack);
    m_stack->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(effect);
    animation->setDuration(milliseconds);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [this] { m_stack->setGraphicsEffect(nullptr); });
    m_fade = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void HomeView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        m_background->setDark(paletteIsDark(palette()));
        scheduleRefresh();
    }
    QWidget::changeEvent(event);
}

void HomeView::resizeEvent(QResizeEvent*)
{
    m_background->setGeometry(rect());
    updateVisibleArea();
}

void HomeView::showEvent(QShowEvent*)
{
    m_background->setDark(paletteIsDark(palette()));
    m_env.model->load();
}

QMenu* HomeView::makePageMenu()
{
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("New Folder\u2026"), this, [this] { startNewFolder({}); });
    return menu;
}

void HomeView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makePageMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void HomeView::newFlow()
{
    Workflow* made = m_env.model->createWorkflow();
    m_router.open(made);
}

void HomeView::clearFilters()
{
    HomeViewModel& model = *m_env.model;
    model.lists().setLibraryFilter(LibraryLists::LibraryFilter::All);
    model.lists().setTriggerFilter(std::nullopt);
    model.lists().setSearchText(QString());
}

void HomeView::jackpot(const QString& symbol)
{
    if (symbol == QStringLiteral("\U0001F4A9"))
        m_confettiPalette = pooPalette();
    else
        m_confettiPalette.reset();
    ++m_confettiTrigger;
    emit confettiRequested(m_confettiTrigger);
}

void HomeView::showArmRefusal()
{
    HomeViewModel& model = *m_env.model;
    if (!model.armRefusalMessage() || m_alertOpen)
        return;
    m_alertOpen = true;
    presentAlert(QStringLiteral("Can't Enable Flow"), *model.armRefusalMessage(), [this, &model] {
        m_alertOpen = false;
        model.setArmRefusalMessage(std::nullopt);
    });
}

void HomeView::showError()
{
    HomeViewModel& model = *m_env.model;
    if (!model.errorMessage())
        return;
    presentAlert(QStringLiteral("Library"), *model.errorMessage(),
                 [&model] { model.setErrorMessage(std::nullopt); });
}

void HomeView::receiveImport(const QList<WorkflowSnapshot>& flows)
{
    if (flows.isEmpty())
        return;
    if (flows.size() == 1) {
        // One question at a time: a flow handed over while another waits for
        // its answer (two files opened together) is asked about next.
        m_waitingImports.append(flows.first());
        if (!m_importSheet)
            showNextImportSheet();
        return;
    }
    // Stored together, in one transaction, or not at all.
    m_env.model->import().importWorkflowsInBackground(flows);
}

void HomeView::showNextImportSheet()
{
    if (m_waitingImports.isEmpty())
        return;
    m_pendingImport = m_env.model->makeWorkflow(m_waitingImports.takeFirst());
    m_importSheet = new ImportConfirmationSheet(
        *m_pendingImport,
        [this] {
            if (!m_pendingImport)
                return;
            Workflow* flow = m_pendingImport.get();
            const bool added = m_env.model->addWorkflow(std::move(m_pendingImport));
            answerImportSheet();
            // The flow opens once no other question waits; until then it stays
            // in the library behind the next one.
            if (added && !m_importSheet)
                m_router.open(flow);
        },
        [this] { answerImportSheet(); }, this);
    m_importSheet->open();
}

void HomeView::answerImportSheet()
{
    closeImportSheet();
    showNextImportSheet();
}

void HomeView::closeImportSheet()
{
    if (m_importSheet) {
        m_importSheet->hide();
        m_importSheet->deleteLater();
        m_importSheet.clear();
    }
    m_pendingImport.reset();
}

void HomeView::importDroppedFile(const QString& path)
{
    m_env.model->import().importFile(path, *m_env.reads, this, importQuestions);
}

void HomeView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void HomeView::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data->hasUrls() && !data->hasFormat(FlowTypes::flowDragMimeType) && !data->urls().isEmpty()
        && isFlowFile(data->urls().first()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void HomeView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data->hasUrls() || data->hasFormat(FlowTypes::flowDragMimeType) || data->urls().isEmpty()) {
        event->ignore();
        return;
    }
    // Only the first file is taken.
    const QUrl first = data->urls().first();
    if (!isFlowFile(first)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    importDroppedFile(first.toLocalFile());
}

void HomeView::startNewFolder(const QList<QUuid>& workflowIDs)
{
    m_pendingFolderWorkflowIDs = workflowIDs;
    m_pendingFolderName = QStringLiteral("New Folder");
    m_pendingFolderColor = FlowFolder::defaultColorHex;
    m_renamingFolderID.reset();
    openFolderPopover(false);
}

void HomeView::startRename(const QUuid& folderID)
{
    FlowFolder* folder = m_env.model->folder(folderID);
    if (!folder)
        return;
    m_pendingFolderName = folder->name();
    m_pendingFolderColor = folder->colorHex();
    m_pendingFolderWorkflowIDs.clear();
    m_renamingFolderID = folderID;
    openFolderPopover(true);
}

void HomeView::openFolderPopover(bool rename)
{
    if (m_folderPopover) {
        m_folderPopover->hide();
        m_folderPopover->deleteLater();
    }
    HomeViewModel& model = *m_env.model;
    const auto close = [this] {
        if (!m_folderPopover)
            return;
        m_folderPopover->hide();
        m_folderPopover->deleteLater();
        m_folderPopover.clear();
    };
    const auto confirm = [this, rename, close, &model] {
        if (rename) {
            if (m_renamingFolderID) {
                model.renameFolder(*m_renamingFolderID, m_pendingFolderName);
                model.setFolderColor(*m_renamingFolderID, m_pendingFolderColor);
            }
        } else {
            model.createFolder(m_pendingFolderName, m_pendingFolderColor, m_pendingFolderWorkflowIDs);
        }
        close();
    };
    m_folderPopover = new FolderNamingPopover(
        m_pendingFolderName, m_pendingFolderColor, confirm, close, this,
        rename ? FolderNamingPopover::Purpose::Rename : FolderNamingPopover::Purpose::Create);
    connect(m_folderPopover, &FolderNamingPopover::nameChanged, this,
            [this](const QString& name) { m_pendingFolderName = name; });
    connect(m_folderPopover, &FolderNamingPopover::colorChanged, this,
            [this](const QString& hex) { m_pendingFolderColor = hex; });
    m_folderPopover->openOver(*this);
}
