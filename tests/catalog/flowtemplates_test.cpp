#include "catalog/templates/flowtemplate.h"
#include "model/flowgraph.h"
#include "model/workflow.h"
#include "support/builtinregistryscope.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using Config = AnyCodable::Map;

struct NodeSpec {
    const char* type;
    double x;
    double y;
    Config written; // the keys the builder writes, over the type's defaults
    // Written keys whose exact text the behaviour tests check instead.
    QStringList checkedByBehaviour = {};
};

struct LinkSpec {
    int from;
    const char* sourcePort;
    int to;
    const char* targetPort = "inlet_input";
};

struct TemplateSpec {
    const char* id;
    QList<NodeSpec> nodes; // creation order, which is also the order along the connections
    QList<LinkSpec> links;
};

const char* const kArchiveScript =
    "/bin/mkdir -p ~/Documents/Screenshots-Archive\n/usr/bin/find ~/Desktop -maxdepth 1 -name 'Screen Shot*' "
    "-mtime +3 -exec /bin/mv {} ~/Documents/Screenshots-Archive/ \\;\n/usr/bin/find ~/Desktop -maxdepth 1 -name "
    "'Screenshot*' -mtime +3 -exec /bin/mv {} ~/Documents/Screenshots-Archive/ \\;";
// Every template: nodes, positions, written configuration and connections.
const QList<TemplateSpec>& templateSpecs()
{
    static const QList<TemplateSpec> specs = {
        {"file-backup-notifier",
         {{"trigger.file_changed", 100, 200, {}},
          {"action.notification", 450, 200, {{"title", "File Changed"}, {"body", "{{filePath}} was {{changeType}}"}}}},
         {{0, "outlet_output", 1}}},
        {"download-organizer",
         {{"trigger.file_changed", 100, 200, {{"watchPath", "~/Downloads"}, {"eventTypes", "created"}}},
          {"condition.compare", 400, 200, {{"field", "filePath"}, {"operator", "is_not_empty"}}},
          {"action.script", 700, 150, {{"script", "echo \"Organizing: $PAYLOAD_filePath\""}}}},
         {{0, "outlet_output", 1}, {1, "outlet_yes", 2}}},
        {"scheduled-reminder",
         {{"trigger.schedule", 100, 200, {{"interval", "1h"}}},
          {"action.notification", 450, 200, {{"title", "Reminder"}, {"body", "Time for your scheduled check-in!"}}}},
         {{0, "outlet_output", 1}}},
        {"app-launch-logger",
         {{"trigger.app_event", 100, 200, {{"event", "launch"}}},
          {"utility.log", 450, 200, {{"label", "App Launch"}}}},
         {{0, "outlet_output", 1}}},
        {"ai-file-summarizer",
         {{"trigger.file_changed", 100, 200, {}},
          {"ai.prompt", 400, 200, {{"prompt", "Summarize the following text in under 50 words:\n\n{{payload}}"}}},
          {"action.notification", 700, 200, {{"title", "File Summary"}, {"body", "{{result}}"}}}},
         {{0, "outlet_output", 1}, {1, "outlet_result", 2}}},
        {"smart-classifier",
         {{"trigger.file_changed", 100, 200, {}},
          {"ai.prompt", 400, 200,
           {{"prompt", "Classify the following content into one of these categories: important, routine, spam.\n\n"
                       "Respond with only the category name.\n\nContent: {{payload}}"}}},
          {"condition.compare", 700, 200, {{"field", "result"}, {"operator", "equals"}, {"value", "important"}}},
          {"action.notification", 1000, 150,
           {{"title", "Important Item Detected"}, {"body", "{{result}}: {{filePath}}"}}}},
         {{0, "outlet_output", 1}, {1, "outlet_result", 2}, {2, "outlet_yes", 3}}},
        {"build-watcher",
         {{"trigger.file_changed", 100, 200, {{"recursive", true}}},
          {"action.script", 400, 200, {{"script", ""}}, {"script"}},
          {"condition.compare", 700, 200, {{"field", "output"}, {"operator", "is_not_empty"}}},
          {"action.notification", 1000, 150, {{"title", "Build Failed"}, {"body", "{{output}}"}}}},
         {{0, "outlet_output", 1}, {1, "outlet_exit_code", 2}, {2, "outlet_yes", 3}}},
        {"api-health-check",
         {{"trigger.schedule", 100, 200, {{"interval", "5m"}}},
          {"action.api_request", 400, 200, {{"method", "GET"}, {"url", "https://api.example.com/health"}}},
          {"condition.compare", 700, 200, {{"field", "statusCode"}, {"operator", "greater_than"}, {"value", "299"}}},
          {"action.notification", 1000, 150,
           {{"title", "API Health Alert"}, {"body", "API returned status {{statusCode}}"}}}},
         {{0, "outlet_output", 1}, {1, "outlet_status", 2}, {2, "outlet_yes", 3}}},
        {"hourly-system-log",
         {{"trigger.schedule", 100, 200, {{"interval", "1h"}}},
          {"action.script", 400, 200, {{"script", "uptime && df -h / && free -h"}}},
          {"utility.log", 700, 200, {{"label", "System Status"}}}},
         {{0, "outlet_output", 1}, {1, "outlet_output", 2}}},
        {"file-organizer",
         {{"trigger.directory_changed", 100, 200, {{"watchPath", "~/Downloads"}, {"eventTypes", "created"}}},
          {"condition.compare", 400, 200, {{"field", "fileName"}, {"operator", "ends_with"}, {"value", ".pdf"}}},
          {"action.move_file", 700, 150,
           {{"destination", "~/Documents/PDFs/{{fileName}}"}, {"createDirectories", true}}}},
         {{0, "outlet_output", 1}, {1, "outlet_yes", 2}}},
        {"ai-text-summarizer",
         {{"trigger.schedule", 100, 200, {{"interval", "1h"}}},
          {"action.api_request", 400, 200, {{"method", "GET"}, {"url", "https://api.example.com/content"}}},
          {"ai.prompt", 700, 200,
           {{"prompt", "Summarize the following content in 2-3 bullet points:\n\n{{responseBody}}"}}},
          {"action.notification", 1000, 200, {{"title", "Content Summary"}, {"body", "{{result}}"}}}},
         {{0, "outlet_output", 1}, {1, "outlet_response", 2}, {2, "outlet_result", 3}}},
        {"clipboard-logger",
         {{"trigger.clipboard", 100, 200, {}},
          {"transformer.template", 400, 200, {{"template", "[{{timestamp}}] {{text}}"}, {"outputKey", "text"}}},
          {"action.log_to_file", 700, 200,
           {{"filePath", "~/Documents/clipboard-log.txt"}, {"format", "text"}, {"lineTemplate", "{{text}}"}}}},
         {{0, "outlet_output", 1}, {1, "outlet_output", 2}}},
        {"system-health-monitor",
         {{"emitter.resource_monitor", 100, 200, {{"metric", "cpu_usage"}, {"pollInterval", "10s"}}},
          {"condition.compare", 400, 200, {{"field", "cpuUsage"}, {"operator", "greater_than"}, {"value", "80"}}},
          {"action.notification", 700, 150,
           {{"title", "High CPU Alert"}, {"body", "CPU usage is at {{cpuUsage}}%"}}}},
         {{0, "outlet_output", 1}, {1, "outlet_yes", 2}}},
        {"webhook-handler",
         {{"trigger.webhook", 100, 200, {{"path", "/incoming"}, {"method", "POST"}}},
          {"ai.prompt", 400, 200,
           {{"prompt", "Extract the key information from this webhook payload and format it as a concise JSON "
                       "summary:\n\n{{body}}"},
            {"outputSchema", "{\"type\": \"object\"}"}}},
          {"action.api_request", 700, 200,
           {{"method", "POST"},
            {"url", "https://api.example.com/processed"},
            {"body", "{\"summary\": {{result}}}"}}}},
         {{0, "outlet_output", 1}, {1, "outlet_result", 2}}},
        {"hazel-unzip-and-trash",
         {{"trigger.directory_changed", 100, 200, {{"watchPath", "~/Downloads"}, {"eventTypes", "created"}}},
          {"condition.compare", 400, 200, {{"field", "fileName"}, {"operator", "ends_with"}, {"value", ".zip"}}},
          {"action.script", 700, 150,
           {{"script",
             "cd \"$(dirname \"$PAYLOAD_filePath\")\" && /usr/bin/unzip -o -q \"$PAYLOAD_filePath\""}}},
          {"action.move_trash", 1000, 150, {}}},
         {{0, "outlet_output", 1}, {1, "outlet_yes", 2}, {2, "outlet_output", 3}}},
        {"hazel-install-dmg",
         {{"trigger.directory_changed", 100, 200, {{"watchPath", "~/Downloads"}, {"eventTypes", "created"}}},
          {"condition.compare", 400, 200, {{"field", "fileName"}, {"operator", "ends_with"}, {"value", ".dmg"}}},
          {"action.script", 700, 150, {{"script", ""}}, {"script"}},
          {"action.move_trash", 1000, 150, {}}},
         {{0, "outlet_output", 1}, {1, "outlet_yes", 2}, {2, "outlet_output", 3}}},
        {"hazel-images-to-photos",
         {{"trigger.directory_changed", 100, 200, {{"watchPath", "~/Pictures/Inbox"}, {"eventTypes", "created"}}},
          {"action.script", 450, 200, {{"script", ""}}, {"script"}}},
         {{0, "outlet_output", 1}}},
        {"hazel-txt-to-obsidian",
         {{"trigger.directory_changed", 100, 200, {{"watchPath", "~/Dropbox/IFTTT"}, {"eventTypes", "created"}}},
          {"condition.compare", 400, 200, {{"field", "fileName"}, {"operator", "ends_with"}, {"value", ".txt"}}},
          {"action.script", 700, 150, {{"script", ""}}, {"script"}},
          {"action.move_file", 1000, 150,
           {{"destination", "~/Documents/Obsidian/Inbox/{{output}}"}, {"createDirectories", true}}}},
         {{0, "outlet_output", 1}, {1, "outlet_yes", 2}, {2, "outlet_output", 3}}},
        {"hazel-sort-documents-by-ext",
         {{"trigger.directory_changed", 100, 200, {{"watchPath", "~/Documents"}, {"eventTypes", "created"}}},
          {"condition.compare", 400, 200, {{"field", "fileName"}, {"operator", "ends_with"}, {"value", ".pdf"}}},
          {"action.move_file", 700, 150,
           {{"destination", "~/Documents/PDFs/{{fileName}}"}, {"createDirectories", true}}}},
         {{0, "outlet_output", 1}, {1, "outlet_yes", 2}}},
        {"hazel-archive-old-screenshots",
         {{"trigger.schedule", 100, 200, {{"interval", "custom"}, {"customSeconds", 86400.0}}},
          {"action.script", 450, 200, {{"script", kArchiveScript}}}},
         {{0, "outlet_output", 1}}},
        {"hazel-color-code-unused-apps",
         {{"trigger.schedule", 100, 200, {{"interval", "custom"}, {"customSeconds", 604800.0}}},
          {"action.script", 450, 200, {{"script", ""}}, {"script"}}},
         {{0, "outlet_output", 1}}},
        {"hazel-clean-desktop",
         {{"trigger.directory_changed", 100, 200,
           {{"watchPath", "~/Desktop"}, {"eventTypes", "created"}, {"recursive", false}}},
          {"action.script", 400, 200, {{"script", ""}}, {"script"}},
          {"condition.compare", 700, 200, {{"field", "output"}, {"operator", "equals"}, {"value", "move"}}},
          {"action.move_file", 1000, 150,
           {{"destination", "~/Desktop-Holding/{{fileName}}"}, {"createDirectories", true}, {"overwrite", false}}}},
         {{0, "outlet_output", 1}, {1, "outlet_output", 2}, {2, "outlet_yes", 3}}},
    };
    return specs;
}

