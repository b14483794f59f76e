#include "ui/library/clustergridview.h"

#include "engine/runregistry.h"
#include "model/flowfolder.h"
#include "model/foldercolor.h"
#include "model/uuidtext.h"
#include "model/workflow.h"
#include "platform/reducemotionprovider.h"
#include "platform/timeoutscheduling.h"
#include "triggers/triggerdisplay.h"
#include "ui/common/iconmap.h"
#include "ui/common/themecolor.h"
#include "ui/library/flowdragdata.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/libraryactions.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QEnterEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>


namespace {

constexpr int kPadding = 16;
constexpr int kHeaderHeight = 20;
constexpr int kHeaderGap = 14;
constexpr int kSectionGap = 20;
constexpr int kCardGap = 16;
constexpr int kMinColumn = 240;
constexpr int kMaxColumn = 300;
constexpr int kEmptyHeight = 16 + 16 + 16;
// Cards within this distance of the visible area exist, so a short scroll
// finds them made.
constexpr int kPrefetch = 2 * FlowCardView::kHeight;

}  // namespace

ClusterGridView::ClusterGridView(LibraryEnvironment environment, QWidget* parent)
    : NearViewList(parent), m_env(environment),
      m_cards(
          [this](Workflow& flow) {
              return new FlowCardView(flow, m_env, cardActions ? cardActions(flow) : FlowCardView::Actions{}, this);
          },
          [](FlowCardView*& card) {
              card->hide();
              card->deleteLater();
          }),
      m_glide(m_env.clock.now)
{
    setAcceptDrops(true);
    relayoutOnChangesOf(*m_env.model, m_env.clock);
    scheduleRelayout();
}

ClusterGridView::~ClusterGridView()
{
    m_env.clock.scheduler->cancel(m_glideFrame);
}

int ClusterGridView::columnCount(int width)
{
    const int inner = std::max(0, width - 2 * kPadding);
    return std::max(1, (inner + kCardGap) / (kMinColumn + kCardGap));
}

QString ClusterGridView::taggedID(const FlowCluster& cluster, const Workflow& flow)
{
    return cluster.id() + QLatin1Char('-') + uuidText(flow.id());
}

void ClusterGridView::layOut()
{
    const QList<FlowCluster> clusters = m_env.model->lists().clusters();
    const int width = std::max(this->width(), kMinColumn + 4 * kPadding);
    const int inner = width - 2 * kPadding;
    const int columns = columnCount(width);
    const int column = std::min(kMaxColumn, (inner - kCardGap * (columns - 1)) / columns);
    const int gridWidth = columns * column + (columns - 1) * kCardGap;
    const int gridLeft = kPadding + (inner - gridWidth) / 2;

    // What runs changed moves cards the user sees (never one under the
    // pointer: the list lays those out only once the hold lets go): they
    // slide from where they stand, so the eye can follow.
    QHash<QString, QRect> standing;
    if (laysOutRunChanges() && isVisible() && !m_env.motion->reduceMotion())
        m_cards.forEach([&standing](const QString& key, FlowCardView* card) {
            if (card->isVisible())
                standing.insert(key, card->geometry());
        });
    m_glide.begin(std::move(standing));

    m_sections.clear();
    m_flowOfKey.clear();
    int y = 0;
    for (const FlowCluster& cluster : clusters) {
        Section section{cluster, {}, {}};
        int contentTop = y + kPadding + kHeaderHeight + kHeaderGap;
        int bottom;
        if (cluster.workflows.isEmpty()) {
            bottom = contentTop + kEmptyHeight;
        } else {
            const int rows = int((cluster.workflows.size() + columns - 1) / columns);
            for (qsizetype i = 0; i < cluster.workflows.size(); ++i) {
                Workflow* flow = cluster.workflows[i];
                const int row = int(i / columns);
                const int col = int(i % columns);
                const QRect place(gridLeft + col * (column + kCardGap),
                                  contentTop + row * (FlowCardView::kHeight + kCardGap), column,
                                  FlowCardView::kHeight);
                const QString key = taggedID(cluster, *flow);
                section.cards.append({key, place});
                m_flowOfKey.insert(key, flow);
            }
            bottom = contentTop + rows * FlowCardView::kHeight + (rows - 1) * kCardGap;
        }
        section.frame = QRect(0, y, width, bottom + kPadding - y);
        m_sections.append(section);
        y = section.frame.bottom() + 1 + kSectionGap;
    }
    QHash<QString, QRect> places;
    for (const Section& section : std::as_const(m_sections))
        for (const auto& [key, place] : section.cards)
            places.insert(key, place);
    m_glide.aimAt(places);
    const int height = m_sections.isEmpty() ? 0 : y - kSectionGap;
    if (minimumHeight() != height)
        setFixedHeight(height);
    placeWidgets();
    // The sections are drawn here, under the cards: repainting them repaints
    // every card, so only a changed arrangement does.
    QStringList shape;
    for (const Section& section : std::as_const(m_sections)) {
        shape << section.cluster.id() << section.cluster.title << section.cluster.icon
              << section.cluster.accentColorHex.value_or(QString()) << QString::number(section.frame.top())
              << QString::number(section.frame.height()) << QString::number(section.cards.size());
        for (const auto& card : section.cards)
            shape << card.first;
    }
    const QString signature = shape.join(QChar(0)) + QString::number(width);
    if (signature != m_shape) {
        m_shape = signature;
        update();
    }
}

