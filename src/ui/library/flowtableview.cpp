#include "ui/library/flowtableview.h"

#include "catalog/nodetypedefinition.h"
#include "engine/runregistry.h"
#include "model/flowfolder.h"
#include "model/foldercolor.h"
#include "model/uuidtext.h"
#include "model/workflow.h"
#include "platform/reducemotionprovider.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "triggers/triggerdisplay.h"
#include "ui/common/devicepixels.h"
#include "ui/common/iconmap.h"
#include "ui/common/plaintooltip.h"
#include "ui/common/relativedate.h"
#include "ui/common/themecolor.h"
#include "ui/library/flowdragdata.h"
#include "ui/library/flowtableaccessibility.h"
#include "ui/library/libraryactions.h"
#include "ui/runs-model/runsparkline.h"
#include "ui/runs/pipelinedotsview.h"
#include "ui/runs/runsparklineview.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QToolTip>

using LibraryStyle::sized;

namespace {

constexpr int kInset = 20;
constexpr int kTableRowGap = 12;
constexpr int kTablePrefetch = 4 * FlowTableView::kRowHeight;

const char* const kHeaderTitles[] = {"Flow", "Watching", "Pipeline", "Runs", "Nodes", "Updated"};
const std::optional<LibraryLists::SortField> kHeaderFields[] = {
    LibraryLists::SortField::Name, LibraryLists::SortField::Watching, std::nullopt,
    LibraryLists::SortField::Runs, LibraryLists::SortField::Nodes,    LibraryLists::SortField::Updated};

}  // namespace

// The picture of the table before a rearrangement, laid over the new one and
// drawn ever fainter; it takes no clicks.
class FlowTableView::CrossFade final : public QWidget {
public:
    explicit CrossFade(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void begin(const QPixmap& before, const QRect& area)
    {
        m_before = before;
        setGeometry(area);
        setOpacity(1);
        raise();
        show();
    }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        if (opacity <= 0) {
            hide();
            m_before = QPixmap();
        }
        update();
    }
    double opacity() const { return isVisibleTo(parentWidget()) ? m_opacity : 0; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(rect(), m_before);
    }

private:
    QPixmap m_before;
    double m_opacity = 0;
};

FlowTableView::FlowTableView(LibraryEnvironment environment, Actions actions, QWidget* parent)
    : NearViewList(parent), m_env(environment), m_actions(std::move(actions)),
      m_rowWidgets([this](Workflow& flow) { return makeRowWidgets(flow); },
                   [](RowWidgets& widgets) {
                       // Later, not now: a release runs inside a layout
                       // pass, which a deleted widget's last events could
                       // otherwise re-enter.
                       for (QWidget* widget : {static_cast<QWidget*>(widgets.pipeline),
                                               static_cast<QWidget*>(widgets.sparkline)}) {
                           widget->hide();
                           widget->deleteLater();
                       }
                   }),
      m_crossFade(new CrossFade(this)),
      m_crossFadeTween(environment.clock, [this](double opacity) { m_crossFade->setOpacity(opacity); }),
      m_glide(m_env.clock.now)
{
    installFlowTableAccessibility();
    setMouseTracking(true);
    setAcceptDrops(true);
    confirmDelete = [this](const QString& title, const QString& message) { return askToDelete(this, title, message); };
    HomeViewModel& model = *m_env.model;
    relayoutOnChangesOf(model, m_env.clock);
    for (auto signal : {&HomeViewModel::openFolderIDChanged, &HomeViewModel::allTriggersDisabledChanged})
        connect(&model, signal, this, &FlowTableView::scheduleRelayout);
    for (auto signal : {&HomeViewModel::recentRunStatusesChanged, &HomeViewModel::watchingChanged})
        connect(&model, signal, this, &FlowTableView::scheduleRunRelayout);
    scheduleRelayout();
}

FlowTableView::~FlowTableView()
{
    m_env.clock.scheduler->cancel(m_glideFrame);
}

QString FlowTableView::glideKey(const Card& card)
{
    if (card.running)
        return QStringLiteral("running");
    return card.sectionKey.isEmpty() ? QStringLiteral("open") : card.sectionKey;
}

int FlowTableView::glideOffset(const Card& card) const
{
    return m_glide.at(glideKey(card), card.rect).top() - card.rect.top();
}

int FlowTableView::glideOffsetAt(const QRect& piece) const
{
    if (!m_glide.isGliding())
        return 0;
    for (const Card& card : m_cards)
        if (card.rect.contains(piece.center()))
            return glideOffset(card);
    return 0;
}

std::optional<QRect> FlowTableView::shownRowPlace(const QUuid& flow) const
{
    for (const Item& item : m_items)
        if (item.kind == ItemKind::Row && item.flow && item.flow->id() == flow)
            return item.rect.translated(0, glideOffsetAt(item.rect));
    return std::nullopt;
}

std::array<double, 6> FlowTableView::columnWidths() const
{
    std::array<double, 6> widths{};
    double fixed = 0;
    for (size_t i = 0; i < kFractions.size(); ++i) {
        widths[i + 1] = m_tableWidth * kFractions[i];
        fixed += widths[i + 1];
    }
    widths[0] = std::max(0.0, m_tableWidth - 2 * kInset - fixed);
    return widths;
}

