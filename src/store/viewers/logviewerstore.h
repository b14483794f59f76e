#pragma once

#include "model/payloadvalue.h"
#include "store/viewers/filelogstore.h"

#include <QHash>
#include <QObject>
#include <QUuid>

#include <optional>

// The last payload each log viewer node received, as a JSON object with JSON
// text inside strings opened up, for the node's card and its copy button.
// Main thread only; not saved (empty at every launch).
class LogViewerStore : public QObject {
    Q_OBJECT
public:
    static LogViewerStore& shared();

    const QHash<QUuid, PayloadValue>& payloads() const { return m_payloads; }
    void setPayload(const QUuid& nodeID, const PayloadValue& value);
    void removePayload(const QUuid& nodeID);

    // The value as indented text (two blanks a level, keys in order), or none
    // when the node has no entry.
    std::optional<QString> text(const QUuid& nodeID) const;
    // The same text in coloured runs for the card, or a grey waiting line.
    StyledText cardText(const QUuid& nodeID, double fontSize) const;

    struct Colors {
        static QColor key();
        static QColor string();
        static QColor number();
        static QColor boolean();
        static QColor null();
        static QColor punctuation();
        static QColor waiting();
    };

signals:
    void payloadChanged(const QUuid& nodeID);

private:
    QHash<QUuid, PayloadValue> m_payloads;
};