const FlowTemplate* findTemplate(const QString& id)
{
    for (const FlowTemplate& entry : FlowTemplate::builtIn()) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

// The built node that matches a spec: positions are unique within a template.
WorkflowNodePtr nodeAt(const Workflow& flow, const NodeSpec& spec)
{
    for (const WorkflowNodePtr& node : flow.nodes()) {
        if (node->typeID() == QLatin1String(spec.type) && node->position() == QPointF(spec.x, spec.y))
            return node;
    }
    return nullptr;
}

bool hasPort(const NodeTypeDefinition& definition, const QString& portID, PortDirection direction)
{
    for (const PortDefinition& port : definition.ports) {
        if (port.id == portID && port.direction == direction)
            return true;
    }
    return false;
}

class FlowTemplatesTest : public ::testing::Test {
protected:
    BuiltInRegistryScope m_scope;
};

TEST_F(FlowTemplatesTest, ListHoldsTheTwentyTwoEntriesInOrder)
{
    struct Entry {
        const char* id;
        const char* name;
        FlowTemplateCategory category;
        const char* icon;
        int steps;
    };
    using C = FlowTemplateCategory;
    const Entry expected[] = {
        {"file-backup-notifier", "File Backup Notifier", C::Files, "doc.badge.arrow.up", 2},
        {"download-organizer", "Download Organizer", C::Files, "arrow.down.doc", 3},
        {"scheduled-reminder", "Scheduled Reminder", C::Productivity, "bell.badge", 2},
        {"app-launch-logger", "App Launch Logger", C::Productivity, "app.badge.checkmark", 2},
        {"ai-file-summarizer", "AI File Summarizer", C::Ai, "doc.text.magnifyingglass", 3},
        {"smart-classifier", "Smart Classifier", C::Ai, "tag.fill", 4},
        {"build-watcher", "Build Watcher", C::Developer, "hammer.fill", 4},
        {"api-health-check", "API Health Check", C::Developer, "heart.text.square", 4},
        {"hourly-system-log", "Hourly System Log", C::System, "desktopcomputer", 3},
        {"file-organizer", "File Organizer", C::Files, "folder.badge.gearshape", 3},
        {"ai-text-summarizer", "AI Text Summarizer", C::Ai, "text.magnifyingglass", 4},
        {"clipboard-logger", "Clipboard Logger", C::Productivity, "doc.on.clipboard.fill", 3},
        {"system-health-monitor", "System Health Monitor", C::System, "gauge.with.dots.needle.67percent", 3},
        {"webhook-handler", "Webhook Handler", C::Developer, "arrow.left.arrow.right", 3},
        {"hazel-unzip-and-trash", "Unzip Downloads, Trash the Zip", C::Files, "archivebox", 4},
        {"hazel-install-dmg", "Install Apps from DMGs, Trash the DMG", C::Files, "externaldrive.badge.checkmark", 4},
        {"hazel-images-to-photos", "Auto-Import Images into Photos", C::Files, "photo.on.rectangle.angled", 2},
        {"hazel-txt-to-obsidian", "Forward Notes to Obsidian (.txt \u2192 .md)", C::Productivity, "doc.text.fill", 3},
        {"hazel-sort-documents-by-ext", "Sort Documents by Extension", C::Files, "folder.badge.gearshape", 3},
        {"hazel-archive-old-screenshots", "Archive Old Screenshots", C::System, "tray.full", 2},
        {"hazel-color-code-unused-apps", "Color-Code Unused Apps (advanced)", C::System, "tag.circle", 2},
        {"hazel-clean-desktop", "Keep the Desktop Clean", C::Files, "macwindow.on.rectangle", 3},
    };

    const QList<FlowTemplate>& list = FlowTemplate::builtIn();
    ASSERT_EQ(list.size(), qsizetype(std::size(expected)));
    EXPECT_EQ(&list, &FlowTemplate::builtIn()) << "one list per process";
    QSet<QString> ids;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const FlowTemplate& entry = list[i];
        SCOPED_TRACE(entry.id.toStdString());
        EXPECT_EQ(entry.id, QString::fromUtf8(expected[i].id));
        EXPECT_EQ(entry.name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(entry.category, expected[i].category);
        EXPECT_EQ(entry.icon, QString::fromUtf8(expected[i].icon));
        EXPECT_EQ(entry.nodeDescriptions.size(), expected[i].steps);
        EXPECT_FALSE(entry.description.isEmpty());
        ASSERT_NE(entry.builder, nullptr);
        ids.insert(entry.id);
    }
    EXPECT_EQ(ids.size(), list.size()) << "ids are unique";

    // The flow builder's three examples are all found.
    for (const char* id : {"file-backup-notifier", "download-organizer", "smart-classifier"})
        EXPECT_NE(findTemplate(QString::fromLatin1(id)), nullptr) << id;
    EXPECT_EQ(findTemplate(QStringLiteral("hazel-txt-to-obsidian"))->name.size(), 38);
}

TEST(FlowTemplateCategoryTest, RawValuesOrderParsingAndHashing)
{
    using C = FlowTemplateCategory;
    const QList<C> order = {C::Productivity, C::Files, C::Ai, C::Developer, C::System};
    EXPECT_EQ(allFlowTemplateCategories(), order);
    const QStringList raw = {"productivity", "files", "ai", "developer", "system"};
    for (int i = 0; i < order.size(); ++i) {
        EXPECT_EQ(flowTemplateCategoryRawValue(order[i]), raw[i]);
        EXPECT_EQ(flowTemplateCategoryFromRawValue(raw[i]), order[i]);
        EXPECT_EQ(qHash(order[i], 7), qHash(raw[i], 7));
    }
    for (const char* text : {"Files", "AI", "", "system "})
        EXPECT_EQ(flowTemplateCategoryFromRawValue(QString::fromLatin1(text)), std::nullopt) << text;
}

TEST_F(FlowTemplatesTest, BuildersMakeTheTabledNodesConfigurationsAndConnections)
{
    const NodeTypeRegistry& registry = m_scope.registry();
    ASSERT_EQ(templateSpecs().size(), FlowTemplate::builtIn().size());
    for (const TemplateSpec& spec : templateSpecs()) {
        SCOPED_TRACE(spec.id);
        const FlowTemplate* entry = findTemplate(QString::fromLatin1(spec.id));
        ASSERT_NE(entry, nullptr);
        const std::unique_ptr<Workflow> flow = entry->builder();
        EXPECT_EQ(flow->name(), entry->name);
        EXPECT_FALSE(flow->isEnabled());
        EXPECT_EQ(flow->folderID(), std::nullopt);
        EXPECT_EQ(flow->resultNodeID(), std::nullopt);
        EXPECT_TRUE(flow->unknownTypeIDs().isEmpty()) << flow->unknownTypeIDs().join(", ").toStdString();

        ASSERT_EQ(flow->nodes().size(), spec.nodes.size());
        QList<WorkflowNodePtr> built;
        for (const NodeSpec& nodeSpec : spec.nodes) {
            SCOPED_TRACE(nodeSpec.type);
            WorkflowNodePtr node = nodeAt(*flow, nodeSpec);
            ASSERT_NE(node, nullptr) << "no node of this type at " << nodeSpec.x << ", " << nodeSpec.y;
            EXPECT_EQ(node->customName(), std::nullopt);
            EXPECT_FALSE(node->isDisabled());
            built.append(node);

            // The type's defaults with the written keys over them, and nothing else.
            const std::optional<NodeTypeDefinition> definition = registry.definition(node->typeID());
            ASSERT_TRUE(definition);
            Config expected;
            for (const ConfigFieldSchema& field : definition->configSchema) {
                if (field.defaultValue)
                    expected.insert(field.id, *field.defaultValue);
            }
            for (auto it = nodeSpec.written.cbegin(); it != nodeSpec.written.cend(); ++it)
                expected.insert(it.key(), it.value());
            Config actual = node->config();
            if (node->typeID() == QLatin1String("trigger.webhook")) {
                const QString secret = actual.take(QStringLiteral("secret")).stringValue().value_or(QString());
                EXPECT_EQ(secret.size(), 27);
                EXPECT_TRUE(secret.startsWith(QLatin1String("wh_")));
            }
            for (const QString& key : nodeSpec.checkedByBehaviour) {
                EXPECT_TRUE(actual.value(key).stringValue().has_value()) << key.toStdString();
                actual.insert(key, expected.value(key));
            }
            EXPECT_EQ(QStringList(actual.keys()), QStringList(expected.keys()));
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                EXPECT_EQ(actual.value(it.key()), it.value())
                    << it.key().toStdString() << ": " << actual.value(it.key()).description().toStdString()
                    << " instead of " << it.value().description().toStdString();
            }
        }
        if (built.size() != spec.nodes.size())
            continue;

        // Connections: exactly the tabled ones, each between real ports.
        QSet<QString> expectedLinks;
        for (const LinkSpec& link : spec.links) {
            expectedLinks.insert(QStringLiteral("%1:%2>%3:%4")
                                     .arg(link.from)
                                     .arg(QLatin1String(link.sourcePort))
                                     .arg(link.to)
                                     .arg(QLatin1String(link.targetPort)));
        }
        QSet<QString> actualLinks;
        for (const Connection& connection : flow->connections()) {
            const int from = built.indexOf(flow->node(connection.sourceNodeID));
            const int to = built.indexOf(flow->node(connection.targetNodeID));
            actualLinks.insert(
                QStringLiteral("%1:%2>%3:%4").arg(from).arg(connection.sourcePortID).arg(to).arg(connection.targetPortID));
            const auto source = registry.definition(flow->node(connection.sourceNodeID)->typeID());
            const auto target = registry.definition(flow->node(connection.targetNodeID)->typeID());
            EXPECT_TRUE(hasPort(*source, connection.sourcePortID, PortDirection::Outlet))
                << connection.sourcePortID.toStdString();
            EXPECT_TRUE(hasPort(*target, connection.targetPortID, PortDirection::Inlet))
                << connection.targetPortID.toStdString();
        }
        EXPECT_EQ(actualLinks, expectedLinks);

        // One chain, in creation order.
        const std::optional<QList<WorkflowNodePtr>> order = flow->topologicalOrder();
        ASSERT_TRUE(order);
        EXPECT_EQ(*order, built);
    }
}

