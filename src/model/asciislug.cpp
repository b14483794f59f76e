#include "model/asciislug.h"

#include "model/graphemes.h"

QString asciiSlug(const QString& text, bool nulSeparates)
{
    const QString lower = text.toLower();
    QString slug;
    bool separatorPending = false;
    for (const QStringView character : graphemeViews(lower)) {
        const bool single = character.size() == 1;
        if (single && character.at(0).unicode() < 0x80 && character.at(0).isLetterOrNumber()) {
            if (separatorPending && !slug.isEmpty())
                slug += QLatin1Char('_');
            slug += character;
            separatorPending = false;
        } else if (!(single && character.at(0).unicode() == 0 && !nulSeparates)) {
            separatorPending = true;
        }
    }
    return slug;
}
