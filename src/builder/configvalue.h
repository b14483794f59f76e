#pragma once

#include "builder/applyerror.h"
#include "catalog/configfieldschema.h"
#include "catalog/nodetypedefinition.h"
#include "model/anycodable.h"

#include <QList>
#include <QString>

// A proposal's configuration value checked against the node type's schema and
// typed for the node: integers and doubles for number fields, booleans for
// boolean fields, text otherwise; anything holding "{{" stays text.
struct ConfigValidation {
    AnyCodable typedValue;
    bool applied = false; // the key is in the schema: write typedValue
    QList<ApplyError> warnings;
};

ConfigValidation validateConfigValue(const QString& value, const QString& key, const QString& nodeRef,
                                     const NodeTypeDefinition& definition);

// May append one invalidFieldValue to `warnings`. Number fields take finite
// values only: a double JSON cannot carry would leave the node with a
// configuration that cannot be saved.
AnyCodable coerceConfigValue(const QString& value, ConfigFieldType fieldType, const QString& nodeRef,
                             const QString& key, QList<ApplyError>& warnings);

// A leading "~" or "~/" becomes the home folder; "~name" and "~name/..." the
// home folder of that user, for a name of letters, digits, ".", "_" and "-"
// that the user database knows. Anything else comes back as written: model
// text never reaches a shell or wordexp, which would run "$(...)" inside it.
QString expandedTilde(const QString& path);
