#pragma once

#include "platform/required.h"
#include "store/executionrunsummary.h"
#include "ui/common/uiclock.h"

#include <QAbstractButton>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class MenuBarElidedLabel;
class NodeTypeRegistry;
class PipelineDotsView;
class QLabel;
class ReduceMotionProvider;
class RunRegistry;
class RunSparklineView;
class Workflow;

// What a row of the tray's flow list says about its flow, without widgets.
namespace MenuBarRow {

enum class Status { Running, NeedsAttention, Paused, Active, Draft };
// The first rule that holds: running, a stored failed run, enabled while all
// triggers are paused, enabled, otherwise a draft.
Status rowStatus(bool isRunning, qint64 failureCount, bool isEnabled, bool globalPause);
QString statusWord(Status status);
QColor statusColor(Status status);

// Succeeded ("runs that did not fail", never below 0) and failed, with the
// tooltip "7 succeeded · 3 failed"; none without runs.
struct Counts {
    qint64 succeeded = 0;
    qint64 failed = 0;
    QString tooltip;
    bool operator==(const Counts&) const = default;
};
std::optional<Counts> counts(qint64 runCount, qint64 failureCount);

// The run-stop control: a run started elsewhere shows a plain stop symbol; a
// run started here a stop button; otherwise a run button.
enum class Control { OutsideRun, Stop, Run };
Control control(bool isRunning, bool isManuallyRunning);
QString controlToolTip(Control control);

}  // namespace MenuBarRow

// The per-redraw inputs of a row.
struct MenuBarFlowRowInputs {
    bool isRunning = false;
    bool isManuallyRunning = false;
    qint64 failureCount = 0;
    qint64 runCount = 0;
    QList<RunStatusSample> sparkSamples;
    bool globalPause = false;
    bool operator==(const MenuBarFlowRowInputs&) const = default;
};

// What every row shares.
struct MenuBarRowEnvironment {
    Required<RunRegistry> runs;
    Required<const NodeTypeRegistry> types;
    Required<ReduceMotionProvider> motion;
    UiClock clock;
    // The present moment of the "changed … ago".
    RequiredCall<QDateTime()> now;
    // The run-stop control's click: run the flow by hand, or stop the run
    // started here.
    RequiredCall<void(const QUuid&)> runRequest;
};

class MenuBarRunStopButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit MenuBarRunStopButton(QWidget* parent = nullptr);
    void setControl(MenuBarRow::Control control);
    MenuBarRow::Control control() const { return m_control; }
    QSize sizeHint() const override { return {28, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MenuBarRow::Control m_control = MenuBarRow::Control::Run;
};

// One line of the tray's flow list: status dot, name, trigger chip, sparkline,
// counts, pipeline dots, how long ago the flow changed and the run-stop
// control. New inputs update it in place.
class MenuBarFlowRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 55;

    MenuBarFlowRow(Workflow& workflow, const MenuBarFlowRowInputs& inputs, MenuBarRowEnvironment& environment,
                   QWidget* parent = nullptr);

    void setInputs(const MenuBarFlowRowInputs& inputs);
    const MenuBarFlowRowInputs& inputs() const { return m_inputs; }
    // Re-reads the "changed … ago" text against the present moment.
    void refreshTime();

    QUuid workflowID() const;
    MenuBarRow::Status status() const { return m_status; }
    QString statusWord() const { return MenuBarRow::statusWord(m_status); }
    bool isHovering() const { return m_hovering; }
    MenuBarRunStopButton* runStopButton() const { return m_control; }
    QString countsText() const;
    QString changedText() const;
    QString triggerLabel() const;
    bool showsSparkline() const;

    QSize sizeHint() const override { return {460, rowHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void apply();

    Workflow& m_workflow;
    MenuBarFlowRowInputs m_inputs;
    MenuBarRowEnvironment& m_environment;
    MenuBarRow::Status m_status = MenuBarRow::Status::Draft;
    bool m_hovering = false;
    MenuBarElidedLabel* m_name;
    QWidget* m_chip;
    MenuBarElidedLabel* m_chipLabel;
    RunSparklineView* m_sparkline;
    QLabel* m_counts;
    PipelineDotsView* m_dots;
    QLabel* m_changed;
    MenuBarRunStopButton* m_control;
};
