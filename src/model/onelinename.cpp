#include "model/onelinename.h"

std::optional<QString> oneLineName(QString name)
{
    bool replaced = false;
    for (QChar& c : name) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph) {
            c = u' ';
            replaced = true;
        }
    }
    if (replaced && name.trimmed().isEmpty())
        return std::nullopt;
    return name;
}
