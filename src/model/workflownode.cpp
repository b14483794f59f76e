#include "model/workflownode.h"

#include "catalog/nodetyperegistry.h"
#include "model/docsserver.h"
#include "model/observablefield.h"
#include "model/onelinename.h"
#include "model/uuidtext.h"

#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcWorkflowNode, "com.ferrowisps.app.flow")

namespace {

QPointF finitePosition(const QPointF& position, const QUuid& nodeID)
{
    if (std::isfinite(position.x()) && std::isfinite(position.y()))
        return position;
    const QPointF finite(std::isfinite(position.x()) ? position.x() : 0.0,
                         std::isfinite(position.y()) ? position.y() : 0.0);
    qCWarning(lcWorkflowNode).noquote() << "Node" << uuidText(nodeID) << "had the position" << position.x() << ","
                                        << position.y() << "; placed at" << finite.x() << "," << finite.y();
    return finite;
}

// A node's own name on one line; none (its type's name shows) when nothing
// but control characters and blanks was given.
std::optional<QString> shownCustomName(const std::optional<QString>& customName)
{
    return customName ? oneLineName(*customName) : std::nullopt;
}

} // namespace

WorkflowNode::WorkflowNode(const QUuid& id, const QString& typeID, const QPointF& position,
                           const AnyCodable::Map& config, const std::optional<QString>& customName,
                           bool isDisabled, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_typeID(typeID)
    , m_position(finitePosition(position, id))
    , m_config(config)
    , m_customName(shownCustomName(customName))
    , m_isDisabled(isDisabled)
{
}

WorkflowNode::WorkflowNode(const WorkflowNodeData& data, QObject* parent)
    : WorkflowNode(data.id, data.typeID, data.position, data.config, data.customName, data.isDisabled, parent)
{
}

void WorkflowNode::setPosition(const QPointF& requested)
{
    const QPointF position = finitePosition(requested, m_id);
    // QPointF's own == is fuzzy; a move by a tiny step is still a move.
    const bool changed = position.x() != m_position.x() || position.y() != m_position.y();
    m_position = position;
    if (changed)
        emit positionChanged();
}

namespace {

// Entry by entry with configuration-value equality. QMap's own == takes two
// copies of one shared map as equal without looking, but a list or map value
// never equals anything, so such a configuration always counts as changed.
bool sameConfig(const AnyCodable::Map& a, const AnyCodable::Map& b)
{
    if (a.size() != b.size())
        return false;
    for (auto mine = a.cbegin(), theirs = b.cbegin(); mine != a.cend(); ++mine, ++theirs) {
        if (mine.key() != theirs.key() || !configEquals(mine.value(), theirs.value()))
            return false;
    }
    return true;
}

} // namespace

void WorkflowNode::setConfig(const AnyCodable::Map& config)
{
    const bool changed = !sameConfig(m_config, config);
    m_config = config;
    if (changed)
        emit configChanged();
}

void WorkflowNode::setConfigValue(const QString& key, const AnyCodable& value)
{
    m_config.insert(key, value);
    emit configChanged();
}

void WorkflowNode::setCustomName(const std::optional<QString>& customName)
{
    const std::optional<QString> shown = shownCustomName(customName);
    // A name of nothing but control characters keeps the name there was.
    if (customName && !shown)
        return;
    if (storeChanged(m_customName, shown))
        emit customNameChanged();
}

void WorkflowNode::setDisabled(bool isDisabled)
{
    if (storeChanged(m_isDisabled, isDisabled))
        emit isDisabledChanged();
}

void WorkflowNode::setExecutionStatus(const NodeExecutionStatus& status)
{
    m_executionStatus = status;
    emit executionStatusChanged();
}

void WorkflowNode::setExecutionAnnotation(const std::optional<QString>& annotation)
{
    if (storeChanged(m_executionAnnotation, annotation))
        emit executionAnnotationChanged();
}

QString WorkflowNode::displayName(const NodeTypeRegistry& registry) const
{
    return data().displayName(registry);
}

QString WorkflowNode::displayName() const
{
    return displayName(NodeTypeRegistry::shared());
}

std::optional<QUrl> WorkflowNode::docsURL(const DocsServer& docs) const
{
    return nodeDocsURL(m_typeID, docs.baseURL());
}

WorkflowNodeData WorkflowNode::data() const
{
    return WorkflowNodeData{m_id, m_typeID, m_position, m_config, m_customName, m_isDisabled};
}
