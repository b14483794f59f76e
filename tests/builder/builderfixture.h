#pragma once

#include "builder/graphapplier.h"
#include "builder/stagingevent.h"
#include "catalog/builtin/definitionhelpers.h"
#include "catalog/nodetyperegistry.h"
#include "model/workflow.h"
#include "support/manualclock.h"

#include <QList>
#include <QString>

#include <memory>
#include <ostream>

// A small catalogue whose types exercise every rule of the applier: text,
// file and image ports, a yes/no condition, a dropdown, number, boolean and
// path fields, a secret, a destructive type, a type with three outlets and a
// "test." type that is never suggested.
inline QList<NodeTypeDefinition> fixtureTypes()
{
    using Type = ConfigFieldType;
    QList<NodeTypeDefinition> types;

    NodeTypeDefinition watch = catalogType("trigger.file_changed", NodeCategory::Trigger, "File Changed", "doc",
                                           "Fires when a file changes", {catalogOutlet("outlet_output", "Output", PortDataType::Json)});
    watch.configSchema = {CatalogField("path", "Path", Type::FilePath), CatalogField("recursive", "Recursive", Type::Boolean)};
    watch.outputVariables = {{"filePath", "The file"}, {"fileName", "Its name"}};
    types.append(watch);

    NodeTypeDefinition timer = catalogType("trigger.timer", NodeCategory::Trigger, "Timer", "clock", "Fires on time",
                                           {catalogOutlet("outlet_output", "Output", PortDataType::Any)});
    timer.configSchema = {CatalogField("interval", "Interval", Type::Number)};
    timer.outputVariables = {{"firedAt", "When"}};
    types.append(timer);

    NodeTypeDefinition condition = catalogType(
        "condition.if", NodeCategory::Condition, "If", "branch", "Branches",
        {catalogInlet("inlet_input", "Input", PortDataType::Any), catalogOutlet("outlet_yes", "Yes", PortDataType::Any),
         catalogOutlet("outlet_no", "No", PortDataType::Any)});
    types.append(condition);

    NodeTypeDefinition move = catalogType("action.move", NodeCategory::Action, "Move File", "folder", "Moves a file",
                                          {catalogInlet("inlet_input", "Input", PortDataType::Any),
                                           catalogOutlet("outlet_output", "Output", PortDataType::File)});
    move.configSchema = {CatalogField("destination", "Destination", Type::DirectoryPath),
                         CatalogField("mode", "Mode", Type::Dropdown).options({{"move", "Move"}, {"copy", "Copy"}}),
                         CatalogField("retries", "Retries", Type::Number)};
    move.outputVariables = {{"movedPath", "Where it went"}};
    move.isDestructive = true;
    types.append(move);

    NodeTypeDefinition text = catalogType("action.text", NodeCategory::Action, "Write Text", "text", "Writes text",
                                          {catalogInlet("inlet_text", "Text", PortDataType::String),
                                           catalogOutlet("outlet_output", "Output", PortDataType::String)});
    text.configSchema = {CatalogField("content", "Content", Type::TextArea), CatalogField("token", "Token", Type::Text).secret()};
    types.append(text);

    NodeTypeDefinition image = catalogType("ai.image", NodeCategory::Ai, "Image", "photo", "Makes an image",
                                           {catalogInlet("inlet_input", "Input", PortDataType::Any),
                                            catalogOutlet("outlet_image", "Image", PortDataType::Image)});
    types.append(image);

    NodeTypeDefinition fan = catalogType("action.fan", NodeCategory::Action, "Fan Out", "fan", "Three ways",
                                         {catalogInlet("inlet_input", "Input", PortDataType::Any),
                                          catalogOutlet("outlet_a", "A", PortDataType::Any),
                                          catalogOutlet("outlet_b", "B", PortDataType::Any),
                                          catalogOutlet("outlet_c", "C", PortDataType::Any)});
    types.append(fan);

    NodeTypeDefinition note = catalogType("note", NodeCategory::Utility, "Note", "note", "A sticky note", {});
    note.configSchema = {CatalogField("text", "Note", Type::TextArea)};
    types.append(note);

    types.append(catalogType("test.probe", NodeCategory::Utility, "Probe", "probe", "Testing only",
                             {catalogInlet("inlet_input", "Input", PortDataType::Any)}));
    return types;
}

// The fixture catalogue and a clock for scratch flows.
class BuilderFixture {
public:
    BuilderFixture()
        : m_registry([](const SystemDependency&) { return true; })
    {
        for (const NodeTypeDefinition& definition : fixtureTypes())
            m_registry.registerDefinition(definition);
    }

    NodeTypeRegistry& registry() { return m_registry; }
    std::unique_ptr<Workflow> newFlow(const QString& name = QStringLiteral("Scratch"))
    {
        return std::make_unique<Workflow>(QUuid::createUuid(), name, m_registry, m_clock);
    }
    // A node with a chosen id, so tests can fix the order by id.
    WorkflowNodePtr putNode(Workflow& flow, const QString& idText, const QString& typeID, QPointF position,
                            const AnyCodable::Map& config = {})
    {
        auto node = std::make_shared<WorkflowNode>(QUuid::fromString(idText), typeID, position, config);
        flow.putNode(node);
        return node;
    }

private:
    NodeTypeRegistry m_registry;
    ManualClock m_clock;
};

// Ids whose text order is their number: "00000000-0000-0000-0000-00000000000N".
inline QString fixedID(int n)
{
    return QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// The events as short texts, so a whole sequence compares in one line.
inline QStringList eventKinds(const QList<StagingEvent>& events)
{
    static const char* const names[] = {"narration", "nodeAdded", "connectionAdded", "configFilled", "configWarning",
                                        "nodeRemoved", "connectionRemoved", "buildFailed", "buildCompleted"};
    QStringList kinds;
    for (const StagingEvent& event : events)
        kinds.append(QString::fromLatin1(names[event.value.index()]));
    return kinds;
}

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Failure messages show errors by their text and events by their kind.
inline void PrintTo(const ApplyError& error, std::ostream* os)
{
    *os << error.message().toStdString();
}

inline void PrintTo(const StagingEvent& event, std::ostream* os)
{
    *os << eventKinds({event}).first().toStdString();
    if (const auto* narration = event.as<StagingEvent::Narration>())
        *os << " \"" << narration->text.toStdString() << '"';
    else if (const auto* warning = event.as<StagingEvent::ConfigWarning>())
        *os << " " << warning->key.toStdString() << ": " << warning->message.toStdString();
    else if (const auto* filled = event.as<StagingEvent::ConfigFilled>())
        *os << " " << filled->key.toStdString() << "=" << filled->value.description().toStdString();
}
