#pragma once

#include <QString>

#include <optional>

// Percent-decodes text (a URL's path, a file URL's rest) once. None when an
// escape is broken ("%", "%4", "%zz") or the decoded bytes are not UTF-8, so
// the caller decides: keep the text as written, or refuse it.
std::optional<QString> percentDecoded(const QString& text);

// The value of one hexadecimal digit (either case), or -1.
int hexDigitValue(unsigned char c);
