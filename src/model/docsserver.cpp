#include "model/docsserver.h"

QUrl DocsServer::baseURL() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    return url;
}

QUrl DocsServer::pageURL(const QString& relativePath) const
{
    QUrl url = baseURL();
    QString path = relativePath;
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    url.setPath(path);
    return url;
}
