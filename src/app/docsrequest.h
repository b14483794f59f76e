#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The help pages' answers, apart from the sockets so that they can be tested
// and fuzzed alone. One request per connection (read by the loopback HTTP
// layer); every answer carries Content-Length and "Connection: close".

struct DocsResponse {
    int status = 200;
    QByteArray contentType;  // "text/plain" for every error
    QByteArray body;

    // The whole message: status line, the three headers, blank line, body.
    QByteArray serialize() const;
    static QByteArray statusText(int status);
};

// The content type of a path extension (lower-cased first).
QByteArray docsMimeType(const QString& extension);

// The answer to one request head against the help folder `docsRoot` (empty
// when the application has none).
DocsResponse handleDocsRequest(const QByteArray& head, const QString& docsRoot);
