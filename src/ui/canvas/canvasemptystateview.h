#pragma once

#include <QWidget>

// The hint on an empty canvas: a small picture of a trigger, a transformer
// and an action joined by dashed lines, above one line that says how to
// begin. Static; it ignores the mouse, so the canvas under it stays usable.
class CanvasEmptyStateView final : public QWidget {
    Q_OBJECT
public:
    static inline const QString hintText = QStringLiteral("Drag a node or right-click to add a trigger");

    explicit CanvasEmptyStateView(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
