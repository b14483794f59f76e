#include "engine/nodeexecutionrecord.h"

NodeExecutionRecord NodeExecutionRecord::started(const QUuid& nodeID, const QString& nodeName,
                                                 const QString& nodeTypeID, const QDateTime& startTime)
{
    NodeExecutionRecord record;
    record.id = QUuid::createUuid();
    record.nodeID = nodeID;
    record.nodeName = nodeName;
    record.nodeTypeID = nodeTypeID;
    record.startTime = startTime;
    return record;
}

std::optional<qint64> NodeExecutionRecord::durationMs() const
{
    if (!endTime)
        return std::nullopt;
    // Times hold whole milliseconds, so the difference needs no rounding.
    return startTime.msecsTo(*endTime);
}

QString nodeStatusWord(const NodeExecutionStatus& status)
{
    switch (status.kind()) {
    case NodeExecutionStatus::Kind::idle:
    case NodeExecutionStatus::Kind::incoming:
        return QStringLiteral("idle");
    case NodeExecutionStatus::Kind::running:
        return QStringLiteral("running");
    case NodeExecutionStatus::Kind::success:
    case NodeExecutionStatus::Kind::deadEnd:
        return QStringLiteral("success");
    case NodeExecutionStatus::Kind::skipped:
        return QStringLiteral("skipped");
    case NodeExecutionStatus::Kind::disabled:
        return QStringLiteral("disabled");
    case NodeExecutionStatus::Kind::failed:
        return QStringLiteral("failed:") + status.text();
    }
    return QStringLiteral("idle");
}

NodeExecutionStatus nodeStatusFromWord(const QString& word)
{
    static const QString failedPrefix = QStringLiteral("failed:");
    if (word.startsWith(failedPrefix))
        return NodeExecutionStatus::failed(word.mid(failedPrefix.size()));
    if (word == u"running")
        return NodeExecutionStatus::running();
    if (word == u"success")
        return NodeExecutionStatus::success();
    if (word == u"skipped")
        return NodeExecutionStatus::skipped();
    if (word == u"disabled")
        return NodeExecutionStatus::disabled();
    return NodeExecutionStatus::idle();
}

bool sameNodeStatus(const NodeExecutionStatus& a, const NodeExecutionStatus& b)
{
    return a.kind() == b.kind() && a.text() == b.text();
}

bool NodeExecutionRecord::operator==(const NodeExecutionRecord& other) const
{
    return id == other.id && nodeID == other.nodeID && nodeName == other.nodeName && nodeTypeID == other.nodeTypeID
        && startTime == other.startTime && endTime == other.endTime && sameNodeStatus(status, other.status)
        && inputPayload == other.inputPayload && outputPayload == other.outputPayload
        && outletPayloads == other.outletPayloads && error == other.error && annotation == other.annotation;
}
