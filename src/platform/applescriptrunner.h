#pragma once

#include <QString>

#include <expected>
#include <stop_token>

// Why a script did not run to a good end. Callers turn it into their own
// error (the nodes into a script failure with the status and message).
struct AppleScriptFailure {
    enum class Kind {
        Unavailable, // no script interpreter on this system
        StartFailed, // the interpreter is there but could not be started
        ScriptFailed, // the interpreter ran and ended with a non-zero status
        Cancelled,   // the caller's stop token ended it
    };
    Kind kind = Kind::ScriptFailed;
    int exitStatus = 0;
    QString message;
    // What the interpreter printed on standard error, trimmed (ScriptFailed).
    QString standardError;
};

// Runs one complete AppleScript source and returns what it printed on
// standard output, unchanged.
class AppleScriptRunner {
public:
    virtual ~AppleScriptRunner() = default;
    virtual std::expected<QString, AppleScriptFailure> run(const QString& source, std::stop_token stop = {}) const = 0;
};

// The system's interpreter, "osascript -e source", found on the PATH. This
// system has none unless one was installed, so Notes, Reminders and Music
// report plainly that AppleScript is unavailable here.
class SystemAppleScriptRunner final : public AppleScriptRunner {
public:
    std::expected<QString, AppleScriptFailure> run(const QString& source, std::stop_token stop = {}) const override;

    // "AppleScript is not available on this system: ..."
    static QString unavailableMessage();
};

// Text as the inside of an AppleScript string literal: backslash and double
// quote escaped, line feed, carriage return and tab as \n, \r, \t, the line
// and paragraph separators as \n, NUL dropped; everything else unchanged.
QString appleScriptEscape(const QString& text);
