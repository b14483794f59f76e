#pragma once

#include "model/anycodable.h"
#include "nodes/files/renameoperation.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

// What the rename editor shows and changes, without widgets: the step list,
// the one open card, the edits of the list and the live preview on a sample
// name. The editor asks it, writes what it says to write and draws what it
// answers; the tests drive it directly.
//
// Cards are told apart by position, not by step id: an imported flow may hold
// two steps with one id (or one named like the base-name card), and they
// still open one at a time. The list is read back from the node whenever the
// stored value differs from what this model last loaded or committed, so an
// undo or the flow builder changing the steps is never overwritten by the
// next edit.
class RenameEditorModel {
public:
    static const QString defaultSample;  // "IMG_4302 Déjà Vu.JPG"
    // The card that stands for the "newName" template, before the steps.
    static constexpr int baseNameCard = -1;

    struct Preview {
        QString inputName;   // what the pipeline starts from
        QStringList names;   // the name after each step that succeeded
        std::expected<QString, RenameOperationError> outcome;
        // The step the pipeline stopped at, when it failed.
        bool isFailing(int index) const { return !outcome.has_value() && index == names.size(); }
        // The name after step `index`, or nothing (the step failed or never ran).
        std::optional<QString> nameAfter(int index) const;
    };

    // The steps of the kind groups, in menu order; a divider before each but
    // the first group.
    static const QList<QList<RenameOperationKind>>& kindGroups();

    // Fills the list and the sample from the node's configuration (the list
    // under `key`) and closes every card.
    void load(const AnyCodable::Map& config, const QString& key);
    // Whether the stored list is no longer the one this model holds.
    bool isStale(const AnyCodable::Map& config, const QString& key) const;
    // Reads the stored list again after an outside change; the open card
    // stays open while its position still exists.
    void reload(const AnyCodable::Map& config, const QString& key);

    const QList<RenameOperation>& operations() const { return m_operations; }
    int count() const { return int(m_operations.size()); }
    QString previewSample() const { return m_sample; }
    void setPreviewSample(const QString& sample) { m_sample = sample; }
    std::optional<int> expandedCard() const { return m_expanded; }
    bool isExpanded(int card) const { return m_expanded == card; }

    // The edits of the list. Each returns true when the list changed, and the
    // caller then writes commitValue() under the field's key; a stale position
    // or the kind a step already has changes nothing.
    bool addStep(RenameOperationKind kind);   // appended with no parameters, opened
    bool removeStep(int index);
    bool moveStep(int index, int offset);     // the open card moves with its step
    bool setKind(RenameOperationKind kind, int index);  // keeps the id, drops the parameters
    bool setParam(int index, const QString& key, const QString& value);

    // Opens `card`, closing any other; toggle closes it when it is open.
    void expand(int card) { m_expanded = card; }
    void toggle(int card);

    // A step's parameter as stored, else `fallback` (also for a stale index).
    QString paramValue(int index, const QString& key, const QString& fallback = {}) const;
    RenameOperationKind kindAt(int index) const;  // insertText for a stale index
    qint64 countAt(int index) const;              // 0 for a stale index
    bool caseSensitiveAt(int index) const;        // off only for exactly "false"

    // The encoded list to store; remembers it as the committed value.
    AnyCodable commitValue();

    // The base-name card's title and the preview on the sample, at `now`.
    static QString baseTitle(const AnyCodable::Map& config);
    Preview preview(const AnyCodable::Map& config, const QDateTime& now) const;

private:
    QList<RenameOperation> m_operations;
    QString m_sample = defaultSample;
    std::optional<int> m_expanded;
    std::optional<AnyCodable> m_known;  // the stored value as last loaded or committed (nothing: absent)
};
