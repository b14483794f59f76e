#pragma once

#include "model/workflownode.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

class WorkflowViewModel;

// One entry of the note colour table.
struct NoteColor {
    QString name;
    QString hex;
};

// A round colour swatch; the current colour wears a white ring drawn over it,
// outside the swatch's own 14 points, so the row never shifts.
class NoteColorSwatch final : public QAbstractButton {
    Q_OBJECT
public:
    NoteColorSwatch(const NoteColor& color, QWidget* parent = nullptr);
    const NoteColor& noteColor() const { return m_color; }
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);
    QSize sizeHint() const override { return QSize(18, 18); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NoteColor m_color;
    bool m_current = false;
};

// The row of note colours the toolbar shows while one note is selected; a
// click stores the colour's hex text under the note's "color" (not undoable;
// the flow's auto-save keeps it).
class NoteColorPicker final : public QWidget {
    Q_OBJECT
public:
    static const QList<NoteColor>& noteColors();
    static inline const QString defaultHex = QStringLiteral("#F2D949");

    NoteColorPicker(WorkflowNodePtr node, WorkflowViewModel& workflowVM, QWidget* parent = nullptr);

    WorkflowNodePtr node() const { return m_node; }
    // The stored colour when it is text, else Yellow.
    static QString currentHex(const WorkflowNode& node);
    QList<NoteColorSwatch*> swatches() const { return m_swatches; }

private:
    void refresh();

    WorkflowNodePtr m_node;
    WorkflowViewModel& m_workflowVM;
    QList<NoteColorSwatch*> m_swatches;
};
