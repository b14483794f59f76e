#include "ui/coach/coachstate.h"

#include "model/workflow.h"

namespace {

bool hasNodeOfType(const Workflow& flow, QLatin1String typeID)
{
    for (const WorkflowNodePtr& node : flow.nodes())
        if (node->typeID() == typeID)
            return true;
    return false;
}

bool hasNodeWithPrefix(const Workflow& flow, QLatin1String prefix)
{
    for (const WorkflowNodePtr& node : flow.nodes())
        if (node->typeID().startsWith(prefix))
            return true;
    return false;
}

}  // namespace

std::optional<CoachStep> coachStepFromRawValue(int raw)
{
    if (raw < 1 || raw > kCoachStepCount)
        return std::nullopt;
    return CoachStep(raw);
}

std::optional<CoachStep> nextCoachStep(CoachStep step)
{
    return coachStepFromRawValue(coachStepRawValue(step) + 1);
}

QString coachStepTitle(CoachStep step)
{
    switch (step) {
    case CoachStep::OpenNewFlow: return QStringLiteral("Start a new flow");
    case CoachStep::DragDirectoryChanged: return QStringLiteral("Drag Directory Changed onto the canvas");
    case CoachStep::DragNotification: return QStringLiteral("Now drag a Notification action");
    case CoachStep::ConnectNodes: return QStringLiteral("Connect them");
    case CoachStep::ConfigureNotification: return QStringLiteral("Configure the notification");
    case CoachStep::RunFlow: return QStringLiteral("Press Run");
    }
    return {};
}

QString coachStepBody(CoachStep step, const Workflow* flow)
{
    switch (step) {
    case CoachStep::OpenNewFlow:
        return QStringLiteral("Click New Flow in the sidebar. Flows live on a canvas \u2014 each one runs on your "
                              "computer.");
    case CoachStep::DragDirectoryChanged:
        if (flow && hasNodeWithPrefix(*flow, QLatin1String("trigger."))
            && !hasNodeOfType(*flow, QLatin1String("trigger.directory_changed")))
            return QStringLiteral("Almost \u2014 for this tour we want Directory Changed. Drag that one, or hit Show "
                                  "me how.");
        return QStringLiteral("Triggers fire when something happens on your computer. This one watches a folder.");
    case CoachStep::DragNotification:
        if (flow && hasNodeWithPrefix(*flow, QLatin1String("action."))
            && !hasNodeOfType(*flow, QLatin1String("action.notification")))
            return QStringLiteral("Almost \u2014 for this tour we want Notification. Drag that one, or hit Show me "
                                  "how.");
        return QStringLiteral("Actions do something when the trigger fires. This one shows a desktop notification.");
    case CoachStep::ConnectNodes:
        return QStringLiteral("Drag from the trigger's output (right side) to the notification's input (left side).");
    case CoachStep::ConfigureNotification:
        return QStringLiteral("Click the Notification node, then set a Title and Body in the inspector on the right.");
    case CoachStep::RunFlow:
        return QStringLiteral("I'll drop a file in your watch folder so the trigger fires for real.");
    }
    return {};
}

CoachAnchorID coachStepAnchor(CoachStep step)
{
    return allCoachAnchorIDs[std::size_t(coachStepRawValue(step) - 1)];
}

QString CoachState::key() const
{
    switch (m_kind) {
    case Kind::Action: return QStringLiteral("action.") + QString::number(coachStepRawValue(m_step));
    case Kind::Dormant: return QStringLiteral("dormant");
    case Kind::Welcome: return QStringLiteral("welcome");
    case Kind::End: return QStringLiteral("end");
    }
    return {};
}