QRect FlowTableView::headerCellRect(int column) const
{
    const auto widths = columnWidths();
    double x = kInset;
    for (int i = 0; i < column; ++i)
        x += widths[size_t(i)];
    return QRect(int(x), 0, int(widths[size_t(column)]), kHeaderBarHeight);
}

void FlowTableView::layOut()
{
    HomeViewModel& model = *m_env.model;
    const LibraryLists::TableSections sections = model.lists().tableSections();
    const int width = this->width() > 0 ? this->width() : int(m_tableWidth);
    const QColor secondary = withOpacity(palette().color(QPalette::WindowText), 0.6);
    // What runs changed moves sections the user sees (never one under the
    // pointer: the list lays those out only once the hold lets go).
    QHash<QString, QRect> standing;
    if (laysOutRunChanges() && isVisible() && !m_env.motion->reduceMotion())
        for (const Card& card : std::as_const(m_cards))
            standing.insert(glideKey(card), card.rect.translated(0, glideOffset(card)));
    m_glide.begin(std::move(standing));
    m_items.clear();
    m_cards.clear();
    int y = kHeaderBarHeight + 12;

    const auto addCard = [&](Card card, const std::optional<Item>& header, const QList<Workflow*>& flows,
                             const QString& rowPrefix, const QColor& tint, bool emptyLine) {
        const int top = y;
        if (header) {
            Item item = *header;
            item.rect = QRect(0, y, width, header->kind == ItemKind::RunningHeader ? kSectionHeaderHeight
                                                                                   : kSectionHeaderHeight);
            m_items.append(item);
            y += kSectionHeaderHeight;
        }
        const bool collapsed = !card.sectionKey.isEmpty() && m_collapsed.contains(card.sectionKey);
        if (!collapsed) {
            for (Workflow* flow : flows) {
                Item row{ItemKind::Row, QRect(0, y, width, kRowHeight), rowPrefix + uuidText(flow->id()), {}, {},
                         {}, 0, std::nullopt, flow, tint};
                m_items.append(row);
                y += kRowHeight;
            }
            if (flows.isEmpty() && emptyLine) {
                m_items.append(Item{ItemKind::EmptyLine, QRect(0, y, width, 48), {}, {}, {}, {}, 0, std::nullopt,
                                    nullptr, {}});
                y += 48;
            }
        }
        card.rect = QRect(0, top, width, y - top);
        m_cards.append(card);
        y += kTableRowGap;
    };

    const std::optional<QUuid> openID = model.openFolderID();
    FlowFolder* open = openID ? model.folder(*openID) : nullptr;
    if (open) {
        QList<Workflow*> flows;
        for (Workflow* flow : sections.all)
            if (flow->folderID() == open->id())
                flows.append(flow);
        addCard(Card{}, std::nullopt, flows, QStringLiteral("open-"), QColor(), false);
    } else {
        if (!sections.running.isEmpty()) {
            Card card;
            card.running = true;
            card.accent = LibraryStyle::blue();
            Item header{ItemKind::RunningHeader, {}, {}, QStringLiteral("Running now"), QStringLiteral("play.circle"),
                        LibraryStyle::blue(), int(sections.running.size()), std::nullopt, nullptr, {}};
            addCard(card, header, sections.running, QStringLiteral("running-"), LibraryStyle::blue(), false);
        }
        if (!sections.favorites.isEmpty()) {
            Card card;
            card.sectionKey = QStringLiteral("favorites");
            Item header{ItemKind::SectionHeader, {}, card.sectionKey, QStringLiteral("Favorites"),
                        QStringLiteral("star.fill"), LibraryStyle::yellow(), int(sections.favorites.size()),
                        std::nullopt, nullptr, {}};
            addCard(card, header, sections.favorites, QStringLiteral("fav-"), QColor(), false);
        }
        if (model.lists().groupingMode() == LibraryLists::GroupingMode::Folder) {
            const bool filtered = model.lists().hasActiveFilters();
            for (FlowFolder* folder : model.folders()) {
                const QList<Workflow*> flows = sections.byFolder.value(folder->id());
                if (flows.isEmpty() && filtered)
                    continue;
                Card card;
                card.sectionKey = uuidText(folder->id());
                card.droppable = true;
                card.dropFolder = folder->id();
                card.accent = colorFromHex(folder->colorHex());
                Item header{ItemKind::SectionHeader, {}, card.sectionKey, folder->name(),
                            QStringLiteral("folder.fill"), card.accent, int(flows.size()), folder->id(), nullptr, {}};
                addCard(card, header, flows, QStringLiteral("f-") + uuidText(folder->id()) + QLatin1Char('-'),
                        QColor(), true);
            }
            if (!sections.ungrouped.isEmpty()) {
                Card card;
                card.sectionKey = QStringLiteral("ungrouped");
                card.droppable = true;
                card.accent = secondary;
                std::optional<Item> header;
                if (!model.folders().isEmpty() || !sections.favorites.isEmpty())
                    header = Item{ItemKind::SectionHeader, {}, card.sectionKey, QStringLiteral("Ungrouped"),
                                  QStringLiteral("tray"), secondary, int(sections.ungrouped.size()), std::nullopt,
                                  nullptr, {}};
                addCard(card, header, sections.ungrouped, QStringLiteral("ung-"), QColor(), false);
            }
        } else {
            for (const QString& key : TriggerDisplay::allGroupKeys()) {
                const QList<Workflow*> flows = sections.byTrigger.value(key);
                if (flows.isEmpty())
                    continue;
                Card card;
                card.sectionKey = QStringLiteral("t-") + key;
                const auto hex = TriggerDisplay::groupColorForKey(key);
                card.accent = hex ? colorFromHex(*hex) : secondary;
                Item header{ItemKind::SectionHeader, {}, card.sectionKey, TriggerDisplay::groupTitleForKey(key),
                            TriggerDisplay::groupSymbolForKey(key), card.accent, int(flows.size()), std::nullopt,
                            nullptr, {}};
                addCard(card, header, flows, QStringLiteral("t-") + key + QLatin1Char('-'), QColor(), false);
            }
        }
    }
    QHash<QString, QRect> places;
    for (const Card& card : std::as_const(m_cards))
        places.insert(glideKey(card), card.rect);
    m_glide.aimAt(places);
    const int height = y;
    if (minimumHeight() != height)
        setFixedHeight(height);
    placeWidgets();
    repaintChangedPieces();
    if (m_glide.isGliding())
        update();
}

