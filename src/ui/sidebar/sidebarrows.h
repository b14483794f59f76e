#pragma once

#include "model/workflow.h"
#include "ui/common/uiclock.h"
#include "ui/runs-model/recentrundisplay.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>

#include <optional>

class PipelineDotsView;
class ReduceMotionProvider;
class RunRegistry;

// The frame the sidebar's rows share: a flat button whose whole rectangle is
// the click target, painted by the row, with its own hover flag. Rows are
// built once per key and given new data in place.
class SidebarRowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarRowButton(QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    // The pointer entered or left (also what tests call).
    void setHovered(bool hovered);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Up and Down move along the rows of its list; Return and Enter click.
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_hovered = false;
};

// A flow that is running now: its trigger's tile, name and label, and the
// pipeline dots of the run.
class RunningFlowRow final : public SidebarRowButton {
    Q_OBJECT
public:
    RunningFlowRow(Workflow& workflow, RunRegistry& runs, ReduceMotionProvider& motion, UiClock clock,
                   QWidget* parent = nullptr);

    Workflow* workflow() const { return m_workflow; }
    // "running · " and the trigger's label.
    QString subtitle() const;
    QColor fill() const;
    PipelineDotsView* pipeline() const { return m_pipeline; }
    // The flow is going (deleted from the library): the dots, which read it,
    // go at once; the row shows nothing more of it.
    void dropFlow();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    QPointer<Workflow> m_workflow;
    PipelineDotsView* m_pipeline;
    QString m_icon;
    QString m_label;
};

// A library filter or a trigger group, with its count. Selected, it is drawn
// in the accent colour while the window is active and faintly otherwise.
class SidebarFilterRow final : public SidebarRowButton {
    Q_OBJECT
public:
    SidebarFilterRow(const QString& icon, const QString& title, int count, QWidget* parent = nullptr);

    QString icon() const { return m_icon; }
    QString title() const { return m_title; }
    int count() const { return m_count; }
    bool isSelected() const { return m_selected; }
    void setData(const QString& icon, const QString& title, int count);
    void setSelected(bool selected);

    // Whether the window is active: followed through activation changes,
    // unless a test fixes it.
    bool isWindowActive() const;
    void setWindowActiveOverride(std::optional<bool> active);

    bool isEmphasised() const { return m_selected && isWindowActive(); }
    // The background by selection, window activation and hover; transparent
    // for none.
    QColor fill() const;
    static QColor fill(const QPalette& palette, bool selected, bool windowActive, bool hovered);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_icon;
    QString m_title;
    int m_count;
    bool m_selected = false;
    std::optional<bool> m_activeOverride;
};

// One of the newest runs: status glyph, title and start time told against
// the panel's minute clock. A run whose flow left the library is faded and
// does not react.
class RecentRunRowView final : public SidebarRowButton {
    Q_OBJECT
public:
    RecentRunRowView(const RecentRunDisplay& row, const QDateTime& now, bool orphaned, QWidget* parent = nullptr);

    const RecentRunDisplay& row() const { return m_row; }
    bool isOrphaned() const { return m_orphaned; }
    void setData(const RecentRunDisplay& row, const QDateTime& now, bool orphaned);
    QString timeText() const;
    QColor fill() const;
    double contentOpacity() const { return m_orphaned ? 0.45 : 1.0; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RecentRunDisplay m_row;
    QDateTime m_now;
    bool m_orphaned = false;
};

// The colour a model's colour name stands for; any other name gives the
// secondary label colour.
QColor sidebarNamedColor(const QString& name, const QPalette& palette);

// A section's heading: the title in capitals and, for some, a count on a
// tinted capsule.
class SidebarSectionHeader final : public QWidget {
    Q_OBJECT
public:
    explicit SidebarSectionHeader(const QString& title, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    std::optional<int> count() const { return m_count; }
    void setCount(std::optional<int> count, const QColor& tint = {});

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    std::optional<int> m_count;
    QColor m_tint;
};
