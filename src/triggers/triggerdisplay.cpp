#include "triggers/triggerdisplay.h"

#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "model/nodeconfig.h"
#include "model/workflow.h"
#include "triggers/entrynodes.h"
#include "model/uuidtext.h"

#include <QDir>

namespace {

struct Group {
    const char* key;
    const char* title;
    const char* symbol;
    const char* color;
};

const Group kGroups[] = {
    {"folders", "Folder watchers", "folder", "#BE8A3D"},
    {"schedules", "Schedules", "clock", "#5B69C4"},
    {"photos", "Photos", "photo.badge.plus", "#C45D93"},
    {"inbound", "Inbound", "antenna.radiowaves.left.and.right", "#2FA0A0"},
    {"system", "System & apps", "desktopcomputer", "#8466C0"},
    {"other", "Other", "bolt.fill", "#6B7280"},
};

const Group* findGroup(const QString& key)
{
    for (const Group& group : kGroups) {
        if (key == QLatin1String(group.key))
            return &group;
    }
    return nullptr;
}

// Left-most, then top-most, then by id text: independent of storage order.
WorkflowNodePtr primaryTrigger(const QList<WorkflowNodePtr>& entries)
{
    WorkflowNodePtr best;
    for (const WorkflowNodePtr& node : entries) {
        if (!best) {
            best = node;
            continue;
        }
        const QPointF p = node->position();
        const QPointF b = best->position();
        if (p.x() < b.x() || (p.x() == b.x() && p.y() < b.y())
            || (p.x() == b.x() && p.y() == b.y() && uuidText(node->id()) < uuidText(best->id())))
            best = node;
    }
    return best;
}

}  // namespace

TriggerDisplay::TriggerDisplay(const Workflow& workflow) : TriggerDisplay(workflow, NodeTypeRegistry::shared()) { }

TriggerDisplay::TriggerDisplay(const Workflow& workflow, const NodeTypeRegistry& types)
{
    const WorkflowNodePtr node = primaryTrigger(entryNodesBy(workflow, types));
    const QString type = node ? node->typeID() : QString();
    const AnyCodable::Map config = node ? node->config() : AnyCodable::Map();
    auto set = [this](const char* symbol, const QString& text, const char* group) {
        icon = QString::fromLatin1(symbol);
        label = text;
        groupKey = QString::fromLatin1(group);
        groupTitle = TriggerDisplay::groupTitleForKey(groupKey);
    };
    if (type == NodeTypeID::triggerFileChanged)
        set("doc", watchedName(config, QStringLiteral("File Changed")), "folders");
    else if (type == NodeTypeID::triggerDirectoryChanged)
        set("folder", watchedName(config, QStringLiteral("Directory Changed")), "folders");
    else if (type == NodeTypeID::triggerSchedule)
        set("clock", scheduleSummary(config), "schedules");
    else if (type == NodeTypeID::triggerPhotoAdded)
        set("photo.badge.plus", QStringLiteral("Photos"), "photos");
    else if (type == NodeTypeID::triggerWebhook)
        set("antenna.radiowaves.left.and.right",
            configText(config, QStringLiteral("path")).value_or(QStringLiteral("Webhook")), "inbound");
    else if (type == NodeTypeID::triggerInput)
        set("arrow.right.circle", QStringLiteral("Input"), "inbound");
    else if (type == NodeTypeID::triggerClipboard)
        set("doc.on.clipboard", QStringLiteral("Clipboard"), "inbound");
    else if (type == NodeTypeID::triggerAppEvent)
        set("app.badge", configText(config, QStringLiteral("appName")).value_or(QStringLiteral("App Event")), "system");
    else if (type == NodeTypeID::triggerSystemEvent)
        set("desktopcomputer", QStringLiteral("System Event"), "system");
    else if (type == NodeTypeID::triggerDeviceEvent)
        set("cable.connector", QStringLiteral("Device Event"), "system");
    else if (type == NodeTypeID::triggerKeyboardShortcut)
        set("keyboard", QStringLiteral("Keyboard Shortcut"), "system");
    else if (type == NodeTypeID::emitterResourceMonitor)
        set("gauge.with.dots.needle.33percent", metricLabel(config), "system");
    else if (type == NodeTypeID::emitterProcess)
        set("gearshape.2", configText(config, QStringLiteral("appName")).value_or(QStringLiteral("Process Monitor")),
            "system");
    else
        set("bolt.fill", QStringLiteral("Manual"), "other");
}

const QStringList& TriggerDisplay::allGroupKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (const Group& group : kGroups)
            list << QString::fromLatin1(group.key);
        return list;
    }();
    return keys;
}

QString TriggerDisplay::groupTitleForKey(const QString& key)
{
    const Group* group = findGroup(key);
    return QString::fromUtf8(group ? group->title : "Other");
}

QString TriggerDisplay::groupSymbolForKey(const QString& key)
{
    const Group* group = findGroup(key);
    return QString::fromLatin1(group ? group->symbol : "bolt.fill");
}

std::optional<QString> TriggerDisplay::groupColorForKey(const QString& key)
{
    const Group* group = findGroup(key);
    if (!group)
        return std::nullopt;
    return QString::fromLatin1(group->color);
}

std::optional<QString> TriggerDisplay::configText(const AnyCodable::Map& config, const QString& key)
{
    const auto text = nodeconfig::text(config, key);
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString TriggerDisplay::watchedName(const AnyCodable::Map& config, const QString& fallback)
{
    const auto path = configText(config, QStringLiteral("watchPath"));
    if (!path)
        return fallback;
    QString cleaned = *path;
    while (cleaned.size() > 1 && cleaned.endsWith(u'/'))
        cleaned.chop(1);
    const QString name = cleaned.mid(cleaned.lastIndexOf(u'/') + 1);
    return name.isEmpty() ? fallback : name;
}

QString TriggerDisplay::scheduleSummary(const AnyCodable::Map& config)
{
    const QString interval = configText(config, QStringLiteral("interval")).value_or(QStringLiteral("5m"));
    if (interval != u"custom")
        return QStringLiteral("every ") + interval;
    const qint64 seconds = nodeconfig::integer(config, QStringLiteral("customSeconds"), 60);
    return QStringLiteral("every ") + formatInterval(seconds);
}

QString TriggerDisplay::formatInterval(qint64 seconds)
{
    if (seconds >= 3600 && seconds % 3600 == 0)
        return QString::number(seconds / 3600) + u'h';
    if (seconds >= 60 && seconds % 60 == 0)
        return QString::number(seconds / 60) + u'm';
    return QString::number(seconds) + u's';
}

QString TriggerDisplay::metricLabel(const AnyCodable::Map& config)
{
    const QString metric = configText(config, QStringLiteral("metric")).value_or(QStringLiteral("cpu_usage"));
    if (metric == u"cpu_usage")
        return QStringLiteral("CPU Usage");
    if (metric == u"memory_usage")
        return QStringLiteral("Memory Usage");
    if (metric == u"disk_space")
        return QStringLiteral("Disk Space");
    if (metric == u"battery_level")
        return QStringLiteral("Battery Level");
    return QStringLiteral("Resource Monitor");
}