void FlowTableView::repaintChangedPieces()
{
    QHash<QString, QRect> painted = paintedPieces();
    QRegion changed;
    for (auto it = painted.cbegin(); it != painted.cend(); ++it)
        if (!m_painted.contains(it.key()))
            changed += it.value();
    for (auto it = m_painted.cbegin(); it != m_painted.cend(); ++it)
        if (!painted.contains(it.key()))
            changed += it.value();
    m_painted = std::move(painted);
    if (!changed.isEmpty())
        update(changed);
}

void FlowTableView::refreshInPlace()
{
    // The rows stay where they are; a status, a figure or a sparkline that
    // changed is drawn again in its place.
    placeWidgets();
    repaintChangedPieces();
}

QList<std::pair<QUuid, QRect>> FlowTableView::flowPlaces() const
{
    QList<std::pair<QUuid, QRect>> places;
    for (const Item& item : m_items)
        if (item.kind == ItemKind::Row && item.flow)
            places.append({item.flow->id(), item.rect});
    return places;
}

QHash<QString, QRect> FlowTableView::paintedPieces() const
{
    const HomeViewModel& model = *m_env.model;
    const auto place = [](const QRect& r) {
        return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    const QRect near = nearArea(kTablePrefetch);
    QHash<QString, QRect> pieces;
    const QRect bar(0, 0, width(), kHeaderBarHeight);
    pieces.insert(QStringList{QStringLiteral("bar"), place(bar), QString::number(int(model.lists().sortField())),
                              QString::number(model.lists().sortAscending())}
                      .join(QChar(0)),
                  bar);
    for (const Card& card : m_cards)
        pieces.insert(QStringList{QStringLiteral("card"), place(card.rect), QString::number(card.running),
                                  card.accent.name(QColor::HexArgb)}
                          .join(QChar(0)),
                      card.rect);
    for (const Item& item : m_items) {
        QStringList shown{QString::number(int(item.kind)), place(item.rect), item.key};
        switch (item.kind) {
        case ItemKind::RunningHeader:
        case ItemKind::SectionHeader:
            shown << item.title << item.icon << item.accent.name(QColor::HexArgb) << QString::number(item.count)
                  << (item.folderID ? item.folderID->toString() : QString())
                  << QString::number(m_collapsed.contains(item.key));
            break;
        case ItemKind::Row:
            // A row far from the visible area is painted afresh when it is
            // scrolled to: only its place counts.
            if (const Workflow* flow = item.flow; flow && item.rect.intersects(near)) {
                const TriggerDisplay trigger(*flow, flow->types());
                shown << item.tint.name(QColor::HexArgb) << statusText(*flow) << flow->name()
                      << QString::number(flow->usesAI()) << QString::number(flow->isFavorite()) << trigger.label
                      << trigger.icon
                      << QString::number(RunSparkline(model.recentRunStatuses().value(flow->id()), 10).bars.size())
                      << runsText(*flow) << failuresText(*flow) << QString::number(flow->nodes().size())
                      << updatedText(*flow);
            }
            break;
        case ItemKind::EmptyLine: break;
        }
        pieces.insert(shown.join(QChar(0)), item.rect);
    }
    return pieces;
}

FlowTableView::RowWidgets FlowTableView::makeRowWidgets(Workflow& flow)
{
    RowWidgets widgets;
    widgets.pipeline = new PipelineDotsView(flow, PipelineDots::Size::Table, m_env.model->runRegistry(), flow.types(),
                                            *m_env.motion, m_env.clock, this);
    widgets.pipeline->setAttribute(Qt::WA_TransparentForMouseEvents);
    widgets.sparkline = new RunSparklineView({}, this);
    widgets.sparkline->setAttribute(Qt::WA_TransparentForMouseEvents);
    return widgets;
}

void FlowTableView::placeWidgets()
{
    const QRect near = nearArea(kTablePrefetch);
    const auto widths = columnWidths();
    const int pipelineX = int(kInset + widths[0] + widths[1]);
    const int runsX = int(pipelineX + widths[2]);
    HomeViewModel& model = *m_env.model;
    for (const Item& item : std::as_const(m_items)) {
        if (item.kind != ItemKind::Row || !item.flow || !item.rect.intersects(near))
            continue;
        const RowWidgets widgets = m_rowWidgets.keep(item.key, *item.flow);
        widgets.pipeline->setRunning(model.status(*item.flow) == FlowStatus::Running);
        const int middle = item.rect.center().y() + glideOffsetAt(item.rect);
        const QSize dots = widgets.pipeline->sizeHint();
        widgets.pipeline->setGeometry(pipelineX, middle - dots.height() / 2,
                                      std::min(dots.width(), int(widths[2]) - 4), dots.height());
        widgets.pipeline->show();
        const RunSparkline sparkline(model.recentRunStatuses().value(item.flow->id()), 10);
        widgets.sparkline->setSparkline(sparkline);
        const QSize bars = widgets.sparkline->sizeHint();
        widgets.sparkline->setGeometry(runsX, middle - bars.height() / 2, bars.width(), bars.height());
        widgets.sparkline->setVisible(!sparkline.bars.isEmpty());
    }
    m_rowWidgets.sweep();
    if (m_glide.isGliding())
        m_env.clock.scheduler->scheduleFrame(m_glideFrame, TimeoutScheduling::kBeatSeconds, [this] {
            update();
            placeWidgets();
        });
    // Widgets made since stack above it: the old picture stays on top.
    if (isCrossFading())
        m_crossFade->raise();
}

void FlowTableView::resizeEvent(QResizeEvent* event)
{
    if (event->size().width() > 0 && event->size().width() != int(m_tableWidth)) {
        m_tableWidth = event->size().width();
        scheduleRelayout();
    }
}

QString FlowTableView::sortItemText(LibraryLists::SortField field, bool ascending)
{
    if (field != LibraryLists::SortField::Status)
        return QStringLiteral("Sort by Status");
    return ascending ? QStringLiteral("Status \u2014 Ascending") : QStringLiteral("Status \u2014 Descending");
}

void FlowTableView::beginCrossFade()
{
    const QRect area = visibleArea().value_or(rect()).intersected(rect());
    if (!isVisible() || area.isEmpty())
        return;
    // The picture is of the table alone, not of a fade still running.
    m_crossFadeTween.stop();
    m_crossFade->setOpacity(0);
    m_crossFade->begin(grab(area), area);
    m_crossFadeTween.start(1.0, 0.0, kRearrangeSeconds, QEasingCurve::InOutQuad);
}

bool FlowTableView::isCrossFading() const
{
    return m_crossFade->isVisibleTo(this);
}

double FlowTableView::crossFadeOpacity() const
{
    return m_crossFade->opacity();
}

void FlowTableView::clickHeader(int column)
{
    const std::optional<LibraryLists::SortField> field = kHeaderFields[column];
    if (!field)
        return;
    beginCrossFade();
    HomeViewModel& model = *m_env.model;
    if (model.lists().sortField() != *field) {
        model.lists().setSortField(*field);
        model.lists().setSortAscending(*field == LibraryLists::SortField::Name ||
                               *field == LibraryLists::SortField::Watching);
    } else {
        model.lists().setSortAscending(!model.lists().sortAscending());
    }
}

void FlowTableView::toggleSection(const QString& key)
{
    beginCrossFade();
    if (!m_collapsed.remove(key))
        m_collapsed.insert(key);
    scheduleRelayout();
}

QMenu* FlowTableView::makeHeaderMenu()
{
    auto* menu = new QMenu(this);
    HomeViewModel& model = *m_env.model;
    QAction* item = menu->addAction(sortItemText(model.lists().sortField(), model.lists().sortAscending()), this, [this, &model] {
        beginCrossFade();
        if (model.lists().sortField() != LibraryLists::SortField::Status) {
            model.lists().setSortField(LibraryLists::SortField::Status);
            model.lists().setSortAscending(true);
        } else {
            model.lists().setSortAscending(!model.lists().sortAscending());
        }
    });
    if (model.lists().sortField() == LibraryLists::SortField::Status)
        item->setIcon(symbolIcon(QStringLiteral("checkmark"), palette().color(QPalette::WindowText)));
    return menu;
}

QMenu* FlowTableView::makeFolderMenu(const std::optional<QUuid>& folderID)
{
    auto* menu = new QMenu(this);
    if (!folderID)
        return menu;
    HomeViewModel& model = *m_env.model;
    const QUuid id = *folderID;
    menu->addAction(QStringLiteral("Open Folder"), this, [&model, id] { model.setOpenFolderID(id); });
    if (!model.folder(id))
        return menu;
    menu->addSeparator();
    appendFolderActions(*menu, model, id, [this, &model, id] {
        if (FlowFolder* found = model.folder(id); found && m_actions.onRenameFolder)
            m_actions.onRenameFolder(*found);
    });
    return menu;
}

QMenu* FlowTableView::makeRowMenu(Workflow& flow)
{
    auto* menu = new QMenu(this);
    const QUuid id = flow.id();
    if (m_actions.onCreateFolder) {
        menu->addAction(QStringLiteral("New Folder with This Flow\u2026"), this, [this, id] {
            if (m_actions.onCreateFolder)
                m_actions.onCreateFolder({id});
        });
        menu->addSeparator();
    }
    appendFlowActions(*menu, flow, m_env,
                      {[this, id] {
                           if (m_actions.onToggleFavorite)
                               m_actions.onToggleFavorite(id);
                       },
                       [this, id] {
                           if (m_actions.onToggle)
                               m_actions.onToggle(id);
                       },
                       [this, id] {
                           if (m_actions.onDelete)
                               m_actions.onDelete(id);
                       },
                       [this](const QString& title, const QString& message) { return confirmDelete(title, message); }});
    return menu;
}

QString FlowTableView::runsText(const Workflow& flow) const
{
    return flowRunsText(*m_env.model, flow.id());
}

QString FlowTableView::failuresText(const Workflow& flow) const
{
    return flowFailuresText(*m_env.model, flow.id());
}

QString FlowTableView::updatedText(const Workflow& flow) const
{
    return relativeDateText(flow.updatedAt(), m_env.model->wallClock().now(), RelativeDateStyle::Abbreviated);
}

const FlowTableView::Item* FlowTableView::itemAt(const QPoint& position) const
{
    for (const Item& item : m_items)
        if (item.rect.contains(position))
            return &item;
    return nullptr;
}

const FlowTableView::Card* FlowTableView::dropCardAt(const QPoint& position) const
{
    for (const Card& card : m_cards)
        if (card.droppable && card.rect.contains(position))
            return &card;
    return nullptr;
}

QRect FlowTableView::openButtonRect(const Item& header) const
{
    // As wide as its word needs in the font it is drawn in, with a few
    // points to spare: at some screen scales the word is drawn a little
    // wider than its advance.
    const int word = QFontMetrics(sized(font(), 11, QFont::Medium)).horizontalAdvance(QStringLiteral("Open"));
    const int width = std::max(56, 8 + word + 4 + 20);
    return QRect(header.rect.right() - kInset - width, header.rect.top() + 14, width, 24);
}

QRect FlowTableView::statusDotRect(const Item& row) const
{
    // The 7 px dot, with a little room around it for the pointer.
    return QRect(kInset - 3, row.rect.center().y() - 7, 13, 13);
}

QString FlowTableView::statusText(const Workflow& flow) const
{
    return flowStatusText(*m_env.model, flow);
}

QString FlowTableView::toolTipAt(const QPoint& position) const
{
    const Item* item = itemAt(position);
    if (!item)
        return {};
    if (item->kind == ItemKind::Row && item->flow && statusDotRect(*item).contains(position))
        return statusText(*item->flow);
    if (item->kind == ItemKind::SectionHeader && item->folderID && openButtonRect(*item).contains(position))
        return openButtonText(*item);
    return {};
}

bool FlowTableView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), plainToolTip(text), this);
        }
        return true;
    }
    return NearViewList::event(event);
}

