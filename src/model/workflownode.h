#pragma once

#include "model/anycodable.h"
#include "model/nodeexecutionstatus.h"
#include "model/workflowsnapshot.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

class DocsServer;
class NodeTypeRegistry;

// One node of a flow: an observable record shared by the canvas, the
// inspector, the undo stack and the code that runs the flow. Setters store
// the value and announce it only when it differs (the run status always
// announces). Lives on the main thread; other threads use `data()`.
class WorkflowNode : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id CONSTANT)
    Q_PROPERTY(QString typeID READ typeID CONSTANT)
    Q_PROPERTY(QPointF position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(bool isDisabled READ isDisabled WRITE setDisabled NOTIFY isDisabledChanged)

public:
    WorkflowNode(const QUuid& id, const QString& typeID, const QPointF& position,
                 const AnyCodable::Map& config, const std::optional<QString>& customName = std::nullopt,
                 bool isDisabled = false, QObject* parent = nullptr);
    explicit WorkflowNode(const WorkflowNodeData& data, QObject* parent = nullptr);

    QUuid id() const { return m_id; }
    QString typeID() const { return m_typeID; }
    QPointF position() const { return m_position; }
    const AnyCodable::Map& config() const { return m_config; }
    std::optional<QString> customName() const { return m_customName; }
    bool isDisabled() const { return m_isDisabled; }
    NodeExecutionStatus executionStatus() const { return m_executionStatus; }
    std::optional<QString> executionAnnotation() const { return m_executionAnnotation; }

    // Announces when x or y differs (exactly, not fuzzily). A coordinate that
    // is not finite (NaN, infinite) becomes 0, here and in the constructors,
    // and is logged: the database cannot store it and the flow could never
    // be saved again.
    void setPosition(const QPointF& position);
    // Announces when the maps differ by configuration-value equality, under
    // which lists and maps never compare equal.
    void setConfig(const AnyCodable::Map& config);
    // Stores one entry in place; always announces.
    void setConfigValue(const QString& key, const AnyCodable& value);
    // One line (oneLineName()); a name of nothing but control characters
    // and blanks keeps the name there was.
    void setCustomName(const std::optional<QString>& customName);
    void setDisabled(bool isDisabled);
    // Always announces, also for the same status again.
    void setExecutionStatus(const NodeExecutionStatus& status);
    void setExecutionAnnotation(const std::optional<QString>& annotation);

    QString displayName(const NodeTypeRegistry& registry) const;
    QString displayName() const;
    // The node type's help page on the local documentation server.
    std::optional<QUrl> docsURL(const DocsServer& docs) const;

    WorkflowNodeData data() const;

signals:
    void positionChanged();
    void configChanged();
    void customNameChanged();
    void isDisabledChanged();
    void executionStatusChanged();
    void executionAnnotationChanged();

private:
    const QUuid m_id;
    const QString m_typeID;
    QPointF m_position;
    AnyCodable::Map m_config;
    std::optional<QString> m_customName;
    bool m_isDisabled = false;
    NodeExecutionStatus m_executionStatus;
    std::optional<QString> m_executionAnnotation;
};

using WorkflowNodePtr = std::shared_ptr<WorkflowNode>;
