#include "catalog/destructivehints.h"

#include "catalog/destructiveagenttoolnames.h"
#include "model/codepointorder.h"
#include "model/nodeconfig.h"

#include <algorithm>

namespace {

// The patterns are ICU syntax; without this option \b, \w and \s would only
// know ASCII.
constexpr auto patternOptions = QRegularExpression::UseUnicodePropertiesOption;

DestructiveHint hint(const char* fieldID, const QString& copy)
{
    return DestructiveHint{QString::fromLatin1(fieldID), copy};
}

} // namespace

const QList<DestructiveScriptPattern>& destructiveScriptPatterns()
{
    static const QList<DestructiveScriptPattern> patterns = [] {
        const std::pair<const char*, const char*> table[] = {
            {R"(\brm\s+(-[rRfF]+\s+)?)", "rm"},
            {R"(\bdd\s+if=)", "dd"},
            {R"(\bsudo\b)", "sudo"},
            {R"(>\s*/dev/sd)", "redirect to raw disk"},
            {R"(\bmkfs\b)", "mkfs"},
            {R"(\bshutdown\b)", "shutdown"},
            {R"(\brmdir\b)", "rmdir"},
            {R"(\bdiskutil\s+erase)", "diskutil erase"},
            {R"(:\(\)\{\s*:\|:&\s*\};:)", "fork bomb"},
        };
        QList<DestructiveScriptPattern> list;
        for (const auto& [pattern, label] : table) {
            QRegularExpression expression(QString::fromLatin1(pattern), patternOptions);
            // Each pattern keeps its own label, so one that failed to compile
            // cannot shift the labels of those after it.
            if (expression.isValid()) {
                expression.optimize();
                list.append({expression, QString::fromLatin1(label)});
            }
        }
        return list;
    }();
    return patterns;
}

const QSet<QString>& destructiveShortcuts()
{
    static const QSet<QString> shortcuts{
        QStringLiteral("cmd+q"),   QStringLiteral("cmd+w"),      QStringLiteral("cmd+shift+delete"),
        QStringLiteral("cmd+shift+backspace"), QStringLiteral("delete"), QStringLiteral("backspace"),
    };
    return shortcuts;
}

std::optional<DestructiveHint> scriptDestructiveHint(const AnyCodable::Map& config)
{
    const QString script = nodeconfig::text(config, QStringLiteral("script")).value_or(QString());
    if (script.isEmpty())
        return std::nullopt;
    for (const DestructiveScriptPattern& entry : destructiveScriptPatterns()) {
        if (entry.pattern.match(script).hasMatch()) {
            return hint("script", QStringLiteral("This script contains `") + entry.label
                                      + QStringLiteral("` \u2014 it can permanently delete or overwrite files."));
        }
    }
    return std::nullopt;
}

std::optional<DestructiveHint> apiRequestDestructiveHint(const AnyCodable::Map& config)
{
    const QString method = nodeconfig::text(config, QStringLiteral("method")).value_or(QStringLiteral("GET"));
    if (method.toUpper() != QLatin1String("DELETE"))
        return std::nullopt;
    return hint("method", QStringLiteral("DELETE removes the remote resource. Most APIs do not undo this."));
}

std::optional<DestructiveHint> moveFileDestructiveHint(const AnyCodable::Map& config)
{
    const QString mode = nodeconfig::text(config, QStringLiteral("mode")).value_or(QStringLiteral("move"));
    const bool overwrite = nodeconfig::flag(config, QStringLiteral("overwrite")) != false;
    if (mode != QLatin1String("move") || !overwrite)
        return std::nullopt;
    return hint("overwrite", QStringLiteral("Overwrite is on \u2014 any existing file at the destination will be "
                                            "replaced and is not recoverable from Trash."));
}

std::optional<DestructiveHint> renameFileDestructiveHint(const AnyCodable::Map& config)
{
    if (nodeconfig::flag(config, QStringLiteral("overwrite")) != true)
        return std::nullopt;
    return hint("overwrite", QStringLiteral("Overwrite is on \u2014 if a file with the new name already exists it "
                                            "will be replaced and is not recoverable from Trash."));
}

std::optional<DestructiveHint> moveToTrashDestructiveHint(const AnyCodable::Map& config)
{
    if (nodeconfig::flag(config, QStringLiteral("permanent")) != true)
        return std::nullopt;
    return hint("permanent", QStringLiteral("Permanently deletes the file. Not recoverable from Trash."));
}

std::optional<DestructiveHint> writeFileDestructiveHint(const AnyCodable::Map& config)
{
    const QString mode = nodeconfig::text(config, QStringLiteral("mode")).value_or(QStringLiteral("overwrite"));
    if (mode != QLatin1String("overwrite"))
        return std::nullopt;
    return hint("mode", QStringLiteral("Overwrite mode replaces the file's existing content. The previous content "
                                       "is not recoverable."));
}

std::optional<DestructiveHint> simulateKeysDestructiveHint(const AnyCodable::Map& config)
{
    const QString shortcut = nodeconfig::text(config, QStringLiteral("shortcut")).value_or(QString()).toLower();
    if (shortcut.isEmpty() || !destructiveShortcuts().contains(shortcut))
        return std::nullopt;
    return hint("shortcut", QStringLiteral("This shortcut can quit apps, close windows, or empty the Trash on "
                                           "whichever app is focused when the workflow fires."));
}

QStringList enabledDestructiveAgentTools(const AnyCodable::Map& config)
{
    QStringList enabled;
    for (const QString& name : destructiveAgentToolNames()) {
        if (nodeconfig::flag(config, QStringLiteral("tool_") + name) == true)
            enabled.append(name);
    }
    std::sort(enabled.begin(), enabled.end(),
              [](const QString& a, const QString& b) { return lessByCodePoints(a, b); });
    return enabled;
}

std::optional<DestructiveHint> agentDestructiveHint(const AnyCodable::Map& config)
{
    const QStringList enabled = enabledDestructiveAgentTools(config);
    if (enabled.isEmpty())
        return std::nullopt;
    return DestructiveHint{std::nullopt, QStringLiteral("Destructive tools are enabled: ")
                                             + enabled.join(QStringLiteral(", "))
                                             + QStringLiteral(". The agent can run these autonomously when the "
                                                              "workflow fires.")};
}