QRect FlowTableView::starRect(const Item& row) const
{
    const int nameX = kInset + 7 + 10;
    const QFont name = sized(font(), 13, QFont::Medium);
    const int available = int(columnWidths()[0]) - 7 - 10 - 8 - 40;
    int x = nameX + std::min(available, QFontMetrics(name).horizontalAdvance(row.flow ? row.flow->name() : QString()));
    x += 10;
    if (row.flow && row.flow->usesAI())
        x += 10 + 10;
    return QRect(x, row.rect.center().y() - 6, 12, 12);
}

void FlowTableView::setHovered(const std::optional<QString>& key)
{
    if (m_hovered == key)
        return;
    m_hovered = key;
    update();
}

void FlowTableView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    if (m_pressedRow && (event->buttons() & Qt::LeftButton)
        && (position - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        const QString key = *m_pressedRow;
        m_pressedRow.reset();
        for (const Item& item : std::as_const(m_items))
            if (item.kind == ItemKind::Row && item.key == key && item.flow) {
                FlowDrag::start(*m_env.model, item.flow->snapshot(), this, item.rect);
                break;
            }
        return;
    }
    const Item* item = itemAt(position);
    setHovered(item && item->kind == ItemKind::Row ? std::optional<QString>(item->key) : std::nullopt);
}

