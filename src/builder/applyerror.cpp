#include "builder/applyerror.h"

namespace {

QString quadruple(const QString& sourceRef, const QString& outletID, const QString& targetRef,
                  const QString& inletID)
{
    return sourceRef + QLatin1Char('.') + outletID + QStringLiteral(" \u2192 ") + targetRef + QLatin1Char('.')
           + inletID;
}

struct MessageText {
    QString operator()(const ApplyError::DuplicateRef& e) const
    {
        return QStringLiteral("Duplicate node ref '%1' \u2014 refs must be unique within a draft").arg(e.ref);
    }
    QString operator()(const ApplyError::UnknownTypeID& e) const
    {
        QString text = QStringLiteral("Unknown typeID '") + e.typeID + QLatin1Char('\'');
        if (e.suggestion)
            text += QStringLiteral(" \u2014 did you mean '") + *e.suggestion + QStringLiteral("'?");
        return text;
    }
    QString operator()(const ApplyError::UnknownPort& e) const
    {
        return QStringLiteral("Node '") + e.nodeRef + QStringLiteral("' has no ") + e.direction
               + QStringLiteral(" port '") + e.portID + QLatin1Char('\'');
    }
    QString operator()(const ApplyError::TypeIncompatible& e) const
    {
        return QStringLiteral("Port type mismatch: '") + e.source + QStringLiteral("' outlet cannot connect to '")
               + e.target + QStringLiteral("' inlet");
    }
    QString operator()(const ApplyError::Cycle& e) const
    {
        return QStringLiteral("Connection [") + e.sourceRef + QStringLiteral(", ") + e.outletID
               + QStringLiteral(", ") + e.targetRef + QStringLiteral(", ") + e.inletID
               + QStringLiteral("] would create a cycle");
    }
    QString operator()(const ApplyError::DuplicateConnection& e) const
    {
        return QStringLiteral("Duplicate connection: ") + quadruple(e.sourceRef, e.outletID, e.targetRef, e.inletID);
    }
    QString operator()(const ApplyError::UnknownConfigKey& e) const
    {
        const QString keys = e.validKeys.isEmpty() ? QStringLiteral("none") : e.validKeys.join(QStringLiteral(", "));
        return QStringLiteral("Node '") + e.nodeRef + QStringLiteral("' has no config key '") + e.key
               + QStringLiteral("' (valid keys: ") + keys + QLatin1Char(')');
    }
    QString operator()(const ApplyError::InvalidDropdownValue& e) const
    {
        return QStringLiteral("Node '") + e.nodeRef + QStringLiteral("' config '") + e.key + QStringLiteral("': '")
               + e.value + QStringLiteral("' is not a valid option (allowed: ") + e.allowed.join(QStringLiteral(", "))
               + QLatin1Char(')');
    }
    QString operator()(const ApplyError::UnknownVariable& e) const
    {
        return QStringLiteral("Node '") + e.nodeRef + QStringLiteral("' config '") + e.key
               + QStringLiteral("': variable '{{") + e.varName
               + QStringLiteral("}}' is not available from upstream nodes");
    }
    QString operator()(const ApplyError::InvalidFieldValue& e) const
    {
        return QStringLiteral("Node '") + e.nodeRef + QStringLiteral("' config '") + e.key + QStringLiteral("': '")
               + e.value + QStringLiteral("' is not a valid ") + e.expectedType;
    }
    QString operator()(const ApplyError::MalformedConnection& e) const
    {
        return QStringLiteral("Connection at index %1 must have exactly 4 elements [srcRef, outletID, tgtRef, inletID]")
            .arg(e.index);
    }
    QString operator()(const ApplyError::UnknownNodeRef& e) const
    {
        return QStringLiteral("Connection at index %1 references unknown node ref '").arg(e.index) + e.ref
               + QLatin1Char('\'');
    }
    QString operator()(const ApplyError::UnknownOpRef& e) const
    {
        return QStringLiteral("Op at index %1 references unknown node ref '").arg(e.opIndex) + e.ref
               + QLatin1Char('\'');
    }
    QString operator()(const ApplyError::UnknownConnection& e) const
    {
        return QStringLiteral("No connection ") + quadruple(e.sourceRef, e.outletID, e.targetRef, e.inletID)
               + QStringLiteral(" exists to disconnect");
    }
    QString operator()(const ApplyError::EmptyBuild&) const
    {
        return QStringLiteral("A build must contain at least one node. If you cannot build a valid workflow, "
                              "respond with an \"ask\" instead.");
    }
};

} // namespace

QString ApplyError::message() const
{
    return std::visit(MessageText{}, value);
}

QStringList applyErrorMessages(const QList<ApplyError>& errors)
{
    QStringList messages;
    messages.reserve(errors.size());
    for (const ApplyError& error : errors)
        messages.append(error.message());
    return messages;
}
