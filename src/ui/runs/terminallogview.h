#pragma once

#include "engine/executionrun.h"
#include "engine/logline.h"
#include "ui/runs-model/liveterminallog.h"
#include "ui/common/uitween.h"
#include "ui/runs-model/logdisplay.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

class ReduceMotionProvider;

// The rows of a terminal log: a stored run's lines, or a live log read row by
// row (its appended, revealed and trimmed rows become inserted, changed and
// removed rows, so a reveal pass repaints one row).
class TerminalLogModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setLines(QList<LogLine> lines);
    void setLiveLog(LiveTerminalLog* log);
    LiveTerminalLog* liveLog() const { return m_live; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The row's line; an empty row out of range.
    DisplayLogLine line(int row) const;
    // The row's whole message text, without building the row.
    QString fullText(int row) const;

private:
    QList<LogLine> m_lines;
    QPointer<LiveTerminalLog> m_live;
    int m_liveRows = 0;
    QList<QMetaObject::Connection> m_connections;
};

// One terminal row: the time in a 90 px column, "[tag]" padded to 18
// characters in a 145 px column (elided on one line), the message in the
// level's colour wrapped below nothing else; monospaced 11 px. While a line
// is typed out, the rest of it is laid out as clear blanks, so the row keeps
// the whole line's size from the first pass.
class TerminalRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kTimeWidth = 90;
    static constexpr int kTagWidth = 145;
    static constexpr int kSideInset = 12;

    explicit TerminalRowDelegate(QObject* parent = nullptr);

    static QFont terminalFont();
    // "[" + tag padded with blanks to 18 characters + "]".
    static QString tagText(const QString& tag);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int messageWidth(const QStyleOptionViewItem& option) const;
    int messageHeight(const QString& text, int width) const;
    QFont m_font;
    // Message heights by text for one message width: the list lays every row
    // out again whenever rows come or go, and shaping a wrapped line costs
    // far more than looking it up.
    mutable QHash<QString, int> m_heights;
    mutable int m_heightsWidth = -1;
};

// Shared look of both log views: a list over one delegate on a faint text
// background, rows not selectable.
class TerminalListView : public QListView {
    Q_OBJECT
public:
    explicit TerminalListView(QWidget* parent = nullptr);
    TerminalLogModel& logModel() const { return *m_model; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // A row is laid out for its whole text from the first pass on, so a
    // change of its revealed part never changes its size: the row is only
    // repainted (the list would otherwise lay every row out again).
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

    TerminalLogModel* m_model;

private:
    void applyBackground();
    bool m_applyingBackground = false;
};

// The log of a stored run: the trigger line, then every node record's lines,
// in the order the nodes of `flow` ran. When a newly shown run has another
// number of lines, it scrolls to the last.
class TerminalLogView final : public TerminalListView {
    Q_OBJECT
public:
    explicit TerminalLogView(QWidget* parent = nullptr);
    void setRun(const ExecutionRun& run, const Workflow& flow);

private:
    bool m_shownOnce = false;
};

// The live log of the run in progress; follows the newest row whenever the
// row count changes (a line settling changes nothing and scrolls nothing),
// easing there over 0.15 s, or jumping when the desktop asks for reduced
// motion or the view is not on screen. A hand on the wheel or the scroll bar
// stops the easing where it is.
class StreamingTerminalLogView final : public TerminalListView {
    Q_OBJECT
public:
    static constexpr double kScrollSeconds = 0.15;

    // `motion` may be null: no reduction.
    StreamingTerminalLogView(UiClock clock, const ReduceMotionProvider& motion, QWidget* parent = nullptr);
    void setLiveLog(LiveTerminalLog* log);
    LiveTerminalLog* liveLog() const { return m_model->liveLog(); }
    bool isEasingScroll() const { return m_scroll.isRunning(); }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void follow();

    const ReduceMotionProvider& m_motion;
    UiTween m_scroll;
    bool m_scrollPending = false;
};
