#include "ui/runs/terminallogview.h"

#include "platform/reducemotionprovider.h"
#include "ui/runs-model/liveterminallog.h"
#include "ui/runs-model/runstatus.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

// --- model ---

void TerminalLogModel::setLines(QList<LogLine> lines)
{
    beginResetModel();
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_live = nullptr;
    m_liveRows = 0;
    m_lines = std::move(lines);
    endResetModel();
}

void TerminalLogModel::setLiveLog(LiveTerminalLog* log)
{
    beginResetModel();
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_lines.clear();
    m_live = log;
    m_liveRows = log ? log->rowCount() : 0;
    if (log) {
        m_connections.append(connect(log, &LiveTerminalLog::rowsAppended, this, [this](int first, int last) {
            beginInsertRows({}, first, last);
            m_liveRows += last - first + 1;
            endInsertRows();
        }));
        m_connections.append(connect(log, &LiveTerminalLog::rowsRevealed, this, [this](int first, int last) {
            emit dataChanged(index(first), index(last));
        }));
        m_connections.append(connect(log, &LiveTerminalLog::rowsTrimmed, this, [this](int count) {
            beginRemoveRows({}, 0, count - 1);
            m_liveRows -= count;
            endRemoveRows();
        }));
        m_connections.append(connect(log, &QObject::destroyed, this, [this] { setLines({}); }));
    }
    endResetModel();
}

int TerminalLogModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_live ? m_liveRows : int(m_lines.size());
}

DisplayLogLine TerminalLogModel::line(int row) const
{
    if (m_live)
        return m_live->displayLine(row);
    if (row < 0 || row >= m_lines.size())
        return {};
    return DisplayLogLine::settled(m_lines[row]);
}

QString TerminalLogModel::fullText(int row) const
{
    if (m_live)
        return m_live->fullText(row);
    if (row < 0 || row >= m_lines.size())
        return {};
    return m_lines[row].text;
}

QVariant TerminalLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    const DisplayLogLine row = line(index.row());
    return plainLogLine({row.timestamp, row.tag, row.tagColor, row.level, row.fullText});
}

// --- delegate ---

TerminalRowDelegate::TerminalRowDelegate(QObject* parent) : QStyledItemDelegate(parent), m_font(terminalFont())
{
}

QFont TerminalRowDelegate::terminalFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    return font;
}

QString TerminalRowDelegate::tagText(const QString& tag)
{
    QString padded = tag;
    if (padded.size() < 18)
        padded += QString(18 - padded.size(), u' ');
    return u'[' + padded + u']';
}

int TerminalRowDelegate::messageWidth(const QStyleOptionViewItem& option) const
{
    return std::max(40, option.rect.width() - 2 * kSideInset - kTimeWidth - kTagWidth);
}

namespace {

QColor levelColor(LogLine::LogLevel level, const QPalette& palette)
{
    switch (level) {
    case LogLine::LogLevel::Success: return standardColor(QStringLiteral("green"));
    case LogLine::LogLevel::Error: return standardColor(QStringLiteral("red"));
    case LogLine::LogLevel::Dim: return palette.color(QPalette::PlaceholderText);
    case LogLine::LogLevel::Info: break;
    }
    return palette.color(QPalette::Text);
}

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;

}  // namespace

int TerminalRowDelegate::messageHeight(const QString& text, int width) const
{
    if (width != m_heightsWidth) {
        m_heights.clear();
        m_heightsWidth = width;
    }
    if (const auto found = m_heights.constFind(text); found != m_heights.cend())
        return *found;
    const QFontMetrics metrics(m_font);
    int height = metrics.lineSpacing();
    // Most lines fit on one row; only longer ones, or a message of several
    // lines (a node's own log line may hold breaks), need the wrapped layout.
    if (text.contains(u'\n') || metrics.horizontalAdvance(text) > width)
        height = metrics.boundingRect(QRect(0, 0, width, 1 << 20), kTextFlags, text).height();
    // Bounded: a long session of distinct lines starts the cache afresh.
    if (m_heights.size() >= 8192)
        m_heights.clear();
    m_heights.insert(text, height);
    return height;
}

QSize TerminalRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TerminalLogModel*>(index.model());
    if (!model)
        return QSize(option.rect.width(), QFontMetrics(m_font).lineSpacing() + 2);
    return QSize(option.rect.width(), messageHeight(model->fullText(index.row()), messageWidth(option)) + 2);
}

void TerminalRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TerminalLogModel*>(index.model());
    if (!model)
        return;
    const DisplayLogLine row = model->line(index.row());
    const QPalette& palette = option.palette;
    painter->save();
    painter->setFont(m_font);
    const QFontMetrics metrics(m_font);
    const QRect area = option.rect.adjusted(kSideInset, 1, -kSideInset, -1);

    QColor time = palette.color(QPalette::PlaceholderText);
    time.setAlphaF(time.alphaF() * 0.5f);
    painter->setPen(time);
    painter->drawText(QRect(area.left(), area.top(), kTimeWidth, metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignTop,
                      row.timestamp);

    QFont tagFont = m_font;
    tagFont.setWeight(QFont::Medium);
    painter->setFont(tagFont);
    painter->setPen(row.tagColor.isValid() ? row.tagColor : palette.color(QPalette::Text));
    const QString tag = QFontMetrics(tagFont).elidedText(tagText(row.tag), Qt::ElideRight, kTagWidth);
    painter->drawText(QRect(area.left() + kTimeWidth, area.top(), kTagWidth, metrics.lineSpacing()),
                      Qt::AlignLeft | Qt::AlignTop, tag);

    painter->setFont(m_font);
    painter->setPen(levelColor(row.level, palette));
    const QRect message(area.left() + kTimeWidth + kTagWidth, area.top(), messageWidth(option), area.height());
    if (row.revealedText.size() >= row.fullText.size()) {
        painter->drawText(message, kTextFlags, row.fullText);
    } else {
        // The unrevealed rest as blanks, so wrapping matches the whole line.
        const qsizetype hidden = row.fullText.size() - row.revealedText.size();
        painter->drawText(message, kTextFlags, row.revealedText + QString(hidden, u' '));
    }
    painter->restore();
}

// --- views ---

TerminalListView::TerminalListView(QWidget* parent) : QListView(parent), m_model(new TerminalLogModel(this))
{
    setModel(m_model);
    setItemDelegate(new TerminalRowDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setResizeMode(QListView::Adjust);
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setViewportMargins(0, 6, 0, 6);
    applyBackground();
}

void TerminalListView::applyBackground()
{
    // Only the ground is the view's own, the surroundings' base at 30 %; the
    // text colours stay inherited. Both follow an appearance switch: a
    // palette copied whole at construction would keep the light ground and
    // its dark text in the dark appearance.
    const QPalette surroundings = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    QColor background = surroundings.color(QPalette::Base);
    background.setAlphaF(0.3f);
    if (testAttribute(Qt::WA_SetPalette) && palette().color(QPalette::Base) == background)
        return;
    m_applyingBackground = true;
    QPalette own;
    own.setColor(QPalette::Base, background);
    setPalette(own);
    m_applyingBackground = false;
}

void TerminalListView::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applyingBackground)
        applyBackground();
}

void TerminalListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Wrapped rows depend on the width.
    if (event->oldSize().width() != event->size().width())
        scheduleDelayedItemsLayout();
}

void TerminalListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

TerminalLogView::TerminalLogView(QWidget* parent) : TerminalListView(parent) {}

void TerminalLogView::setRun(const ExecutionRun& run, const Workflow& flow)
{
    const int before = m_model->rowCount();
    m_model->setLines(storedRunLogLines(run, flow));
    const int after = m_model->rowCount();
    if (m_shownOnce && after != before && after >= 1)
        scrollToBottom();
    else if (!m_shownOnce)
        scrollToTop();
    m_shownOnce = true;
}

StreamingTerminalLogView::StreamingTerminalLogView(UiClock clock, const ReduceMotionProvider& motion, QWidget* parent)
    : TerminalListView(parent), m_motion(motion),
      m_scroll(std::move(clock), [this](double value) { verticalScrollBar()->setValue(int(std::lround(value))); })
{
    // Rows are measured once (the delegate keeps their heights), so the whole
    // list lays out in one go and the end the scroll eases to is the real end.
    setLayoutMode(QListView::SinglePass);
    // One scroll per turn of the event loop, however many rows came.
    auto follow = [this] {
        if (m_scrollPending)
            return;
        m_scrollPending = true;
        QMetaObject::invokeMethod(this, [this] {
            m_scrollPending = false;
            this->follow();
        }, Qt::QueuedConnection);
    };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, follow);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, follow);
    // Rows laid out in later batches move the end further while easing there.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (m_scroll.isRunning() && m_scroll.target() != maximum)
            m_scroll.start(verticalScrollBar()->value(), maximum, kScrollSeconds);
    });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { m_scroll.stop(); });
}

void StreamingTerminalLogView::follow()
{
    if (m_model->rowCount() < 1)
        return;
    executeDelayedItemsLayout();
    QScrollBar* bar = verticalScrollBar();
    if (!isVisible() || m_motion.reduceMotion()) {
        m_scroll.stop();
        scrollToBottom();
        return;
    }
    m_scroll.start(bar->value(), bar->maximum(), kScrollSeconds);
}

void StreamingTerminalLogView::wheelEvent(QWheelEvent* event)
{
    m_scroll.stop();
    TerminalListView::wheelEvent(event);
}

void StreamingTerminalLogView::setLiveLog(LiveTerminalLog* log)
{
    if (log == m_model->liveLog())
        return;
    m_model->setLiveLog(log);
}
