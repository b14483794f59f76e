#pragma once

#include "ui/builder/buildercapsulemodel.h"

#include <QWidget>

class QLabel;
class QScrollArea;

// The review panel: the latest build's attention items in three groups, each
// red or amber row with a "Review" button that selects its node, and a footer
// while any item holds the triggers off. Shown as a popup on the bar's
// checklist button; closing it by any means clears the model's flag.
class FlowBuilderChecklistView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    static constexpr int kMaxScrollHeight = 380;

    explicit FlowBuilderChecklistView(BuilderCapsuleModel& model, QWidget* parent = nullptr);
    void rebuild();
    QLabel* summaryLabel() const { return m_summary; }
    QWidget* footer() const { return m_footer; }
    QWidget* rows() const { return m_rows; }

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    BuilderCapsuleModel& m_model;
    QLabel* m_summary;
    QScrollArea* m_scroll;
    QWidget* m_rows = nullptr;
    QWidget* m_footer;
};