void FlowTableView::enterEvent(QEnterEvent* event)
{
    // A pointer coming over the rows finds them at their places.
    if (m_glide.isGliding()) {
        m_glide.finish();
        m_env.clock.scheduler->cancel(m_glideFrame);
        update();
        placeWidgets();
    }
    NearViewList::enterEvent(event);
}

void FlowTableView::leaveEvent(QEvent* event)
{
    // Whichever row it names: leaving the table leaves every row.
    setHovered(std::nullopt);
    NearViewList::leaveEvent(event);
}

void FlowTableView::mousePressEvent(QMouseEvent* event)
{
    m_pressPosition = event->position().toPoint();
    m_pressedRow.reset();
    if (event->button() != Qt::LeftButton)
        return;
    if (const Item* item = itemAt(m_pressPosition); item && item->kind == ItemKind::Row)
        m_pressedRow = item->key;
}

void FlowTableView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint position = event->position().toPoint();
    const bool wasPressedRow = m_pressedRow.has_value();
    m_pressedRow.reset();
    if (position.y() < kHeaderBarHeight) {
        for (int column = 0; column < 6; ++column)
            if (headerCellRect(column).contains(position))
                clickHeader(column);
        return;
    }
    const Item* item = itemAt(position);
    if (!item)
        return;
    if (item->kind == ItemKind::SectionHeader) {
        if (item->folderID && openButtonRect(*item).contains(position)) {
            if (m_actions.onOpenFolder)
                m_actions.onOpenFolder(*item->folderID);
            else
                m_env.model->setOpenFolderID(item->folderID);
        }
        else
            toggleSection(item->key);
        return;
    }
    if (item->kind != ItemKind::Row || !item->flow || !wasPressedRow)
        return;
    const bool starShown = m_hovered == item->key || item->flow->isFavorite();
    if (starShown && starRect(*item).adjusted(-4, -4, 4, 4).contains(position)) {
        if (m_actions.onToggleFavorite)
            m_actions.onToggleFavorite(item->flow->id());
        return;
    }
    if (m_actions.onOpen)
        m_actions.onOpen(*item->flow);
}

