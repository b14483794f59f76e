#pragma once

#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>

class InspectorServices;
class InspectorStoreQueue;
class WorkflowUIState;
class WorkflowViewModel;

// What every view of one inspector panel reads and writes through: the open
// flow's model and layout state, the services, the panel's store queue and
// its open field groups (which live as long as the panel). Owned by the
// panel; its views hold a reference.
struct InspectorContext {
    WorkflowViewModel& model;
    WorkflowUIState& uiState;
    InspectorServices& services;
    InspectorStoreQueue& storeQueue;
    QSet<QString>& expandedGroups;
    std::function<void(const QUuid&)> onOpenFlow;
};
