#pragma once

#include "engine/executionrun.h"
#include "engine/logline.h"
#include "ui/runs-model/liveterminallog.h"
#include "ui/runs-model/logdisplay.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>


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
    QFont m_font;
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

    TerminalLogModel* m_model;
};

// The log of a stored run: the trigger line, then every node record's lines.
// When a newly shown run has another number of lines, it scrolls to the last.
class TerminalLogView final : public TerminalListView {
    Q_OBJECT
public:
    explicit TerminalLogView(QWidget* parent = nullptr);
    void setRun(const ExecutionRun& run, const QString& workflowName);

private:
    bool m_shownOnce = false;
};

// The live log of the run in progress; follows the newest row whenever the
// row count changes (a line settling changes nothing and scrolls nothing).
class StreamingTerminalLogView final : public TerminalListView {
    Q_OBJECT
public:
    explicit StreamingTerminalLogView(QWidget* parent = nullptr);
    void setLiveLog(LiveTerminalLog* log);
    LiveTerminalLog* liveLog() const { return m_model->liveLog(); }

private:
    bool m_scrollPending = false;
};