void FlowTableView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = nullptr;
    const QPoint position = event->pos();
    if (position.y() < kHeaderBarHeight) {
        if (headerCellRect(0).contains(position))
            menu = makeHeaderMenu();
    } else if (const Item* item = itemAt(position)) {
        if (item->kind == ItemKind::SectionHeader && item->folderID)
            menu = makeFolderMenu(item->folderID);
        else if (item->kind == ItemKind::Row && item->flow)
            menu = makeRowMenu(*item->flow);
    }
    if (!menu) {
        // Elsewhere the page's own menu answers.
        event->ignore();
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void FlowTableView::dragEnterEvent(QDragEnterEvent* event)
{
    // Taken wherever a library flow enters (its own row takes no drop): a
    // refused enter would leave the table without the rest of the drag.
    const bool ours = FlowDrag::acceptedFlow(*m_env.model, event->mimeData(), event->source()).has_value();
    dragMoveEvent(event);
    if (ours && !event->isAccepted()) {
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
}

void FlowTableView::dragMoveEvent(QDragMoveEvent* event)
{
    const auto dragged = FlowDrag::acceptedFlow(*m_env.model, event->mimeData(), event->source());
    const Card* card = dragged ? dropCardAt(event->position().toPoint()) : nullptr;
    const std::optional<QString> key = card ? std::optional<QString>(card->sectionKey) : std::nullopt;
    if (m_dropKey != key) {
        m_dropKey = key;
        update();
    }
    if (card)
        event->acceptProposedAction();
    else
        event->ignore();
}

void FlowTableView::dragLeaveEvent(QDragLeaveEvent*)
{
    if (m_dropKey) {
        m_dropKey.reset();
        update();
    }
}

void FlowTableView::dropEvent(QDropEvent* event)
{
    HomeViewModel& model = *m_env.model;
    const auto dragged = FlowDrag::acceptedFlow(model, event->mimeData(), event->source());
    const Card* card = dragged ? dropCardAt(event->position().toPoint()) : nullptr;
    m_dropKey.reset();
    update();
    if (!card) {
        event->ignore();
        return;
    }
    const std::optional<QUuid> folder = card->dropFolder;
    model.setDraggingWorkflowID(std::nullopt);
    model.moveWorkflow(*dragged, folder);
    event->acceptProposedAction();
}

void FlowTableView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintHeaderBar(painter);
    for (const Card& card : std::as_const(m_cards)) {
        // A card and what it holds stand where the glide has them; at rest,
        // at their places.
        const int offset = glideOffset(card);
        if (!card.rect.translated(0, offset).intersects(event->rect()))
            continue;
        painter.save();
        painter.translate(0, offset);
        paintCard(painter, card);
        const QRect area = event->rect().translated(0, -offset);
        for (const Item& item : std::as_const(m_items))
            if (card.rect.contains(item.rect.center()) && item.rect.intersects(area))
                paintItem(painter, item);
        painter.restore();
    }
    for (const Card& card : std::as_const(m_cards)) {
        if (card.droppable && m_dropKey == card.sectionKey) {
            painter.setBrush(Qt::NoBrush);
            const double mark = DevicePixels::penWidth(painter, 2);
            painter.setPen(QPen(withOpacity(card.accent, 0.6), mark));
            painter.drawRoundedRect(DevicePixels::strokeInside(painter, QRectF(card.rect), mark), 12, 12);
        }
    }
}

void FlowTableView::paintCard(QPainter& painter, const Card& card)
{
    const QPalette& pal = palette();
    const bool dark = paletteIsDark(pal);
    // Hairlines on whole device pixels at every screen scale.
    const double line = DevicePixels::penWidth(painter, 1);
    const QRectF frame = DevicePixels::strokeInside(painter, QRectF(card.rect), line);
    QColor material = ThemeColor::value(ThemeColor::Role::CardBackground, dark);
    material.setAlphaF(float(material.alphaF() * 0.45));
    painter.setPen(QPen(ThemeColor::border(pal), line));
    painter.setBrush(material);
    painter.drawRoundedRect(frame, 12, 12);
    if (card.running) {
        // The bar's ends lie within the card's rounded corners: it keeps
        // inside their curve.
        painter.save();
        QPainterPath outline;
        outline.addRoundedRect(DevicePixels::snapped(painter, QRectF(card.rect)), 12, 12);
        painter.setClipPath(outline, Qt::IntersectClip);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(LibraryStyle::blue(), 0.55));
        painter.drawRoundedRect(QRectF(card.rect.left(), card.rect.top() + 8, 3, card.rect.height() - 16), 1.5,
                                1.5);
        painter.restore();
    }
}