QList<std::pair<QUuid, QRect>> ClusterGridView::flowPlaces() const
{
    QList<std::pair<QUuid, QRect>> places;
    for (const Section& section : m_sections)
        for (const auto& [key, place] : section.cards)
            if (const Workflow* flow = m_flowOfKey.value(key))
                places.append({flow->id(), place});
    return places;
}

QHash<QString, FlowCardView*> ClusterGridView::cards() const
{
    QHash<QString, FlowCardView*> cards;
    m_cards.forEach([&cards](const QString& key, FlowCardView* card) { cards.insert(key, card); });
    return cards;
}

void ClusterGridView::placeWidgets()
{
    const QRect near = nearArea(kPrefetch);
    for (const Section& section : std::as_const(m_sections)) {
        if (!section.frame.intersects(near))
            continue;
        for (const auto& [key, place] : section.cards) {
            Workflow* flow = m_flowOfKey.value(key);
            if (!flow || !place.intersects(near))
                continue;
            FlowCardView* card = m_cards.keep(key, *flow);
            const QRect shown = m_glide.at(key, place);
            if (card->geometry() != shown)
                card->setGeometry(shown);
            card->setDropTarget(m_dropFlow == flow->id());
            card->show();
        }
    }
    m_cards.sweep();
    if (m_glide.isGliding())
        m_env.clock.scheduler->scheduleFrame(m_glideFrame, TimeoutScheduling::kBeatSeconds, [this] { placeWidgets(); });
}

void ClusterGridView::enterEvent(QEnterEvent* event)
{
    if (m_glide.isGliding()) {
        m_glide.finish();
        m_env.clock.scheduler->cancel(m_glideFrame);
        placeWidgets();
    }
    NearViewList::enterEvent(event);
}

void ClusterGridView::resizeEvent(QResizeEvent*)
{
    scheduleRelayout();
}

QColor ClusterGridView::accentColor(const FlowCluster& cluster) const
{
    const QColor secondary = withOpacity(palette().color(QPalette::WindowText), 0.6);
    switch (cluster.kind.kind) {
    case FlowCluster::Kind::Case::RunningNow: return LibraryStyle::blue();
    case FlowCluster::Kind::Case::Favorites: return LibraryStyle::yellow();
    case FlowCluster::Kind::Case::Ungrouped: return secondary;
    case FlowCluster::Kind::Case::Folder:
        return cluster.accentColorHex ? colorFromHex(*cluster.accentColorHex) : secondary;
    case FlowCluster::Kind::Case::Trigger: {
        const auto hex = TriggerDisplay::groupColorForKey(cluster.kind.groupKey);
        return hex ? colorFromHex(*hex) : secondary;
    }
    }
    return secondary;
}

void ClusterGridView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor primary = pal.color(QPalette::WindowText);
    const bool dark = paletteIsDark(pal);
    QFont title = font();
    title.setPixelSize(13);
    title.setWeight(QFont::DemiBold);
    QFont badge = font();
    badge.setPixelSize(10);
    badge.setWeight(QFont::DemiBold);
    QFont hint = font();
    hint.setPixelSize(12);
    for (const Section& section : std::as_const(m_sections)) {
        if (!section.frame.intersects(event->rect()))
            continue;
        const FlowCluster& cluster = section.cluster;
        const QColor accent = accentColor(cluster);
        const QRectF frame = QRectF(section.frame).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor material = ThemeColor::value(ThemeColor::Role::CardBackground, dark);
        material.setAlphaF(float(material.alphaF() * 0.55));
        painter.setPen(Qt::NoPen);
        painter.setBrush(material);
        painter.drawRoundedRect(frame, 16, 16);
        QPen dash(m_dropCluster == cluster.id() ? withOpacity(accent, 0.6) : ThemeColor::border(pal), 1);
        dash.setDashPattern({4, 4});
        dash.setCapStyle(Qt::FlatCap);
        painter.setPen(dash);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, 16, 16);

        // Header: symbol, title, count.
        const int top = section.frame.top() + kPadding;
        int x = section.frame.left() + kPadding;
        painter.drawPixmap(QRect(x, top + 4, 12, 12), symbolPixmap(cluster.icon, accent, 12, devicePixelRatioF()));
        x += 12 + 8;
        painter.setFont(title);
        painter.setPen(primary);
        const int titleWidth = painter.fontMetrics().horizontalAdvance(cluster.title);
        painter.drawText(QRect(x, top, titleWidth + 1, kHeaderHeight), Qt::AlignVCenter | Qt::TextSingleLine,
                         cluster.title);
        x += titleWidth + 8;
        const QString count = QString::number(cluster.workflows.size());
        painter.setFont(badge);
        const int countWidth = painter.fontMetrics().horizontalAdvance(count) + 14;
        const QRect pill(x, top + 2, countWidth, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, 0.12));
        painter.drawRoundedRect(pill, 8, 8);
        painter.setPen(accent);
        painter.drawText(pill, Qt::AlignCenter, count);

        if (cluster.workflows.isEmpty()) {
            painter.setFont(hint);
            painter.setPen(withOpacity(primary, 0.35));
            painter.drawText(QRect(section.frame.left(), top + kHeaderHeight + kHeaderGap, section.frame.width(),
                                   kEmptyHeight),
                             Qt::AlignCenter, QStringLiteral("Drag flows here"));
        }
    }
}

