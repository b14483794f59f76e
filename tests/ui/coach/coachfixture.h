#pragma once

// The tour over real parts: the editor model of a real flow (the real engine
// on a small pool, a real SQLite file), the tour's node types under their
// own ids with executors of the test's own, preferences in a temporary file,
// and the manual scheduler the controller and the model share.

#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "ui/coach/coachtourcontroller.h"
#include "ui/common/onboardingmanager.h"
#include "ui/editor/modelfixture.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

struct CoachFixture : ModelFixture {
    CoachFixture()
    {
        defineTourType("trigger.directory_changed", NodeCategory::Trigger, false);
        defineTourType("trigger.schedule", NodeCategory::Trigger, false);
        defineTourType("action.notification", NodeCategory::Action, true);
        defineTourType("action.delay", NodeCategory::Action, true);
        executors.registerExecutor("trigger.directory_changed", step());
        executors.registerExecutor("action.delay", step());
        // A notification fails when its title says so.
        executors.registerExecutor("action.notification", std::make_shared<FunctionExecutor>(
            [](const WorkflowNodeData& node, const Payload& input, ExecutionContext&) -> NodeOutput {
                if (node.config.value("title").stringValue() == QStringLiteral("fail"))
                    throw std::runtime_error("no notification service");
                return NodeOutput::payload(input);
            }));
        QFile::remove(CoachTourController::tourFolder() + "/welcome.txt");
    }

    // A type with the ports the tour joins: "outlet_output" and, for an
    // action, "inlet_input".
    void defineTourType(const QString& id, NodeCategory category, bool inlet)
    {
        NodeTypeDefinition definition;
        definition.id = id;
        definition.category = category;
        definition.name = id;
        if (inlet)
            definition.ports.append(editorPort("inlet_input", PortDirection::Inlet));
        definition.ports.append(editorPort("outlet_output", PortDirection::Outlet));
        types.registerDefinition(definition);
    }

    // The tour's flow: a Directory Changed trigger and a Notification,
    // joined or not, the notification titled as given.
    void buildTourFlow(bool joined, const QString& title = "Hi", const QString& body = "There")
    {
        kit.add("watch", "trigger.directory_changed", {{"watchPath", AnyCodable(QStringLiteral("/tmp"))}});
        kit.add("note", "action.notification",
                {{"title", AnyCodable(title)}, {"body", AnyCodable(body)}});
        if (joined)
            kit.flow->putConnection(Connection{QUuid::createUuid(), kit.id("watch"), "outlet_output", kit.id("note"),
                                               "inlet_input"});
    }

    // Posts "Show me how" as the tour's card does.
    void showMeHow(CoachStep step)
    {
        center.post(OnboardingNotifications::coachShowMeHowRequested, nullptr,
                    {{OnboardingNotifications::coachStepKey, coachStepRawValue(step)}});
    }

    QTemporaryDir prefsDir;
    Preferences preferences{std::make_unique<QSettings>(prefsDir.filePath("p.ini"), QSettings::IniFormat)};
    OnboardingManager onboarding{preferences};
    CoachTourController coach{onboarding, scheduler, center};
};
