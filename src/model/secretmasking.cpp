#include "model/secretmasking.h"

#include "model/payloadvalue.h"

#include <QTextBoundaryFinder>

#include <array>

bool isSecretKeyName(const QString& key)
{
    static const std::array<QLatin1StringView, 8> endings = {
        QLatin1StringView("password"), QLatin1StringView("passwd"), QLatin1StringView("passphrase"),
        QLatin1StringView("secret"), QLatin1StringView("token"), QLatin1StringView("apikey"),
        QLatin1StringView("authorization"), QLatin1StringView("cookie"),
    };
    QString folded = key.toLower();
    folded.remove(u'_');
    folded.remove(u'-');
    for (QLatin1StringView ending : endings) {
        if (folded.endsWith(ending))
            return true;
    }
    return false;
}

QString maskedTextAfterMarker(const QString& text, const QStringList& markers)
{
    qsizetype at = -1;
    qsizetype markerSize = 0;
    for (const QString& marker : markers) {
        const qsizetype found = text.indexOf(marker, 0, Qt::CaseInsensitive);
        if (found >= 0 && (at < 0 || found < at)) {
            at = found;
            markerSize = marker.size();
        }
    }
    if (at < 0)
        return text;

    const qsizetype restStart = at + markerSize;
    // Boundaries of the rest's user-perceived characters, so a flag or a
    // skin-toned emoji counts (and is kept or masked) as one.
    QList<qsizetype> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.mid(restStart));
    while (finder.toNextBoundary() != -1)
        bounds.append(finder.position());
    const qsizetype count = bounds.size();
    if (count < 7)
        return text;
    const qsizetype keptFrom = restStart + bounds[count - 7];
    return text.left(restStart) + QString(count - 6, u'*') + text.mid(keptFrom);
}

QString maskedCredentialText(const QString& text)
{
    static const QStringList markers = {QStringLiteral("Bearer "), QStringLiteral("Basic ")};
    return maskedTextAfterMarker(text, markers);
}

QString maskedLogText(const PayloadValue& value)
{
    switch (value.type()) {
    case PayloadValue::Type::String:
        return maskedCredentialText(value.text());
    case PayloadValue::Type::Json: {
        QStringList parts;
        const PayloadMap& map = value.jsonData();
        for (auto it = map.begin(); it != map.end(); ++it)
            parts.append(it.key() + QStringLiteral(": ") + maskedEntryText(it.key(), it.value()));
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    case PayloadValue::Type::Array: {
        QStringList parts;
        for (const PayloadValue& element : value.arrayData())
            parts.append(maskedLogText(element));
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    default:
        return value.previewText();
    }
}

QString maskedEntryText(const QString& key, const PayloadValue& value)
{
    return isSecretKeyName(key) ? hiddenSecretText : maskedLogText(value);
}
