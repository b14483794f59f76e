#pragma once

#include "model/connection.h"
#include "ui/inspector/inspectorcontext.h"

#include <QMetaObject>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The selected connection: the nodes at its two ends (an end the flow no
// longer holds is left out) and a button that deletes it. The names follow
// renames and node changes in place.
class ConnectionInspectorView final : public QWidget {
    Q_OBJECT
public:
    ConnectionInspectorView(InspectorContext& context, const Connection& connection, QWidget* parent = nullptr);

    QUuid connectionID() const { return m_connection.id; }
    // The endpoint names shown, "From" first; an absent end gives none.
    std::optional<QString> fromName() const;
    std::optional<QString> toName() const;
    QPushButton* deleteButton() const { return m_delete; }

private:
    void refresh();

    InspectorContext& m_context;
    Connection m_connection;
    QWidget* m_from;
    QWidget* m_to;
    QLabel* m_fromName;
    QLabel* m_toName;
    QPushButton* m_delete;
    QList<QMetaObject::Connection> m_nameWatches;
};
