#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class Workflow;

// One section of the library's card view: a trigger group, a folder, the
// running flows, the favourites or the flows in no folder.
struct FlowCluster {
    struct Kind {
        enum class Case { Trigger, Folder, RunningNow, Favorites, Ungrouped };
        Case kind = Case::Ungrouped;
        QString groupKey;  // Trigger only
        QUuid folderID;    // Folder only

        static Kind trigger(const QString& key) { return {Case::Trigger, key, {}}; }
        static Kind folder(const QUuid& id) { return {Case::Folder, {}, id}; }
        static Kind runningNow() { return {Case::RunningNow, {}, {}}; }
        static Kind favorites() { return {Case::Favorites, {}, {}}; }
        static Kind ungrouped() { return {Case::Ungrouped, {}, {}}; }
        bool operator==(const Kind&) const = default;
    };

    Kind kind;
    QString title;  // shown as it stands
    QString icon;   // symbol name
    std::optional<QString> accentColorHex;
    QList<Workflow*> workflows;

    // "trigger-<key>", "folder-<UPPER-CASE ID>", "running-now", "favorites",
    // "ungrouped".
    QString id() const;
    bool operator==(const FlowCluster&) const = default;
};

size_t qHash(const FlowCluster::Kind& kind, size_t seed = 0);
