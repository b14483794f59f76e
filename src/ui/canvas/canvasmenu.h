#pragma once

#include <QList>
#include <QString>

// A context menu of the canvas as data: built afresh for every request from
// the catalogue and the selection, then shown as a QMenu. Tests read the data.
struct CanvasMenuItem {
    enum class Action { none, addNode, toggleDisable, deleteSelection };

    QString title;
    QString symbol;       // a symbol name; empty for none
    Action action = Action::none;
    QString typeID;       // for addNode
    QString shortcut;     // the key shown beside the title
    bool isSeparator = false;
    QList<CanvasMenuItem> submenu;

    bool operator==(const CanvasMenuItem&) const = default;
};

struct CanvasMenu {
    QString title;
    QList<CanvasMenuItem> items;

    QStringList titles() const;
    bool operator==(const CanvasMenu&) const = default;
};
