#pragma once

#include <QString>

// A tooltip that shows `text` as it stands. Qt decides per tooltip whether it
// is rich text by looking for a tag, so a file named "<b>x</b>", copied text
// or a webhook path would otherwise be rendered as markup; such text is
// escaped into a paragraph of its own. Text that no tooltip would take for
// markup is returned unchanged.
QString plainToolTip(const QString& text);
