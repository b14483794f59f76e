#include "ui/sidebar/nodetypesidebarview.h"

#include "catalog/nodecategorytitle.h"
#include "catalog/nodetyperegistry.h"
#include "model/workflow.h"
#include "platform/reducemotionprovider.h"
#include "ui/common/approuter.h"
#include "ui/common/coachanchor.h"
#include "ui/common/collapsebox.h"
#include "ui/common/focusring.h"
#include "ui/common/iconmap.h"
#include "ui/common/roundedfill.h"
#include "ui/common/themecolor.h"
#include "ui/library/homeviewmodel.h"
#include "ui/sidebar/flowswitcherview.h"
#include "ui/sidebar/nodepalettefilter.h"
#include "ui/sidebar/nodetypecard.h"
#include "ui/sidebar/sidebaridentitycluster.h"
#include "ui/sidebar/sidebarstyle.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

using namespace SidebarStyle;

namespace {

// A section's heading: the category's symbol and title, the number of cards
// it shows and a chevron for its stored fold.
class SectionHeaderButton final : public QAbstractButton {
public:
    explicit SectionHeaderButton(NodeCategory category, QWidget* parent = nullptr)
        : QAbstractButton(parent), m_category(category)
    {
        markOwnFocusRing(*this);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(nodeCategoryTitle(category));
    }
    void setCount(int count)
    {
        if (count == m_count)
            return;
        m_count = count;
        setAccessibleDescription(QString::number(count));
        update();
    }
    int count() const { return m_count; }
    void setFolded(bool folded)
    {
        m_folded = folded;
        update();
    }
    QString chevron() const { return m_folded ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"); }
    QSize sizeHint() const override { return {200, 18}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF content = QRectF(rect()).adjusted(16, 0, -16, 0);
        drawSymbol(painter, NodePaletteFilter::categorySymbol(m_category), nodeCategoryColor(m_category),
                   QRectF(content.left(), content.top(), 11, content.height()), 11);
        QFont titleFont = sized(font(), 10, QFont::Bold);
        titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        const QString title = nodeCategoryTitle(m_category).toUpper();
        const double titleLeft = content.left() + 11 + 6;
        const double titleWidth = QFontMetricsF(titleFont).horizontalAdvance(title) + 1;
        painter.setFont(titleFont);
        painter.setPen(secondary(palette()));
        painter.drawText(QRectF(titleLeft, content.top(), titleWidth, content.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         title);

        const QString count = QString::number(m_count);
        const QFont badgeFont = sized(font(), 9, QFont::Medium);
        const QFontMetricsF metrics(badgeFont);
        const QRectF badge(titleLeft + titleWidth + 6, content.center().y() - (metrics.height() + 2) / 2,
                           metrics.horizontalAdvance(count) + 10, metrics.height() + 2);
        QPainterPath capsule;
        capsule.addRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        painter.fillPath(capsule, withOpacityScaled(primary(palette()), 0.06));
        painter.setFont(badgeFont);
        painter.setPen(tertiary(palette()));
        painter.drawText(badge, Qt::AlignCenter, count);

        drawSymbol(painter, chevron(), tertiary(palette()), QRectF(content.right() - 10, content.top(), 10, content.height()),
                   10);
        paintFocusRingIfFocused(painter, *this, 4);
    }

private:
    NodeCategory m_category;
    int m_count = -1;
    bool m_folded = false;
};

// A symbol drawn in a palette role's colour, redrawn with the palette.
class SymbolLabel final : public QWidget {
public:
    SymbolLabel(QString symbol, int size, QWidget* parent = nullptr)
        : QWidget(parent), m_symbol(std::move(symbol)), m_size(size)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        drawSymbol(painter, m_symbol, tertiary(palette()), QRectF(rect()), m_size);
    }

private:
    QString m_symbol;
    int m_size;
};

// The line along the palette's trailing edge.
class Hairline final : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ThemeColor::hairline(palette()));
    }
};

}  // namespace

struct NodeTypeSidebarView::Section {
    NodeCategory category;
    QWidget* widget;
    SectionHeaderButton* header;
    CollapseBox* box;
    QList<NodeTypeCard*> cards;
};