QMenu* ClusterGridView::makeFolderMenu(const QUuid& folderID)
{
    auto* menu = new QMenu(this);
    if (!m_env.model->folder(folderID))
        return menu;
    appendFolderActions(*menu, *m_env.model, folderID, [this, folderID] {
        if (onRenameFolder)
            onRenameFolder(folderID);
    });
    return menu;
}

void ClusterGridView::contextMenuEvent(QContextMenuEvent* event)
{
    for (const Section& section : std::as_const(m_sections)) {
        if (!section.frame.contains(event->pos()) || section.cluster.kind.kind != FlowCluster::Kind::Case::Folder)
            continue;
        QMenu* menu = makeFolderMenu(section.cluster.kind.folderID);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
        return;
    }
    // Elsewhere the page's own menu answers.
    event->ignore();
}

std::optional<ClusterGridView::DropTarget> ClusterGridView::dropTargetAt(const QPoint& position,
                                                                           const QUuid& dragged) const
{
    const HomeViewModel& model = *m_env.model;
    const bool folderGrouping = model.lists().groupingMode() == LibraryLists::GroupingMode::Folder;
    for (const Section& section : m_sections) {
        if (!section.frame.contains(position))
            continue;
        // A card's target lies inside its section's.
        for (const auto& [key, place] : section.cards) {
            if (!place.contains(position))
                continue;
            Workflow* target = m_flowOfKey.value(key);
            if (!folderGrouping || !target || target->id() == dragged || model.lists().effectiveFolderID(*target))
                return std::nullopt;
            return DropTarget{target->id(), std::nullopt, std::nullopt};
        }
        switch (section.cluster.kind.kind) {
        case FlowCluster::Kind::Case::Folder:
            return DropTarget{std::nullopt, section.cluster.id(), section.cluster.kind.folderID};
        case FlowCluster::Kind::Case::Ungrouped: return DropTarget{std::nullopt, section.cluster.id(), std::nullopt};
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

void ClusterGridView::setHover(const std::optional<QString>& cluster, const std::optional<QUuid>& flow)
{
    if (m_dropCluster == cluster && m_dropFlow == flow)
        return;
    m_dropCluster = cluster;
    m_dropFlow = flow;
    m_cards.forEach([&flow](const QString&, FlowCardView* card) {
        card->setDropTarget(flow && card->workflow().id() == *flow);
    });
    update();
}

void ClusterGridView::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag of a library flow is taken wherever it enters, so that its
    // moves keep coming here: a card's drag begins over the card itself,
    // where nothing may be dropped, and a refused enter would leave the
    // grid without the rest of the drag. Each move then says where a drop
    // is allowed.
    const bool ours = FlowDrag::acceptedFlow(*m_env.model, event->mimeData(), event->source()).has_value();
    dragMoveEvent(event);
    if (ours && !event->isAccepted()) {
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
}

void ClusterGridView::dragMoveEvent(QDragMoveEvent* event)
{
    const auto dragged = FlowDrag::acceptedFlow(*m_env.model, event->mimeData(), event->source());
    const auto target = dragged ? dropTargetAt(event->position().toPoint(), *dragged) : std::nullopt;
    if (!target) {
        setHover(std::nullopt, std::nullopt);
        event->ignore();
        return;
    }
    setHover(target->clusterID, target->card);
    event->acceptProposedAction();
}

void ClusterGridView::dragLeaveEvent(QDragLeaveEvent*)
{
    setHover(std::nullopt, std::nullopt);
}

void ClusterGridView::dropEvent(QDropEvent* event)
{
    HomeViewModel& model = *m_env.model;
    const auto dragged = FlowDrag::acceptedFlow(model, event->mimeData(), event->source());
    const auto target = dragged ? dropTargetAt(event->position().toPoint(), *dragged) : std::nullopt;
    setHover(std::nullopt, std::nullopt);
    if (!target) {
        event->ignore();
        return;
    }
    model.setDraggingWorkflowID(std::nullopt);
    if (target->card) {
        if (onCardDrop)
            onCardDrop({*dragged, *target->card});
    } else {
        model.moveWorkflow(*dragged, target->folderID);
    }
    event->acceptProposedAction();
}
