#pragma once

#include <QString>

// `text` without the blanks and tabs at either end; line breaks stay.
QString trimmedBlanks(const QString& text);

// The same, with every Unicode space separator (no-break space, thin space
// and the like) counted as a blank.
QString trimmedSpaceSeparators(const QString& text);
