#pragma once

#include "model/workflowsnapshot.h"

#include <QWidget>

#include <functional>

class AppRouter;
class CoachTourController;
class HomeViewModel;
class QLabel;
class QListWidget;
class QStackedWidget;
class UpdatePill;

// The library screen: the flows in a plain list (activating one opens it),
// the update pill in the toolbar row, and the receiver of flows opened from
// outside ("importWorkflowFiles"): one flow is offered for import first,
// several are imported at once.
class HomeView : public QWidget {
    Q_OBJECT
public:
    using ConfirmImport = std::function<bool(const WorkflowSnapshot& flow)>;

    HomeView(HomeViewModel& homeVM, AppRouter& router, CoachTourController* coach, UpdatePill* pill,
             QWidget* parent = nullptr);

    // Replaces the question asked before importing one flow (tests answer it).
    void setConfirmImport(ConfirmImport confirm) { m_confirmImport = std::move(confirm); }
    QListWidget* list() const { return m_list; }

    // Takes flows handed over from outside, as the notification does.
    void receiveImport(const QList<WorkflowSnapshot>& flows);

private:
    void rebuild();

    HomeViewModel& m_homeVM;
    AppRouter& m_router;
    CoachTourController* m_coach;
    ConfirmImport m_confirmImport;
    QListWidget* m_list;
    QLabel* m_status;
    QStackedWidget* m_stack;
};
