#include "model/asciislug.h"

#include <QTextBoundaryFinder>

QString asciiSlug(const QString& text, bool nulSeparates)
{
    const QString lower = text.toLower();
    QString slug;
    bool separatorPending = false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    while (start < lower.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end < 0)
            end = lower.size();
        const QStringView character = QStringView(lower).mid(start, end - start);
        const bool single = character.size() == 1;
        if (single && character.at(0).unicode() < 0x80 && character.at(0).isLetterOrNumber()) {
            if (separatorPending && !slug.isEmpty())
                slug += QLatin1Char('_');
            slug += character;
            separatorPending = false;
        } else if (!(single && character.at(0).unicode() == 0 && !nulSeparates)) {
            separatorPending = true;
        }
        start = end;
    }
    return slug;
}
