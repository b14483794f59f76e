#pragma once

#include "model/anycodable.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <utility>

class QVBoxLayout;
class WorkflowViewModel;

// Edits one configuration entry that holds a map of texts (request headers
// and the like) as rows of key and value. The rows are its own list: loaded
// sorted by key, written back whole as a map of texts after every change
// (the later of two equal keys wins). They are loaded again when the editor
// is pointed at another node (the old node's rows never go into the new one)
// and when the stored map differs from the one this editor wrote last (an
// undo or the builder changed it), so a keystroke never overwrites such a
// change with stale rows.
class KeyValueEditor final : public QWidget {
    Q_OBJECT
public:
    using Pair = std::pair<QString, QString>;

    KeyValueEditor(const QString& label, bool showsLabel, const QUuid& nodeID, const QString& configKey,
                   WorkflowViewModel& workflowVM, QWidget* parent = nullptr);

    const QList<Pair>& pairs() const { return m_pairs; }
    QUuid nodeID() const { return m_nodeID; }
    bool showsLabel() const { return m_showsLabel; }

    void setNodeID(const QUuid& nodeID);
    // The node's configuration changed: reload only what someone else wrote.
    void refresh();

    void addPair();
    void removePair(int row);
    void setKey(int row, const QString& key);
    void setValue(int row, const QString& value);

private:
    void load();
    void save();
    void rebuildRows();
    std::optional<AnyCodable> storedValue() const;

    QString m_label;
    bool m_showsLabel;
    QUuid m_nodeID;
    QString m_configKey;
    WorkflowViewModel& m_workflowVM;
    QList<Pair> m_pairs;
    std::optional<AnyCodable> m_lastWritten;
    QVBoxLayout* m_rows = nullptr;
};
