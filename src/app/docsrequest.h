#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The help pages' HTTP handling, apart from the sockets so that it can be
// tested and fuzzed alone. One request per connection; every answer carries
// Content-Length and "Connection: close".

// Collects a request's bytes until its head has ended (CR LF CR LF). The head
// may not exceed maxHeadBytes; a request whose head has not ended by then is
// refused.
class DocsRequestReader {
public:
    static inline constexpr qsizetype maxHeadBytes = 8192;

    enum class State { NeedMore, Complete, TooLarge };

    State append(const QByteArray& bytes);
    State state() const { return m_state; }
    // The head without its final blank line, once complete.
    QByteArray head() const { return m_head; }
    bool isEmpty() const { return m_buffer.isEmpty() && m_head.isEmpty(); }

private:
    QByteArray m_buffer;
    QByteArray m_head;
    State m_state = State::NeedMore;
};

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
