#include "ui/common/canvaspalette.h"

#include "model/workflownode.h"

namespace {

QColor rgba(double r, double g, double b, double a)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

CanvasPalette makeDark()
{
    return {
        rgba(0.055, 0.055, 0.07, 1), rgba(1, 1, 1, 0.06), rgba(1, 1, 1, 0.11), rgba(0.14, 0.14, 0.16, 1),
        rgba(1, 1, 1, 0.06), rgba(1, 1, 1, 0.14), rgba(1, 1, 1, 1), rgba(0.55, 0.55, 0.55, 1),
        rgba(0.75, 0.75, 0.75, 1), rgba(1, 1, 1, 0.5), rgba(0.18, 0.18, 0.2, 1), rgba(0.1, 0.1, 0.12, 1),
        rgba(1, 1, 1, 0.08), rgba(0.6, 0.6, 0.62, 1), rgba(0.35, 0.35, 0.35, 1), rgba(1, 1, 1, 0.08),
        rgba(1, 1, 1, 0.06), rgba(0.3, 0.85, 0.85, 1),
    };
}

CanvasPalette makeLight()
{
    return {
        rgba(0.94, 0.94, 0.95, 1), rgba(0, 0, 0, 0.08), rgba(0, 0, 0, 0.14), rgba(1, 1, 1, 1),
        rgba(0, 0, 0, 0.16), rgba(0, 0, 0, 0.12), rgba(0.12, 0.12, 0.13, 1), rgba(0.42, 0.42, 0.44, 1),
        rgba(0.4, 0.4, 0.42, 1), rgba(0.2, 0.2, 0.22, 0.6), rgba(0.91, 0.91, 0.93, 1), rgba(0.975, 0.975, 0.985, 1),
        rgba(0, 0, 0, 0.12), rgba(0.42, 0.42, 0.45, 1), rgba(0.8, 0.8, 0.82, 1), rgba(0, 0, 0, 0.06),
        rgba(0, 0, 0, 0.07), rgba(0.11, 0.42, 0.96, 1),
    };
}

CanvasPalette& currentStorage()
{
    static CanvasPalette palette = CanvasPalette::dark();
    return palette;
}

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - '0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - 'A' + 10;
    return -1;
}

}  // namespace

const CanvasPalette& CanvasPalette::dark()
{
    static const CanvasPalette palette = makeDark();
    return palette;
}

const CanvasPalette& CanvasPalette::light()
{
    static const CanvasPalette palette = makeLight();
    return palette;
}

const CanvasPalette& CanvasPalette::current()
{
    return currentStorage();
}

void CanvasPalette::setCurrent(const CanvasPalette& palette)
{
    currentStorage() = palette;
}

bool CanvasPalette::currentIsDark()
{
    return currentStorage() == dark();
}

std::optional<QColor> sixDigitColorFromHex(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u'#')
        ++begin;
    while (end > begin && text.at(end - 1) == u'#')
        --end;
    const QString hex = text.mid(begin, end - begin);
    if (hex.size() != 6)
        return std::nullopt;

    // Read like a lenient scanner: skip white space, accept "0x", stop at the
    // first non-digit.
    qsizetype i = 0;
    while (i < hex.size() && hex.at(i).isSpace())
        ++i;
    if (i + 1 < hex.size() && hex.at(i) == u'0' && (hex.at(i + 1) == u'x' || hex.at(i + 1) == u'X')
        && i + 2 < hex.size() && hexDigit(hex.at(i + 2)) >= 0)
        i += 2;
    quint32 value = 0;
    for (; i < hex.size(); ++i) {
        const int digit = hexDigit(hex.at(i));
        if (digit < 0)
            break;
        value = value * 16 + quint32(digit);
    }
    return QColor::fromRgbF(float(((value >> 16) & 0xFF) / 255.0), float(((value >> 8) & 0xFF) / 255.0),
                            float((value & 0xFF) / 255.0), 1.0f);
}
