#pragma once

#include "ui/runs-model/runsparkline.h"

#include <QWidget>

// A flow's newest run outcomes as 3 × 12 px bars, 2 px apart, oldest first.
class RunSparklineView final : public QWidget {
    Q_OBJECT
public:
    explicit RunSparklineView(RunSparkline sparkline = {}, QWidget* parent = nullptr);

    void setSparkline(const RunSparkline& sparkline);
    const RunSparkline& sparkline() const { return m_sparkline; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RunSparkline m_sparkline;
};
