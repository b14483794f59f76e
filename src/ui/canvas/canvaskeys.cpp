#include "ui/canvas/canvaskeys.h"

std::optional<CanvasKey> canvasKeyAt(quint32 nativeScanCode, int qtKey)
{
    // X keycodes (evdev codes + 8) of the keys at these places.
    switch (nativeScanCode) {
    case 38: return CanvasKey::A;
    case 40: return CanvasKey::D;
    case 41: return CanvasKey::F;
    case 52: return CanvasKey::Z;
    case 54: return CanvasKey::C;
    case 55: return CanvasKey::V;
    case 10: return CanvasKey::One;
    case 22: return CanvasKey::Delete;
    case 119: return CanvasKey::ForwardDelete;
    case 113: return CanvasKey::Left;
    case 114: return CanvasKey::Right;
    case 116: return CanvasKey::Down;
    case 111: return CanvasKey::Up;
    case 9: return CanvasKey::Escape;
    default: break;
    }
    if (nativeScanCode != 0)
        return std::nullopt;
    switch (qtKey) {
    case Qt::Key_A: return CanvasKey::A;
    case Qt::Key_D: return CanvasKey::D;
    case Qt::Key_F: return CanvasKey::F;
    case Qt::Key_Z: return CanvasKey::Z;
    case Qt::Key_C: return CanvasKey::C;
    case Qt::Key_V: return CanvasKey::V;
    case Qt::Key_1: return CanvasKey::One;
    case Qt::Key_Backspace: return CanvasKey::Delete;
    case Qt::Key_Delete: return CanvasKey::ForwardDelete;
    case Qt::Key_Left: return CanvasKey::Left;
    case Qt::Key_Right: return CanvasKey::Right;
    case Qt::Key_Down: return CanvasKey::Down;
    case Qt::Key_Up: return CanvasKey::Up;
    case Qt::Key_Escape: return CanvasKey::Escape;
    default: return std::nullopt;
    }
}

bool canvasClaimsKey(CanvasKey key, Qt::KeyboardModifiers modifiers)
{
    if (key == CanvasKey::Delete || key == CanvasKey::ForwardDelete)
        return true;
    // Escape belongs to the innermost thing that has the focus: on the focused
    // canvas it clears the selection, never a window-wide Escape (the tour's).
    if (key == CanvasKey::Escape)
        return !(modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier));
    return (modifiers & Qt::ControlModifier)
        && (key == CanvasKey::A || key == CanvasKey::C || key == CanvasKey::V || key == CanvasKey::D
            || key == CanvasKey::Z);
}

std::optional<CanvasKeyAction> canvasKeyAction(CanvasKey key, Qt::KeyboardModifiers modifiers)
{
    using Command = CanvasKeyCommand;
    const bool command = modifiers & Qt::ControlModifier;
    const bool other = modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    const double step = command ? 20 : 1;
    const auto when = [](bool condition, Command what) {
        return condition ? std::optional(CanvasKeyAction{what}) : std::nullopt;
    };
    switch (key) {
    case CanvasKey::A: return when(command, Command::selectAll);
    case CanvasKey::D:
        if (command)
            return CanvasKeyAction{Command::duplicate};
        return when(!other, Command::toggleDisabled);
    case CanvasKey::F: return when(!command, Command::fitView);
    case CanvasKey::Z: return when(command, modifiers & Qt::ShiftModifier ? Command::redo : Command::undo);
    case CanvasKey::C: return when(command, Command::copy);
    case CanvasKey::V: return when(command, Command::paste);
    case CanvasKey::One: return when(!command, Command::resetZoom);
    case CanvasKey::Delete:
    case CanvasKey::ForwardDelete: return CanvasKeyAction{Command::deleteSelection};
    case CanvasKey::Escape: return when(!command && !other, Command::clearSelection);
    case CanvasKey::Left: return CanvasKeyAction{Command::nudge, -step, 0};
    case CanvasKey::Right: return CanvasKeyAction{Command::nudge, step, 0};
    case CanvasKey::Down: return CanvasKeyAction{Command::nudge, 0, step};
    case CanvasKey::Up: return CanvasKeyAction{Command::nudge, 0, -step};
    }
    return std::nullopt;
}
