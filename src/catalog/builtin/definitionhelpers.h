#pragma once

// Small builders that keep the built-in definitions readable as data: one
// line per port, one chained expression per configuration field.

#include "catalog/configfieldschema.h"
#include "catalog/nodetypedefinition.h"
#include "model/anycodable.h"
#include "model/portdefinition.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

inline PortDefinition catalogInlet(const QString& id, const QString& label, PortDataType type)
{
    PortDefinition port;
    port.id = id;
    port.label = label;
    port.direction = PortDirection::Inlet;
    port.dataType = type;
    return port;
}

inline PortDefinition catalogOutlet(const QString& id, const QString& label, PortDataType type)
{
    PortDefinition port = catalogInlet(id, label, type);
    port.direction = PortDirection::Outlet;
    return port;
}

inline PortDefinition catalogOutlet(const QString& id, const QString& label, PortDataType type, const QColor& color)
{
    PortDefinition port = catalogOutlet(id, label, type);
    port.colorOverride = color;
    return port;
}

// The standard "Input" inlet and "Output" outlet most node types have.
inline PortDefinition catalogInputInlet(PortDataType type = PortDataType::Any)
{
    return catalogInlet(QStringLiteral("inlet_input"), QStringLiteral("Input"), type);
}

inline PortDefinition catalogOutputOutlet(PortDataType type = PortDataType::Any)
{
    return catalogOutlet(QStringLiteral("outlet_output"), QStringLiteral("Output"), type);
}

class CatalogField {
public:
    CatalogField(const QString& id, const QString& label, ConfigFieldType type)
    {
        m_schema.id = id;
        m_schema.label = label;
        m_schema.fieldType = type;
    }

    CatalogField& defaultValue(const AnyCodable& value)
    {
        m_schema.defaultValue = value;
        return *this;
    }
    CatalogField& defaultValue(const char* text) { return defaultValue(AnyCodable(QString::fromUtf8(text))); }
    CatalogField& defaultValue(bool value) { return defaultValue(AnyCodable(value)); }
    CatalogField& defaultValue(double value) { return defaultValue(AnyCodable(value)); }

    CatalogField& placeholder(const QString& text)
    {
        m_schema.placeholder = text;
        return *this;
    }

    CatalogField& options(std::initializer_list<std::pair<const char*, const char*>> choices)
    {
        QList<DropdownOption> list;
        for (const auto& [id, label] : choices)
            list.append(DropdownOption{QString::fromUtf8(id), QString::fromUtf8(label)});
        m_schema.options = list;
        return *this;
    }

    // Shown only while the configuration holds `value` under `key`.
    CatalogField& shownWhen(const QString& key, const QString& value)
    {
        m_schema.visibleWhen = VisibilityCondition{key, value, false};
        return *this;
    }

    // Shown only while the configuration does not hold `value` under `key`.
    CatalogField& shownUnless(const QString& key, const QString& value)
    {
        m_schema.visibleWhen = VisibilityCondition{key, value, true};
        return *this;
    }

    CatalogField& group(const QString& name)
    {
        m_schema.group = name;
        return *this;
    }

    CatalogField& consumes(const QStringList& keys)
    {
        m_schema.consumes = keys;
        return *this;
    }

    CatalogField& secret()
    {
        m_schema.isSecret = true;
        return *this;
    }

    operator ConfigFieldSchema() const { return m_schema; }

private:
    ConfigFieldSchema m_schema;
};

// The identity every built-in type starts from; the group builders add ports,
// fields and outputs.
inline NodeTypeDefinition catalogType(const QString& id, NodeCategory category, const QString& name,
                                      const QString& icon, const QString& description,
                                      QList<PortDefinition> ports)
{
    NodeTypeDefinition type;
    type.id = id;
    type.category = category;
    type.name = name;
    type.icon = icon;
    type.description = description;
    type.ports = std::move(ports);
    return type;
}

// An action type with the standard input inlet and output outlet.
inline NodeTypeDefinition catalogActionType(const QString& id, const QString& name, const QString& icon,
                                            const QString& description)
{
    return catalogType(id, NodeCategory::Action, name, icon, description, {catalogInputInlet(), catalogOutputOutlet()});
}

// The outlet that runs downstream once per item is drawn orange.
inline const QColor catalogPerItemOutletColor = QColor::fromRgbF(0.92f, 0.55f, 0.25f, 1.0f);

inline PayloadVariable catalogVariable(const QString& key, const QString& description)
{
    return PayloadVariable{key, description};
}
