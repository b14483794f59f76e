#pragma once

#include <QtGlobal>
#include <Qt>

#include <optional>

// The keys the canvas acts on, named by their place on an ANSI keyboard:
// the same keys whatever letters the layout puts on them.
enum class CanvasKey { A, D, F, Z, C, V, One, Delete, ForwardDelete, Left, Right, Down, Up, Escape };

// The key's place from its native scan code (the X keycode, as xcb and
// Wayland report it), or from Qt's key where the platform gives none.
std::optional<CanvasKey> canvasKeyAt(quint32 nativeScanCode, int qtKey);

// Whether a focused canvas takes the key before the window's shortcuts
// (Copy, Paste, Undo …, the tour's Escape) can: the command key with A, C, V,
// D or Z, the delete keys and a plain Escape.
bool canvasClaimsKey(CanvasKey key, Qt::KeyboardModifiers modifiers);

// What a key asks of the canvas.
enum class CanvasKeyCommand {
    selectAll,
    duplicate,
    toggleDisabled,
    fitView,
    undo,
    redo,
    copy,
    paste,
    resetZoom,
    deleteSelection,
    clearSelection,
    nudge,
};

struct CanvasKeyAction {
    CanvasKeyCommand command;
    // How far a nudge moves the selection, in canvas points.
    double dx = 0;
    double dy = 0;
    bool operator==(const CanvasKeyAction&) const = default;
};

// The command of a key with its modifiers, if it has one. Ctrl is the
// command key; Meta stands where Control stands elsewhere.
std::optional<CanvasKeyAction> canvasKeyAction(CanvasKey key, Qt::KeyboardModifiers modifiers);