TEST_F(FlowTemplatesTest, EveryCallMakesAnIndependentEqualFlow)
{
    const auto shape = [](const Workflow& flow) {
        QStringList lines;
        for (const WorkflowNodePtr& node : flow.nodes()) {
            Config config = node->config();
            config.remove(QStringLiteral("secret"));
            lines << QStringLiteral("%1@%2,%3 %4")
                         .arg(node->typeID())
                         .arg(node->position().x())
                         .arg(node->position().y())
                         .arg(QString::fromUtf8(AnyCodable(config).jsonText()));
        }
        for (const Connection& connection : flow.connections()) {
            lines << QStringLiteral("%1@%2 %3 > %4@%5 %6")
                         .arg(flow.node(connection.sourceNodeID)->typeID())
                         .arg(flow.node(connection.sourceNodeID)->position().x())
                         .arg(connection.sourcePortID)
                         .arg(flow.node(connection.targetNodeID)->typeID())
                         .arg(flow.node(connection.targetNodeID)->position().x())
                         .arg(connection.targetPortID);
        }
        lines.sort();
        return lines;
    };
    const auto ids = [](const Workflow& flow) {
        QSet<QUuid> all{flow.id()};
        for (const WorkflowNodePtr& node : flow.nodes())
            all.insert(node->id());
        for (const Connection& connection : flow.connections())
            all.insert(connection.id);
        return all;
    };

    for (const FlowTemplate& entry : FlowTemplate::builtIn()) {
        SCOPED_TRACE(entry.id.toStdString());
        const std::unique_ptr<Workflow> first = entry.builder();
        const std::unique_ptr<Workflow> second = entry.builder();
        EXPECT_EQ(first->name(), second->name());
        EXPECT_EQ(shape(*first), shape(*second));
        EXPECT_TRUE(ids(*first).intersect(ids(*second)).isEmpty());
    }

    // The one difference the webhook flows may show: their secrets.
    const FlowTemplate* webhook = findTemplate(QStringLiteral("webhook-handler"));
    const auto secretOf = [](const Workflow& flow) {
        for (const WorkflowNodePtr& node : flow.nodes()) {
            if (node->typeID() == QLatin1String("trigger.webhook"))
                return node->config().value(QStringLiteral("secret")).stringValue();
        }
        return std::optional<QString>();
    };
    EXPECT_NE(secretOf(*webhook->builder()), secretOf(*webhook->builder()));
}

