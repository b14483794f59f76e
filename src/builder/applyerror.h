#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>
#include <variant>

// Everything the graph applier can find wrong with a proposal, each with one
// exact message: the model reads them when it is asked to repair its reply,
// and the review checklist shows the configuration ones. The four
// configuration cases (unknown key, dropdown value, variable, field value)
// are warnings that never fail an application; every other case fails it.
struct ApplyError {
    struct DuplicateRef {
        QString ref;
        bool operator==(const DuplicateRef&) const = default;
    };
    struct UnknownTypeID {
        QString typeID;
        std::optional<QString> suggestion;
        bool operator==(const UnknownTypeID&) const = default;
    };
    struct UnknownPort {
        QString nodeRef;
        QString portID;
        QString direction; // "inlet" or "outlet"
        bool operator==(const UnknownPort&) const = default;
    };
    struct TypeIncompatible {
        QString source; // the outlet's data type
        QString target; // the inlet's data type
        bool operator==(const TypeIncompatible&) const = default;
    };
    struct Cycle {
        QString sourceRef, outletID, targetRef, inletID;
        bool operator==(const Cycle&) const = default;
    };
    struct DuplicateConnection {
        QString sourceRef, outletID, targetRef, inletID;
        bool operator==(const DuplicateConnection&) const = default;
    };
    struct UnknownConfigKey {
        QString nodeRef;
        QString key;
        QStringList validKeys;
        bool operator==(const UnknownConfigKey&) const = default;
    };
    struct InvalidDropdownValue {
        QString nodeRef;
        QString key;
        QString value;
        QStringList allowed;
        bool operator==(const InvalidDropdownValue&) const = default;
    };
    struct UnknownVariable {
        QString nodeRef;
        QString key;
        QString varName;
        bool operator==(const UnknownVariable&) const = default;
    };
    struct InvalidFieldValue {
        QString nodeRef;
        QString key;
        QString value;
        QString expectedType;
        bool operator==(const InvalidFieldValue&) const = default;
    };
    struct MalformedConnection {
        int index = 0; // in the proposal's connection list (or op list), from 0
        bool operator==(const MalformedConnection&) const = default;
    };
    struct UnknownNodeRef {
        int index = 0;
        QString ref;
        bool operator==(const UnknownNodeRef&) const = default;
    };
    struct UnknownOpRef {
        int opIndex = 0;
        QString ref;
        bool operator==(const UnknownOpRef&) const = default;
    };
    struct UnknownConnection {
        QString sourceRef, outletID, targetRef, inletID;
        bool operator==(const UnknownConnection&) const = default;
    };
    struct EmptyBuild {
        bool operator==(const EmptyBuild&) const = default;
    };
    using Case = std::variant<DuplicateRef, UnknownTypeID, UnknownPort, TypeIncompatible, Cycle, DuplicateConnection,
                              UnknownConfigKey, InvalidDropdownValue, UnknownVariable, InvalidFieldValue,
                              MalformedConnection, UnknownNodeRef, UnknownOpRef, UnknownConnection, EmptyBuild>;

    Case value;

    template <typename T>
        requires(!std::is_same_v<std::decay_t<T>, ApplyError> && std::is_constructible_v<Case, T>)
    ApplyError(T error) : value(std::move(error)) { }

    QString message() const;

    bool operator==(const ApplyError&) const = default;
};

// The messages of `errors`, in order.
QStringList applyErrorMessages(const QList<ApplyError>& errors);
