#pragma once

#include "platform/optionalservice.h"
#include "platform/required.h"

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
    Required<WorkflowViewModel> model;
    Required<WorkflowUIState> uiState;
    Required<InspectorServices> services;
    Required<InspectorStoreQueue> storeQueue;
    Required<QSet<QString>> expandedGroups;
    // Opens another flow (a row of the flow summary's USED BY); none in a
    // called flow's nested inspector, where such a row opens nothing.
    OptionalCall<void(const QUuid&)> onOpenFlow;
};
