#pragma once

#include <QString>

// A node's live status during and after a run. It exists only in memory and
// is tested by its kind; `failed` carries a message and `deadEnd` a reason.
class NodeExecutionStatus {
public:
    enum class Kind { idle, incoming, running, success, skipped, disabled, failed, deadEnd };

    NodeExecutionStatus() = default;

    static NodeExecutionStatus idle() { return NodeExecutionStatus(Kind::idle); }
    static NodeExecutionStatus incoming() { return NodeExecutionStatus(Kind::incoming); }
    static NodeExecutionStatus running() { return NodeExecutionStatus(Kind::running); }
    static NodeExecutionStatus success() { return NodeExecutionStatus(Kind::success); }
    static NodeExecutionStatus skipped() { return NodeExecutionStatus(Kind::skipped); }
    static NodeExecutionStatus disabled() { return NodeExecutionStatus(Kind::disabled); }
    static NodeExecutionStatus failed(const QString& message) { return {Kind::failed, message}; }
    static NodeExecutionStatus deadEnd(const QString& reason) { return {Kind::deadEnd, reason}; }

    Kind kind() const { return m_kind; }
    // The message of `failed` or the reason of `deadEnd`; empty otherwise.
    QString text() const { return m_text; }

    bool is(Kind kind) const { return m_kind == kind; }

private:
    explicit NodeExecutionStatus(Kind kind) : m_kind(kind) {}
    NodeExecutionStatus(Kind kind, const QString& text) : m_kind(kind), m_text(text) {}

    Kind m_kind = Kind::idle;
    QString m_text;
};
