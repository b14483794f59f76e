#include "engine/runferrowisperror.h"

namespace {

QString quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\', out += c;
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
        else
            out += c;
    }
    return out + u'"';
}

QString textAt(const QStringList& texts)
{
    return texts.isEmpty() ? QString() : texts.first();
}

} // namespace

QString RunFerrowispError::errorDescription() const
{
    switch (m_kind) {
    case Kind::CycleDetected:
        return QStringLiteral("Run Ferrowisp would create a loop: ") + m_texts.join(QStringLiteral(" \u2192 ")) + u'.';
    case Kind::DepthExceeded:
        return QStringLiteral("Run Ferrowisp nesting is too deep (limit %1).").arg(m_limit);
    case Kind::TargetMissing:
        return QStringLiteral("Run Ferrowisp target flow not found: ") + textAt(m_texts) + u'.';
    case Kind::NoEntryTrigger:
        return QStringLiteral("Run Ferrowisp target \u201C") + textAt(m_texts) + QStringLiteral("\u201D has no trigger to start from.");
    case Kind::InvocationBudgetExceeded:
        return QStringLiteral("Run Ferrowisp ran too many child flows in a single execution.");
    case Kind::NoTargets:
        return QStringLiteral("Run Ferrowisp has no target flows configured.");
    }
    return {};
}

QString RunFerrowispError::defaultText() const
{
    switch (m_kind) {
    case Kind::CycleDetected: {
        QStringList parts;
        for (const QString& name : m_texts)
            parts << quoted(name);
        return QStringLiteral("cycleDetected(path: [") + parts.join(QStringLiteral(", ")) + QStringLiteral("])");
    }
    case Kind::DepthExceeded:
        return QStringLiteral("depthExceeded(limit: %1)").arg(m_limit);
    case Kind::TargetMissing:
        return QStringLiteral("targetMissing(") + quoted(textAt(m_texts)) + u')';
    case Kind::NoEntryTrigger:
        return QStringLiteral("noEntryTrigger(") + quoted(textAt(m_texts)) + u')';
    case Kind::InvocationBudgetExceeded:
        return QStringLiteral("invocationBudgetExceeded");
    case Kind::NoTargets:
        return QStringLiteral("noTargets");
    }
    return {};
}