NodeTypeSidebarView::NodeTypeSidebarView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_deps(dependencies),
      m_identity(new SidebarIdentityCluster(24, *dependencies.runs, *dependencies.updates, dependencies.clock)),
      m_switcher(new FlowSwitcherView(*dependencies.router, *dependencies.homeVM, QStringLiteral("Untitled"))),
      m_search(new QLineEdit), m_clear(new QToolButton), m_scroll(new QScrollArea), m_emptyState(new QWidget),
      m_emptyText(new QLabel), m_hairline(new Hairline(this))
{
    // Header: identity, switcher, search.
    auto* identityRow = new QHBoxLayout;
    identityRow->setContentsMargins(16, 10, 16, 10);
    identityRow->setSpacing(12);
    identityRow->addWidget(m_identity, 1);
    auto* switcherRow = new QHBoxLayout;
    switcherRow->setContentsMargins(12, 0, 12, 0);
    switcherRow->addWidget(m_switcher);

    // The rounded field behind the search row.
    auto* searchBox =
        new RoundedFill(7, [](const QPalette& palette) { return withOpacityScaled(primary(palette), 0.06); });
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(10, 6, 10, 6);
    searchRow->setSpacing(6);
    searchRow->addWidget(new SymbolLabel(QStringLiteral("magnifyingglass"), 11));
    m_search->setPlaceholderText(QStringLiteral("Search nodes..."));
    m_search->setFrame(false);
    m_search->setFont(sized(m_search->font(), 12));
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette fieldPalette = m_search->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(fieldPalette);
    m_search->setAccessibleName(QStringLiteral("Search nodes"));
    searchRow->addWidget(m_search, 1);
    // Clearing leaves the focus where it was: the button never takes it.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setAutoRaise(true);
    m_clear->setIconSize(QSize(11, 11));
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_clear->setCursor(Qt::ArrowCursor);
    m_clear->hide();
    searchRow->addWidget(m_clear);
    auto* searchOuter = new QHBoxLayout;
    searchOuter->setContentsMargins(12, 0, 12, 8);
    searchOuter->addWidget(searchBox);

    // The list: sections, then the empty state.
    auto* content = new QWidget;
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 12, 0, 12);
    contentColumn->setSpacing(16);
    auto* sectionsHost = new QWidget;
    m_sectionsLayout = new QVBoxLayout(sectionsHost);
    m_sectionsLayout->setContentsMargins(0, 0, 0, 0);
    m_sectionsLayout->setSpacing(16);
    contentColumn->addWidget(sectionsHost);
    auto* emptyColumn = new QVBoxLayout(m_emptyState);
    emptyColumn->setContentsMargins(0, 40, 0, 0);
    emptyColumn->setSpacing(8);
    emptyColumn->addWidget(new SymbolLabel(QStringLiteral("magnifyingglass"), 24), 0, Qt::AlignHCenter);
    m_emptyText->setTextFormat(Qt::PlainText);
    m_emptyText->setAlignment(Qt::AlignHCenter);
    m_emptyText->setWordWrap(true);
    m_emptyText->setFont(sized(m_emptyText->font(), 12));
    m_emptyText->setForegroundRole(QPalette::PlaceholderText);
    emptyColumn->addWidget(m_emptyText);
    m_emptyState->hide();
    contentColumn->addWidget(m_emptyState);
    contentColumn->addStretch(1);
    setScrollingContent(m_scroll, content);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(identityRow);
    layout->addLayout(switcherRow);
    layout->addLayout(searchOuter);
    layout->addWidget(m_scroll, 1);
    m_hairline->raise();

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        applyFilter();
    });
    connect(m_clear, &QToolButton::clicked, m_search, &QLineEdit::clear);

    // Ctrl+F reaches the field from anywhere in the window while the palette
    // shows. A hidden widget's shortcut never fires, so this one and the
    // library's (which shows only while the palette does not) never meet.
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] { m_search->setFocus(Qt::ShortcutFocusReason); });

    connect(m_deps.registry.get(), &NodeTypeRegistry::definitionsChanged, this, &NodeTypeSidebarView::requestBuild);
    connect(m_deps.router.get(), &AppRouter::selectedWorkflowChanged, this, &NodeTypeSidebarView::followSelection);
    followSelection();
}

NodeTypeSidebarView::~NodeTypeSidebarView() = default;

void NodeTypeSidebarView::followSelection()
{
    disconnect(m_nameConnection);
    Workflow* flow = m_deps.router->selectedWorkflow();
    if (!flow) {
        m_switcher->setCurrentName(QStringLiteral("Untitled"));
        // The next flow opened gets a fresh palette.
        reset();
        return;
    }
    m_switcher->setCurrentName(flow->name());
    m_nameConnection = connect(flow, &Workflow::nameChanged, this, [this, flow] {
        m_switcher->setCurrentName(flow->name());
    });
}

void NodeTypeSidebarView::reset()
{
    m_search->clear();
    if (m_search->hasFocus())
        m_search->clearFocus();
    if (m_collapsed.isEmpty())
        return;
    m_collapsed.clear();
    for (const auto& section : m_sections)
        section->header->setFolded(false);
    applyFilter();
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

void NodeTypeSidebarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_hairline->setGeometry(width() - 1, 0, 1, height());
    m_clear->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), tertiary(palette())));
}

void NodeTypeSidebarView::requestBuild()
{
    // Hidden, it only notes that the cards must be built before it shows.
    m_stale = true;
    if (isVisible())
        build();
}

