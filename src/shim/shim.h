#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace McpShim {

struct Credentials {
    QString token;
    quint16 port = 0;
};

// "$XDG_DATA_HOME/<folder>" (default ~/.local/share), where the application
// keeps its credential files; the folder name follows the same build rule as
// the application's.
QString supportFolder();
// The application beside this executable, when it is there.
std::optional<QString> applicationPath();

std::optional<Credentials> readServerCredentials(const QString& folder);

// What became of one forwarded line.
struct Outcome {
    enum class Kind {
        Reply,              // the server answered; `reply` may be empty (202)
        ConnectionFailed,   // nothing reached the server: safe to post again
        Failed,             // the request may have reached the server: never posted again
    };
    Kind kind = Kind::Failed;
    QByteArray reply;
};
Outcome forwardLine(const Credentials& credentials, const QByteArray& line);

// The whole program; always gives 0.
int run();

}  // namespace McpShim