void FlowTableView::paintItem(QPainter& painter, const Item& item)
{
    const QPalette& pal = palette();
    switch (item.kind) {
    case ItemKind::RunningHeader:
    case ItemKind::SectionHeader: paintSectionHeader(painter, item); break;
    case ItemKind::Row: paintRow(painter, item); break;
    case ItemKind::EmptyLine:
        painter.setFont(sized(font(), 12));
        painter.setPen(withOpacity(pal.color(QPalette::WindowText), 0.35));
        painter.drawText(item.rect, Qt::AlignCenter, QStringLiteral("Drag flows here"));
        break;
    }
}

void FlowTableView::paintHeaderBar(QPainter& painter)
{
    const QColor primary = palette().color(QPalette::WindowText);
    painter.fillRect(QRect(0, 0, width(), kHeaderBarHeight), withOpacity(primary, 0.03));
    QFont title = sized(font(), 10, QFont::DemiBold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    painter.setFont(title);
    const HomeViewModel& model = *m_env.model;
    for (int column = 0; column < 6; ++column) {
        const QRect cell = headerCellRect(column);
        const bool trailing = column >= 4;
        const QString text = QString::fromLatin1(kHeaderTitles[column]).toUpper();
        const int textWidth = painter.fontMetrics().horizontalAdvance(text);
        const bool sorted = kHeaderFields[column] && model.lists().sortField() == *kHeaderFields[column];
        const int total = textWidth + (sorted ? 4 + 9 : 0);
        const int x = trailing ? cell.right() - total : cell.left();
        painter.setPen(withOpacity(primary, 0.6));
        painter.drawText(QRect(x, cell.top(), textWidth + 2, cell.height()), Qt::AlignVCenter, text);
        if (sorted)
            painter.drawPixmap(QRect(x + textWidth + 4, cell.center().y() - 4, 9, 9),
                               symbolPixmap(model.lists().sortAscending() ? QStringLiteral("chevron.up")
                                                                  : QStringLiteral("chevron.down"),
                                            withOpacity(primary, 0.6), 9, devicePixelRatioF()));
    }
}

void FlowTableView::clipToCard(QPainter& painter, const QRect& area) const
{
    for (const Card& card : std::as_const(m_cards)) {
        if (!card.rect.contains(area.center()))
            continue;
        // Inside the card's border line.
        const double line = DevicePixels::penWidth(painter, 1);
        const QRectF inside = DevicePixels::snapped(painter, QRectF(card.rect)).adjusted(line, line, -line, -line);
        QPainterPath shape;
        shape.addRoundedRect(inside, 12 - line, 12 - line);
        painter.setClipPath(shape, Qt::IntersectClip);
        return;
    }
}

void FlowTableView::paintSectionHeader(QPainter& painter, const Item& header)
{
    const QColor primary = palette().color(QPalette::WindowText);
    const QRect r = header.rect;
    const bool running = header.kind == ItemKind::RunningHeader;
    // Rounded where the card is, and square where the rows go on below it:
    // rounding the header's own bottom corners left a wedge of the card's
    // lighter ground at each of them.
    painter.save();
    clipToCard(painter, r);
    painter.fillRect(r, running ? withOpacity(LibraryStyle::blue(), 0.05) : withOpacity(primary, 0.03));
    painter.restore();
    int x = r.left() + kInset;
    if (!running) {
        const bool collapsed = m_collapsed.contains(header.key);
        painter.drawPixmap(QRect(x + 1, r.center().y() - 6, 12, 12),
                           symbolPixmap(collapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"),
                                        withOpacity(primary, 0.35), 12, devicePixelRatioF()));
        x += 14 + 10;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(header.accent, 0.12));
    painter.drawEllipse(QRect(x, r.center().y() - 14, 28, 28));
    painter.drawPixmap(QRect(x + 7, r.center().y() - 7, 14, 14),
                       symbolPixmap(header.icon, header.accent, 14, devicePixelRatioF()));
    x += 28 + 10;
    painter.setFont(sized(font(), 14, QFont::Bold));
    painter.setPen(primary);
    const int titleWidth = painter.fontMetrics().horizontalAdvance(header.title);
    painter.drawText(QRect(x, r.top(), titleWidth + 1, r.height()), Qt::AlignVCenter | Qt::TextSingleLine,
                     header.title);
    x += titleWidth + 10;
    const QString count = QString::number(header.count);
    painter.setFont(sized(font(), 11, QFont::DemiBold));
    const QRect pill(x, r.center().y() - 9, painter.fontMetrics().horizontalAdvance(count) + 16, 18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(header.accent, 0.12));
    painter.drawRoundedRect(pill, 9, 9);
    painter.setPen(header.accent);
    painter.drawText(pill, Qt::AlignCenter, count);
    if (header.folderID) {
        const QRect open = openButtonRect(header);
        painter.setFont(sized(font(), 11, QFont::Medium));
        painter.setPen(withOpacity(primary, 0.6));
        painter.drawText(open.adjusted(8, 0, -20, 0), Qt::AlignVCenter | Qt::AlignRight | Qt::TextDontClip,
                         QStringLiteral("Open"));
        painter.drawPixmap(QRect(open.right() - 17, open.center().y() - 4, 9, 9),
                           symbolPixmap(QStringLiteral("chevron.right"), withOpacity(primary, 0.6), 9,
                                        devicePixelRatioF()));
    }
}

void FlowTableView::paintRow(QPainter& painter, const Item& row)
{
    if (!row.flow)
        return;
    const Workflow& flow = *row.flow;
    const QPalette& pal = palette();
    const QColor primary = pal.color(QPalette::WindowText);
    const QColor secondary = withOpacity(primary, 0.6);
    const bool hovered = m_hovered == row.key;
    const QRect r = row.rect;
    // A tint stays inside its card's rounded corners (the last row's
    // square ones stuck out past them), and the line under the row covers
    // whole device pixels.
    painter.save();
    clipToCard(painter, r);
    if (row.tint.isValid())
        painter.fillRect(r, withOpacity(row.tint, hovered ? 0.09 : 0.05));
    else if (hovered)
        painter.fillRect(r, withOpacity(primary, 0.04));
    painter.restore();
    painter.fillRect(DevicePixels::horizontalRule(painter, QRectF(r.left() + 8, r.bottom(), r.width() - 16, 1)),
                     ThemeColor::hairline(pal));

    const auto widths = columnWidths();
    const FlowStatus status = m_env.model->status(flow);
    int x = kInset;
    const int cy = r.center().y();
    // Flow: status dot, name, AI mark, star.
    painter.setPen(Qt::NoPen);
    painter.setBrush(LibraryStyle::dotColor(status, m_env.model->listenerProblem(flow).has_value()));
    painter.drawEllipse(QRectF(x, cy - 3.5, 7, 7));
    const QFont name = sized(font(), 13, QFont::Medium);
    painter.setFont(name);
    painter.setPen(primary);
    const int available = int(widths[0]) - 7 - 10 - 8 - 40;
    const QString elided = QFontMetrics(name).elidedText(flow.name(), Qt::ElideRight, std::max(0, available));
    painter.drawText(QRect(x + 17, r.top(), std::max(0, available), r.height()), Qt::AlignVCenter | Qt::TextSingleLine,
                     elided);
    int markX = x + 17 + QFontMetrics(name).horizontalAdvance(elided) + 10;
    if (flow.usesAI()) {
        painter.drawPixmap(QRect(markX, cy - 5, 10, 10),
                           symbolPixmap(QStringLiteral("sparkles"), nodeCategoryColor(NodeCategory::Ai), 10,
                                        devicePixelRatioF()));
        markX += 20;
    }
    if (hovered || flow.isFavorite())
        painter.drawPixmap(QRect(markX, cy - 6, 12, 12),
                           symbolPixmap(flow.isFavorite() ? QStringLiteral("star.fill") : QStringLiteral("star"),
                                        flow.isFavorite() ? LibraryStyle::yellow() : secondary, 12,
                                        devicePixelRatioF()));
    x += int(widths[0]);

    // Watching: the trigger chip.
    const TriggerDisplay trigger(flow, flow.types());
    const QFont chipFont = sized(font(), 11);
    painter.setFont(chipFont);
    const int chipMax = int(widths[1]) - 8;
    const int labelMax = std::max(0, chipMax - 16 - 9 - 5);
    const QString label = QFontMetrics(chipFont).elidedText(trigger.label, Qt::ElideMiddle, labelMax);
    const int chipWidth = std::min(chipMax, 8 + 9 + 5 + QFontMetrics(chipFont).horizontalAdvance(label) + 8);
    const QRect chip(x, cy - 10, chipWidth, 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(primary, 0.06));
    painter.drawRoundedRect(chip, 6, 6);
    painter.drawPixmap(QRect(chip.left() + 8, cy - 4, 9, 9), symbolPixmap(trigger.icon, secondary, 9, devicePixelRatioF()));
    painter.setPen(secondary);
    painter.drawText(chip.adjusted(22, 0, -4, 0), Qt::AlignVCenter | Qt::TextSingleLine, label);
    x += int(widths[1]) + int(widths[2]);

    // Runs: the sparkline widget, then the counts.
    const RunSparkline sparkline(m_env.model->recentRunStatuses().value(flow.id()), 10);
    int runsX = x + (sparkline.bars.isEmpty() ? 0 : RunSparklineView(sparkline).sizeHint().width() + 8);
    QFont digits = sized(font(), 11);

    painter.setFont(digits);
    painter.setPen(secondary);
    const QString failures = failuresText(flow);
    if (failures.isEmpty()) {
        painter.drawText(QRect(runsX, r.top(), int(widths[3]), r.height()), Qt::AlignVCenter, runsText(flow));
    } else {
        painter.drawText(QRect(runsX, cy - 14, int(widths[3]), 14), Qt::AlignBottom, runsText(flow));
        QFont small = digits;
        small.setPixelSize(10);
        painter.setFont(small);
        painter.setPen(LibraryStyle::red());
        painter.drawText(QRect(runsX, cy + 1, int(widths[3]), 14), Qt::AlignTop, failures);
    }
    x += int(widths[3]);

    // Nodes and Updated, at the trailing edge.
    QFont mono = sized(font(), 13);
    mono.setStyleHint(QFont::Monospace);
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    painter.setFont(mono);
    painter.setPen(secondary);
    painter.drawText(QRect(x, r.top(), int(widths[4]), r.height()), Qt::AlignVCenter | Qt::AlignRight,
                     QString::number(flow.nodes().size()));
    x += int(widths[4]);
    painter.setFont(sized(font(), 12));
    painter.drawText(QRect(x, r.top(), int(widths[5]), r.height()), Qt::AlignVCenter | Qt::AlignRight,
                     updatedText(flow));
}
