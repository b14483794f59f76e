#pragma once

#include <QWidget>

class AppRouter;
class Workflow;

// What the detail column shows for an open flow until the flow editor joins
// this window: the flow's name, its nodes and triggers, and the way back.
class FlowSummaryView : public QWidget {
    Q_OBJECT
public:
    FlowSummaryView(Workflow& flow, AppRouter& router, QWidget* parent = nullptr);
};
