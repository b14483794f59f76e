#pragma once

#include "engine/executionrun.h"
#include "ui/common/uiclock.h"

#include <QWidget>

class ClipboardWriter;
class CopyToastManager;
class LiveTerminalLog;
class QLabel;
class QStackedWidget;
class QToolButton;
class ReduceMotionProvider;
class StreamingTerminalLogView;
class TerminalLogView;
class WorkflowViewModel;

// The selected run of the open flow: its status and start with a button that
// copies its log, over the live log while that run streams, its stored log
// otherwise, or "No run selected".
class RunDetailPane final : public QWidget {
    Q_OBJECT
public:
    // `clock` and `motion` drive the live log's eased scroll (`motion` may be
    // null: no reduction).
    RunDetailPane(WorkflowViewModel& model, CopyToastManager& toasts, ClipboardWriter& clipboard, UiClock clock,
                  const ReduceMotionProvider& motion, QWidget* parent = nullptr);

    // "Select a run to view logs" or "<status> — <start>".
    QLabel* headerLabel() const { return m_header; }
    QToolButton* copyButton() const { return m_copy; }
    QWidget* currentLogArea() const;
    TerminalLogView* storedLog() const { return m_stored; }
    StreamingTerminalLogView* liveLog() const { return m_live; }
    QLabel* placeholder() const { return m_placeholder; }

    // The text the copy button puts on the clipboard: the header line, a blank
    // line and the run's log.
    QString copyText(const ExecutionRun& run) const;
    // Copies the run; the toast shows only when the clipboard reads the text
    // back (otherwise a warning is logged). True when it arrived.
    bool copyRunLog(const ExecutionRun& run);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void showCopyIcon();

    WorkflowViewModel& m_model;
    CopyToastManager& m_toasts;
    ClipboardWriter& m_clipboard;
    QLabel* m_dot;
    QLabel* m_header;
    QToolButton* m_copy;
    QStackedWidget* m_area;
    QLabel* m_placeholder;
    TerminalLogView* m_stored;
    StreamingTerminalLogView* m_live;
    std::optional<ExecutionRun> m_shown;
    // What the log area was last given: the live log or the stored run under
    // the flow's name; runs joining the list leave it as it is.
    LiveTerminalLog* m_shownLive = nullptr;
    QString m_shownFlowName;
    bool m_refreshed = false;
};
