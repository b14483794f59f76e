#include "model/foldercolor.h"

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

const QList<FolderColor>& allFolderColors()
{
    static const QList<FolderColor> all = {
        FolderColor::red,  FolderColor::orange, FolderColor::yellow, FolderColor::green,
        FolderColor::blue, FolderColor::purple, FolderColor::pink,   FolderColor::teal,
    };
    return all;
}

QString folderColorRawValue(FolderColor color)
{
    switch (color) {
    case FolderColor::red: return QStringLiteral("#FF6B6B");
    case FolderColor::orange: return QStringLiteral("#FF9F43");
    case FolderColor::yellow: return QStringLiteral("#FECA57");
    case FolderColor::green: return QStringLiteral("#48DBAA");
    case FolderColor::blue: return QStringLiteral("#4B9DFF");
    case FolderColor::purple: return QStringLiteral("#A66BFF");
    case FolderColor::pink: return QStringLiteral("#FF6B9D");
    case FolderColor::teal: return QStringLiteral("#00D2D3");
    }
    return {};
}

std::optional<FolderColor> folderColorFromRawValue(const QString& raw)
{
    for (FolderColor color : allFolderColors()) {
        if (folderColorRawValue(color) == raw)
            return color;
    }
    return std::nullopt;
}

QColor colorFromHex(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == QLatin1Char('#'))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char('#'))
        --end;
    const QString rest = text.mid(start, end - start);

    qsizetype i = 0;
    while (i < rest.size() && rest.at(i).isSpace())
        ++i;
    if (i + 1 < rest.size() && rest.at(i) == QLatin1Char('0')
        && (rest.at(i + 1) == QLatin1Char('x') || rest.at(i + 1) == QLatin1Char('X'))) {
        i += 2;
    }
    // Only the low 24 bits are kept, so overflow of longer texts cannot matter:
    // accumulate modulo 2^24 as the digits come.
    quint32 value = 0;
    for (; i < rest.size(); ++i) {
        const int digit = hexDigit(rest.at(i));
        if (digit < 0)
            break;
        value = ((value << 4) | quint32(digit)) & 0xFFFFFFu;
    }
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}
