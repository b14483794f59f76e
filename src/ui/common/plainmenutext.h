#pragma once

#include <QString>

// A menu item, action or button text that shows `text` as it stands. Qt
// reads a single "&" in such texts as the mark of the next letter's keyboard
// mnemonic and drops it, so "Find & Replace" would show as "Find  Replace"
// and "R&D" as "RD" with an underlined D. Every "&" is doubled, which Qt
// shows as one "&".
QString plainMenuText(const QString& text);
