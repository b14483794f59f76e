#pragma once

#include <QString>
#include <QStringList>

// Why a sub-flow call was refused or failed; each case has a message a user
// can read.
class RunFerrowispError {
public:
    enum class Kind { CycleDetected, DepthExceeded, TargetMissing, NoEntryTrigger, InvocationBudgetExceeded, NoTargets };

    static RunFerrowispError cycleDetected(const QStringList& path) { return { Kind::CycleDetected, path, 0 }; }
    static RunFerrowispError depthExceeded(int limit) { return { Kind::DepthExceeded, {}, limit }; }
    static RunFerrowispError targetMissing(const QString& target) { return { Kind::TargetMissing, { target }, 0 }; }
    static RunFerrowispError noEntryTrigger(const QString& flowName) { return { Kind::NoEntryTrigger, { flowName }, 0 }; }
    static RunFerrowispError invocationBudgetExceeded() { return { Kind::InvocationBudgetExceeded, {}, 0 }; }
    static RunFerrowispError noTargets() { return { Kind::NoTargets, {}, 0 }; }

    Kind kind() const { return m_kind; }
    // The flow names of a cycle; the single text of targetMissing and noEntryTrigger.
    const QStringList& texts() const { return m_texts; }
    int limit() const { return m_limit; }

    // The message shown to the user.
    QString errorDescription() const;
    // The value's own text form, case name and values, e.g.
    // depthExceeded(limit: 4) or targetMissing("…"): what a failed node records.
    QString defaultText() const;

    bool operator==(const RunFerrowispError&) const = default;

private:
    RunFerrowispError(Kind kind, QStringList texts, int limit) : m_kind(kind), m_texts(std::move(texts)), m_limit(limit) { }

    Kind m_kind;
    QStringList m_texts;
    int m_limit;
};