void NodeTypeSidebarView::build()
{
    m_stale = false;
    for (const auto& section : m_sections)
        delete section->widget;
    m_sections.clear();
    m_cards.clear();
    m_appliedQuery.clear();

    for (const auto& [category, definitions] : m_deps.registry->definitionsByCategory()) {
        auto section = std::make_unique<Section>();
        section->category = category;
        section->widget = new QWidget;
        auto* column = new QVBoxLayout(section->widget);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        section->header = new SectionHeaderButton(category);
        section->header->setFolded(m_collapsed.contains(category));
        column->addWidget(section->header);
        auto* stack = new QWidget;
        auto* cards = new QVBoxLayout(stack);
        cards->setContentsMargins(10, 8, 10, 0);
        cards->setSpacing(4);
        for (const NodeTypeDefinition& definition : definitions) {
            auto* card = new NodeTypeCard(definition);
            // The tour rings the cards of the types it asks for.
            setCoachAnchorForNodeType(card, definition.id);
            cards->addWidget(card);
            section->cards.append(card);
            m_cards.insert(definition.id, card);
        }
        section->box = new CollapseBox(stack, m_deps.clock);
        column->addWidget(section->box);
        connect(section->header, &QAbstractButton::clicked, this, [this, category] { toggleCategory(category); });
        m_sectionsLayout->addWidget(section->widget);
        m_sections.push_back(std::move(section));
    }
    m_appliedQuery = QStringLiteral("\n");  // nothing applied yet
    applyFilter();
}

QString NodeTypeSidebarView::searchText() const
{
    return m_search->text();
}

void NodeTypeSidebarView::setSearchText(const QString& text)
{
    m_search->setText(text);
}

bool NodeTypeSidebarView::isSearching() const
{
    return !NodePaletteFilter::query(m_search->text()).isEmpty();
}

void NodeTypeSidebarView::toggleCategory(NodeCategory category)
{
    const bool folded = !m_collapsed.contains(category);
    if (folded)
        m_collapsed.insert(category);
    else
        m_collapsed.remove(category);
    for (const auto& section : m_sections) {
        if (section->category != category)
            continue;
        section->header->setFolded(folded);
        // A search holds every section with matches open.
        if (!isSearching())
            section->box->reveal(!folded, kCollapseSeconds, !m_deps.motion->reduceMotion(), false);
    }
}

void NodeTypeSidebarView::applyFilter()
{
    if (m_stale)
        return;
    const QString query = NodePaletteFilter::query(m_search->text());
    const bool searching = !query.isEmpty();
    bool anyShown = false;
    for (const auto& section : m_sections) {
        int shown = 0;
        // The cards' visibility changes only when the query does.
        const bool requery = query != m_appliedQuery;
        for (NodeTypeCard* card : section->cards) {
            bool visible = !card->isHidden();
            if (requery) {
                visible = NodePaletteFilter::matches(card->definition(), query);
                if (card->isHidden() == visible)
                    card->setVisible(visible);
            }
            shown += visible ? 1 : 0;
        }
        section->header->setCount(shown);
        if (section->widget->isHidden() == (shown > 0))
            section->widget->setVisible(shown > 0);
        anyShown = anyShown || shown > 0;
        const bool open = searching || !m_collapsed.contains(section->category);
        if (section->box->isRevealed() != open && !section->box->isAnimating())
            section->box->setRevealed(open);
    }
    m_appliedQuery = query;
    const bool empty = !anyShown && searching;
    if (empty)
        m_emptyText->setText(QStringLiteral("No nodes matching \"") + m_search->text() + QLatin1Char('"'));
    if (m_emptyState->isHidden() == empty)
        m_emptyState->setVisible(empty);
}

QList<NodeCategory> NodeTypeSidebarView::visibleSections() const
{
    QList<NodeCategory> categories;
    for (const auto& section : m_sections) {
        if (!section->widget->isHidden())
            categories.append(section->category);
    }
    return categories;
}

QStringList NodeTypeSidebarView::visibleCardIDs(NodeCategory category) const
{
    QStringList ids;
    for (const auto& section : m_sections) {
        if (section->category != category)
            continue;
        for (NodeTypeCard* card : section->cards) {
            if (!card->isHidden())
                ids.append(card->definition().id);
        }
    }
    return ids;
}

int NodeTypeSidebarView::badgeCount(NodeCategory category) const
{
    for (const auto& section : m_sections) {
        if (section->category == category)
            return section->header->count();
    }
    return 0;
}

bool NodeTypeSidebarView::isSectionOpen(NodeCategory category) const
{
    for (const auto& section : m_sections) {
        if (section->category == category)
            return section->box->isRevealed();
    }
    return false;
}

QString NodeTypeSidebarView::chevronSymbol(NodeCategory category) const
{
    for (const auto& section : m_sections) {
        if (section->category == category)
            return section->header->chevron();
    }
    return {};
}

QAbstractButton* NodeTypeSidebarView::sectionHeader(NodeCategory category) const
{
    for (const auto& section : m_sections) {
        if (section->category == category)
            return section->header;
    }
    return nullptr;
}

NodeTypeCard* NodeTypeSidebarView::card(const QString& typeID) const
{
    return m_cards.value(typeID);
}

bool NodeTypeSidebarView::isEmptyStateShown() const
{
    return !m_emptyState->isHidden();
}

QString NodeTypeSidebarView::emptyStateText() const
{
    return m_emptyText->text();
}
