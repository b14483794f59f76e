#include "ui/builder/cardmarkdown.h"

#include "ui/canvas/notemarkdown.h"

bool CardMarkdown::isOpenable(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QString CardMarkdown::richText(const QString& markdown)
{
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap;\">");
    for (const NoteMarkdown::Run& run : NoteMarkdown::parseInline(markdown)) {
        QString piece = run.text.toHtmlEscaped();
        if (run.code)
            piece = QStringLiteral("<code>") + piece + QStringLiteral("</code>");
        if (run.italic)
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        if (run.bold)
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        if (run.link) {
            const QUrl url(*run.link, QUrl::StrictMode);
            if (isOpenable(url))
                piece = QStringLiteral("<a href=\"") + url.toString(QUrl::FullyEncoded).toHtmlEscaped()
                    + QStringLiteral("\">") + piece + QStringLiteral("</a>");
        }
        html += piece;
    }
    html += QStringLiteral("</span>");
    // Line breaks as breaks, whatever the label makes of pre-wrap.
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}
