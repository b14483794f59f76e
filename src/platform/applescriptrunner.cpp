#include "platform/applescriptrunner.h"

#include "platform/processrunner.h"

#include <QStandardPaths>

QString SystemAppleScriptRunner::unavailableMessage()
{
    return QStringLiteral("AppleScript is not available on this system: no osascript on the PATH, "
                          "so Notes, Reminders and Music cannot be controlled");
}

std::expected<QString, AppleScriptFailure> SystemAppleScriptRunner::run(const QString& source, std::stop_token stop) const
{
    const QString interpreter = QStandardPaths::findExecutable(QStringLiteral("osascript"));
    if (interpreter.isEmpty())
        return std::unexpected(AppleScriptFailure { AppleScriptFailure::Kind::Unavailable, 1, unavailableMessage(), {} });

    ProcessSpec spec;
    spec.program = interpreter;
    spec.arguments = { QStringLiteral("-e"), source };
    const auto outcome = runProcess(spec, stop);
    if (!outcome)
        return std::unexpected(AppleScriptFailure { AppleScriptFailure::Kind::StartFailed, 1, outcome.error().message(), {} });
    if (outcome->stopped)
        return std::unexpected(AppleScriptFailure { AppleScriptFailure::Kind::Cancelled, outcome->terminationStatus,
                                                    QStringLiteral("The script was stopped"), {} });
    if (outcome->terminationStatus != 0) {
        const QString errorText = decodeUtf8Strictly(outcome->standardError);
        const QString message = errorText.isEmpty()
            ? QStringLiteral("AppleScript failed with exit code %1").arg(outcome->terminationStatus)
            : errorText.trimmed();
        return std::unexpected(AppleScriptFailure { AppleScriptFailure::Kind::ScriptFailed,
                                                    outcome->terminationStatus, message, errorText.trimmed() });
    }
    return decodeUtf8Strictly(outcome->standardOutput);
}

QString appleScriptEscape(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\': escaped += QLatin1String("\\\\"); break;
        case u'"': escaped += QLatin1String("\\\""); break;
        case u'\n': escaped += QLatin1String("\\n"); break;
        case u'\r': escaped += QLatin1String("\\r"); break;
        case u'\t': escaped += QLatin1String("\\t"); break;
        case 0x2028:
        case 0x2029: escaped += QLatin1String("\\n"); break;
        case 0: break;
        default: escaped += c;
        }
    }
    return escaped;
}
