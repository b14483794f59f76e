#pragma once

#include "agent/agenttool.h"

#include <memory>

class AppleScriptRunner;

// Runs a generated script and returns what it printed, untrimmed. A script
// that fails becomes executionFailed with the interpreter's trimmed standard
// error, or "AppleScript failed"; an interpreter that cannot start is passed
// on as the system's error; a stop request ends it as cancelled.
QString runAgentAppleScript(const AppleScriptRunner& runner, const QString& source, std::stop_token stop);

// Creates, appends to, replaces and finds notes in Notes. Bodies are HTML.
class AppleNotesTool final : public AgentTool {
public:
    explicit AppleNotesTool(std::shared_ptr<const AppleScriptRunner> runner) : m_runner(std::move(runner)) { }
    QString name() const override { return QStringLiteral("apple_notes"); }
    QString description() const override;
    JsonValue parameters() const override;
    QString execute(const ToolArguments& arguments, std::stop_token stop) const override;

    // The scripts of the four actions, from the model's values.
    static QString createScript(const QString& title, const QString& body, const QString& folder);
    static QString appendScript(const QString& title, const QString& body);
    static QString replaceScript(const QString& title, const QString& body);
    static QString searchScript(const QString& query, const QString& folder, qint64 limit);

private:
    std::shared_ptr<const AppleScriptRunner> m_runner;
};

// Creates, lists and completes reminders in Reminders, and lists its lists.
class AppleRemindersTool final : public AgentTool {
public:
    explicit AppleRemindersTool(std::shared_ptr<const AppleScriptRunner> runner) : m_runner(std::move(runner)) { }
    QString name() const override { return QStringLiteral("apple_reminders"); }
    QString description() const override;
    JsonValue parameters() const override;
    QString execute(const ToolArguments& arguments, std::stop_token stop) const override;

    static QString createScript(const QString& list, const QString& title, const QString& notes, qint64 priority,
                                const QString& dueDate);
    static QString listScript(const QString& list, bool completed, qint64 limit);
    static QString markCompleteScript(const QString& list, const QString& title, bool completed);
    static QString listListsScript();

private:
    std::shared_ptr<const AppleScriptRunner> m_runner;
};
