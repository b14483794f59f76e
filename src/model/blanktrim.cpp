#include "model/blanktrim.h"

namespace {

template<typename IsBlank>
QString trimmedWhere(const QString& text, IsBlank blank)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QString trimmedBlanks(const QString& text)
{
    return trimmedWhere(text, [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); });
}

QString trimmedSpaceSeparators(const QString& text)
{
    return trimmedWhere(text, [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; });
}
