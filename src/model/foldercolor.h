#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The colours the folder popover offers. A folder may still hold a colour text
// that is none of these; `colorFromHex` draws any text.
enum class FolderColor { red, orange, yellow, green, blue, purple, pink, teal };

// Every case, in the order the popover shows them.
const QList<FolderColor>& allFolderColors();

// The stored text of a colour, such as "#4B9DFF".
QString folderColorRawValue(FolderColor color);

// The colour whose raw value is exactly `raw` (upper-case digits and the "#").
std::optional<FolderColor> folderColorFromRawValue(const QString& raw);

// An opaque sRGB colour from a stored colour text: "#" stripped from both ends,
// then a hexadecimal number read from the start (blanks and a 0x prefix
// skipped, reading stops at the first non-digit; no digit gives black); only
// the low 24 bits count.
QColor colorFromHex(const QString& text);