TEST_F(FlowTemplatesTest, UnchangedScriptsAreStoredByteForByte)
{
    struct Case {
        const char* id;
        int bytes;
    };
    for (const Case& c : {Case{"hazel-archive-old-screenshots", 284}}) {
        SCOPED_TRACE(c.id);
        const std::unique_ptr<Workflow> flow = findTemplate(QString::fromLatin1(c.id))->builder();
        for (const WorkflowNodePtr& node : flow->nodes()) {
            if (node->typeID() != QLatin1String("action.script"))
                continue;
            const QByteArray script = node->config().value(QStringLiteral("script")).stringValue()->toUtf8();
            EXPECT_EQ(script.size(), c.bytes);
            EXPECT_FALSE(script.endsWith('\n'));
        }
    }
}

TEST_F(FlowTemplatesTest, DestructiveWarningsFollowTheMoveAndTrashSettings)
{
    // Move File warns while overwrite is on; Move to Trash is destructive by
    // type but warns only when permanent. The Desktop flow keeps what it
    // holds, so its move no longer warns.
    struct Case {
        const char* id;
        const char* type;
        bool hinted;
    };
    const Case cases[] = {
        {"file-organizer", "action.move_file", true},
        {"hazel-sort-documents-by-ext", "action.move_file", true},
        {"hazel-txt-to-obsidian", "action.move_file", true},
        {"hazel-clean-desktop", "action.move_file", false},
        {"hazel-unzip-and-trash", "action.move_trash", false},
        {"hazel-install-dmg", "action.move_trash", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::unique_ptr<Workflow> flow = findTemplate(QString::fromLatin1(c.id))->builder();
        bool hinted = false;
        for (const Workflow::DestructiveSummary& summary : flow->destructiveSummaries()) {
            if (summary.typeID == QLatin1String(c.type))
                hinted = hinted || summary.hintCopy.has_value();
        }
        EXPECT_EQ(hinted, c.hinted);
    }
}

} // namespace
