#include "ui/common/plainmenutext.h"

QString plainMenuText(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    QString escaped = text;
    escaped.replace(u'&', QStringLiteral("&&"));
    return escaped;
}
