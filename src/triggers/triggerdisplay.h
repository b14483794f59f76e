#pragma once

#include "model/anycodable.h"

#include <QString>
#include <QStringList>

#include <optional>

class NodeTypeRegistry;
class Workflow;

// What starts a flow, in the few words a list can show: a symbol, a short
// label and the trigger group the flow belongs to. A pure function of the
// flow's left-most (then top-most) entry node.
struct TriggerDisplay {
    QString icon;
    QString label;
    QString groupKey;
    QString groupTitle;

    TriggerDisplay(const Workflow& workflow, const NodeTypeRegistry& types);
    explicit TriggerDisplay(const Workflow& workflow);

    bool operator==(const TriggerDisplay&) const = default;

    // "folders", "schedules", "photos", "inbound", "system", "other".
    static const QStringList& allGroupKeys();
    static QString groupTitleForKey(const QString& key);   // "Other" for an unknown key
    static QString groupSymbolForKey(const QString& key);  // "bolt.fill" for an unknown key
    // "#RRGGBB"; absent for an unknown key, which takes the secondary label colour.
    static std::optional<QString> groupColorForKey(const QString& key);

    // The configuration text, trimmed; absent when missing, not text or blank.
    static std::optional<QString> configText(const AnyCodable::Map& config, const QString& key);
    static QString watchedName(const AnyCodable::Map& config, const QString& fallback);
    static QString scheduleSummary(const AnyCodable::Map& config);
    static QString formatInterval(qint64 seconds);
    static QString metricLabel(const AnyCodable::Map& config);
};
