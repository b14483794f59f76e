#include "agent/applescripttools.h"

#include "agent/agenttext.h"
#include "engine/executionerror.h"
#include "platform/applescriptrunner.h"

#include <QRegularExpression>

QString runAgentAppleScript(const AppleScriptRunner& runner, const QString& source, std::stop_token stop)
{
    const auto result = runner.run(source, stop);
    if (result)
        return *result;
    const AppleScriptFailure& failure = result.error();
    switch (failure.kind) {
    case AppleScriptFailure::Kind::Cancelled:
        throw ExecutionError::cancelled();
    case AppleScriptFailure::Kind::StartFailed:
        throw AgentSystemError(failure.message);
    case AppleScriptFailure::Kind::Unavailable:
        // This system has no script interpreter: the runner's message says
        // that the application cannot be driven here.
        throw AgentToolError::executionFailed(failure.message);
    case AppleScriptFailure::Kind::ScriptFailed:
        break;
    }
    const QString errors = trimmedText(failure.standardError);
    throw AgentToolError::executionFailed(errors.isEmpty() ? QStringLiteral("AppleScript failed") : errors);
}

namespace {

QString esc(const QString& text)
{
    return appleScriptEscape(text);
}

// A text parameter that is present and not empty, or the refusal.
QString requiredNonEmpty(const ToolArguments& arguments, const QString& key, const QString& message)
{
    const std::optional<QString> value = textArgument(arguments, key);
    if (!value || value->isEmpty())
        throw AgentToolError::invalidArguments(message);
    return *value;
}

QString requiredAction(const ToolArguments& arguments)
{
    const std::optional<QString> action = textArgument(arguments, QStringLiteral("action"));
    if (!action)
        throw AgentToolError::invalidArguments(QStringLiteral("Missing required parameter: action"));
    return *action;
}

QStringList nonEmptyLines(const QString& text, QChar separator)
{
    return text.split(separator, Qt::SkipEmptyParts);
}

// An optional parameter of an action-driven tool: name, JSON type, description.
struct OptionalParameter {
    const char* name;
    const char* type;
    QString description;
};

// The parameters of a tool driven by a required "action" out of `actions`,
// followed by optional parameters in the given order.
JsonValue actionParameters(const QString& actionDescription, const QStringList& actions,
                           std::initializer_list<OptionalParameter> optional)
{
    JsonValue::Object properties { { QStringLiteral("action"), propertySchema("string", actionDescription, actions) } };
    for (const OptionalParameter& parameter : optional)
        properties.emplace_back(QString::fromLatin1(parameter.name),
                                propertySchema(parameter.type, parameter.description));
    return objectSchema(std::move(properties), { QStringLiteral("action") });
}

} // namespace

// Notes ---------------------------------------------------------------------

QString AppleNotesTool::description() const
{
    return QStringLiteral(
        "Interact with Apple Notes. Create new notes, append to existing notes, replace the entire body of an existing "
        "note, or search for notes by title. IMPORTANT: Apple Notes uses HTML for formatting, NOT markdown. Use HTML "
        "tags: <h1>-<h6>, <b>, <i>, <u>, <ul>/<ol>/<li>, <a href=\"url\">, <br>, <table>/<tr>/<td>, <blockquote>, "
        "<img src=\"url\">. Do NOT use markdown syntax (# headers, **bold**, - lists).");
}

JsonValue AppleNotesTool::parameters() const
{
    return actionParameters(
        QStringLiteral("The action to perform: 'create' a new note, 'append' to an existing note, "
                       "'replace' to overwrite the entire body of an existing note, or 'search' "
                       "notes by title"),
        { QStringLiteral("create"), QStringLiteral("append"), QStringLiteral("replace"),
          QStringLiteral("search") },
        {
            { "title", "string", QStringLiteral("Note title. Required for 'create'. Used as note name match for "
                                                "'append' and 'replace'.") },
            { "body", "string", QStringLiteral("Note body content in HTML format (not markdown). Use tags like <h2>, <b>, "
                                               "<ul>/<li>, <br>, <a>, <img src>, <table>. For 'create'/'replace' this is "
                                               "the full body; for 'append' this is content added to the end.") },
            { "folder", "string", QStringLiteral("Folder name (default: 'Notes'). Used for 'create' and "
                                                 "optionally for 'search'.") },
            { "query", "string", QStringLiteral("Search query for 'search' action. Matches against note titles.") },
            { "limit", "integer", QStringLiteral("Max results for 'search' (default: 5).") },
        });
}

QString AppleNotesTool::createScript(const QString& title, const QString& body, const QString& folder)
{
    return QStringLiteral("tell application \"Notes\"\n    tell default account\n        set targetFolder to missing "
                          "value\n        try\n            set targetFolder to folder \"")
        + esc(folder)
        + QStringLiteral("\"\n        end try\n        if targetFolder is missing value then\n            set targetFolder "
                         "to (make new folder with properties {name:\"")
        + esc(folder)
        + QStringLiteral("\"})\n        end if\n        set newNote to make new note at targetFolder with properties "
                         "{name:\"")
        + esc(title) + QStringLiteral("\", body:\"") + esc(body)
        + QStringLiteral("\"}\n        return id of newNote\n    end tell\nend tell");
}

namespace {

QString noteUpdateScript(const QString& title, const QString& body, const QString& update)
{
    return QStringLiteral("tell application \"Notes\"\n    set matchingNotes to every note whose name is \"") + esc(title)
        + QStringLiteral("\"\n    if (count of matchingNotes) is 0 then\n        error \"No note found with name: ")
        + esc(title) + update + esc(body) + QStringLiteral("\"\n    return name of targetNote\nend tell");
}

} // namespace

QString AppleNotesTool::appendScript(const QString& title, const QString& body)
{
    return noteUpdateScript(title, body,
                            QStringLiteral("\"\n    end if\n    set targetNote to item 1 of matchingNotes\n    set "
                                           "currentBody to body of targetNote\n    set body of targetNote to "
                                           "currentBody & \"<br>\" & \""));
}

QString AppleNotesTool::replaceScript(const QString& title, const QString& body)
{
    return noteUpdateScript(title, body,
                            QStringLiteral("\"\n    end if\n    set targetNote to item 1 of matchingNotes\n    set body "
                                           "of targetNote to \""));
}

QString AppleNotesTool::searchScript(const QString& query, const QString& folder, qint64 limit)
{
    QString finder;
    if (!folder.isEmpty()) {
        finder = QStringLiteral("set targetFolder to missing value\ntry\n    set targetFolder to folder \"") + esc(folder)
            + QStringLiteral("\" of default account\nend try\nif targetFolder is not missing value then\n    set "
                             "matchingNotes to every note of targetFolder whose name contains \"")
            + esc(query)
            + QStringLiteral("\"\nelse\n    set matchingNotes to every note whose name contains \"") + esc(query)
            + QStringLiteral("\"\nend if");
    } else {
        finder = QStringLiteral("set matchingNotes to every note whose name contains \"") + esc(query)
            + QStringLiteral("\"");
    }
    const QString count = QString::number(limit);
    return QStringLiteral("tell application \"Notes\"\n    ") + finder
        + QStringLiteral("\n    set resultList to \"\"\n    set noteCount to count of matchingNotes\n    if noteCount > ")
        + count + QStringLiteral(" then set noteCount to ") + count
        + QStringLiteral(
              "\n    repeat with i from 1 to noteCount\n        set n to item i of matchingNotes\n        set noteTitle "
              "to name of n\n        set noteSnippet to plaintext of n\n        if length of noteSnippet > 200 then\n   "
              "         set noteSnippet to text 1 thru 200 of noteSnippet\n        end if\n        set noteFolder to "
              "\"\"\n        try\n            set noteFolder to name of container of n\n        end try\n        set "
              "resultList to resultList & noteTitle & \" | \" & noteFolder & \" | \" & noteSnippet & \"\\n\"\n    end "
              "repeat\n    return resultList\nend tell");
}

QString AppleNotesTool::execute(const ToolArguments& arguments, std::stop_token stop) const
{
    const QString action = requiredAction(arguments);
    if (action == QLatin1String("create")) {
        const QString title = requiredNonEmpty(arguments, QStringLiteral("title"),
                                               QStringLiteral("Missing required parameter: title"));
        const QString body = textArgument(arguments, QStringLiteral("body")).value_or(QString());
        const QString folder = textArgument(arguments, QStringLiteral("folder")).value_or(QStringLiteral("Notes"));
        const QString id = trimmedText(runAgentAppleScript(*m_runner, createScript(title, body, folder), stop));
        return QStringLiteral("Created note \"") + title + QStringLiteral("\" in folder \"") + folder
            + QStringLiteral("\" (id: ") + id + QStringLiteral(")");
    }
    if (action == QLatin1String("append") || action == QLatin1String("replace")) {
        const bool append = action == QLatin1String("append");
        const QString title = requiredNonEmpty(
            arguments, QStringLiteral("title"),
            append ? QStringLiteral("Missing required parameter: title (name of the note to append to)")
                   : QStringLiteral("Missing required parameter: title (name of the note to replace)"));
        const QString body = requiredNonEmpty(
            arguments, QStringLiteral("body"),
            append ? QStringLiteral("Missing required parameter: body (content to append)")
                   : QStringLiteral("Missing required parameter: body (new content to replace with)"));
        const QString script = append ? appendScript(title, body) : replaceScript(title, body);
        const QString name = trimmedText(runAgentAppleScript(*m_runner, script, stop));
        return (append ? QStringLiteral("Appended to note \"") : QStringLiteral("Replaced body of note \"")) + name
            + QStringLiteral("\"");
    }
    if (action == QLatin1String("search")) {
        const QString query = requiredNonEmpty(arguments, QStringLiteral("query"),
                                               QStringLiteral("Missing required parameter: query"));
        const QString folder = textArgument(arguments, QStringLiteral("folder")).value_or(QString());
        const qint64 limit = integerArgument(arguments, QStringLiteral("limit")).value_or(5);
        const QString output = trimmedText(runAgentAppleScript(*m_runner, searchScript(query, folder, limit), stop));
        if (output.isEmpty())
            return QStringLiteral("No notes found matching \"") + query + QStringLiteral("\"");
        const QStringList lines = nonEmptyLines(output, QLatin1Char('\n'));
        return QStringLiteral("Found ") + QString::number(lines.size()) + QStringLiteral(" note(s):\n")
            + lines.join(QLatin1Char('\n'));
    }
    throw AgentToolError::invalidArguments(QStringLiteral("Unknown action '") + action
                                           + QStringLiteral("'. Use 'create', 'append', 'replace', or 'search'."));
}

// Reminders -----------------------------------------------------------------

QString AppleRemindersTool::description() const
{
    return QStringLiteral(
        "Interact with Apple Reminders. Create new reminders with optional due dates, notes, and priority. List "
        "reminders from a specific list. Mark reminders as complete or incomplete. List all available reminder lists. "
        "Use this tool to help the user manage tasks and action items.");
}

JsonValue AppleRemindersTool::parameters() const
{
    return actionParameters(
        QStringLiteral("The action to perform: 'create' a new reminder, 'list' reminders from a "
                       "list, 'mark_complete' to mark a reminder as complete/incomplete, or "
                       "'list_lists' to get all available reminder lists"),
        { QStringLiteral("create"), QStringLiteral("list"), QStringLiteral("mark_complete"),
          QStringLiteral("list_lists") },
        {
            { "title", "string", QStringLiteral("Reminder title. Required for 'create' and 'mark_complete'.") },
            { "list", "string", QStringLiteral("Reminder list name (default: 'Reminders'). Used for 'create', "
                                               "'list', and 'mark_complete'. For 'create', the list is "
                                               "auto-created if it doesn't exist.") },
            { "dueDate", "string", QStringLiteral("Due date for 'create' action. Format: 'M/D/YYYY H:MM:SS AM/PM' "
                                                  "(e.g., '4/10/2026 3:00:00 PM'). Optional.") },
            { "notes", "string", QStringLiteral("Notes/body text for the reminder. Used with 'create'. Optional.") },
            { "priority", "integer", QStringLiteral("Priority for 'create': 0 = none (default), 1 = high, 5 = "
                                                    "medium, 9 = low.") },
            { "completed", "boolean", QStringLiteral("For 'list': true = show completed reminders, false = show "
                                                     "incomplete (default). For 'mark_complete': true = mark "
                                                     "complete (default), false = mark incomplete.") },
            { "limit", "integer", QStringLiteral("Max results for 'list' action (default: 10).") },
        });
}

namespace {

QString listLookup(const QString& list)
{
    return QStringLiteral("tell application \"Reminders\"\n    set targetList to missing value\n    try\n        set "
                          "targetList to list \"")
        + esc(list);
}

QString requiringList(const QString& list)
{
    return listLookup(list)
        + QStringLiteral("\"\n    end try\n    if targetList is missing value then\n        error \"List not found: ")
        + esc(list);
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString AppleRemindersTool::createScript(const QString& list, const QString& title, const QString& notes,
                                         qint64 priority, const QString& dueDate)
{
    QStringList properties { QStringLiteral("name:\"") + esc(title) + QStringLiteral("\"") };
    if (!notes.isEmpty())
        properties.append(QStringLiteral("body:\"") + esc(notes) + QStringLiteral("\""));
    if (priority >= 1)
        properties.append(QStringLiteral("priority:") + QString::number(priority));
    QString due;
    if (!dueDate.isEmpty())
        due = QStringLiteral("\n    try\n        set due date of newReminder to date \"") + esc(dueDate)
            + QStringLiteral("\"\n    end try");
    return listLookup(list)
        + QStringLiteral("\"\n    end try\n    if targetList is missing value then\n        set targetList to (make "
                         "new list with properties {name:\"")
        + esc(list)
        + QStringLiteral("\"})\n    end if\n    set newReminder to make new reminder at targetList with properties {")
        + properties.join(QStringLiteral(", ")) + QStringLiteral("}") + due
        + QStringLiteral("\n    return id of newReminder\nend tell");
}

QString AppleRemindersTool::listScript(const QString& list, bool completed, qint64 limit)
{
    return requiringList(list)
        + QStringLiteral("\"\n    end if\n    set resultList to \"\"\n    set reminderCount to 0\n    repeat with r in "
                         "(every reminder in targetList)\n        if completed of r is ")
        + flag(completed)
        + QStringLiteral(
              " then\n            set reminderName to name of r\n            set reminderDue to \"\"\n            try\n  "
              "              set reminderDue to (due date of r as text)\n            end try\n            set "
              "reminderPriority to priority of r\n            set resultList to resultList & reminderName & (ASCII "
              "character 31) & reminderDue & (ASCII character 31) & reminderPriority & (ASCII character 30)\n         "
              "   set reminderCount to reminderCount + 1\n            if reminderCount is ")
        + QString::number(limit)
        + QStringLiteral(" then exit repeat\n        end if\n    end repeat\n    return resultList\nend tell");
}

QString AppleRemindersTool::markCompleteScript(const QString& list, const QString& title, bool completed)
{
    return requiringList(list)
        + QStringLiteral("\"\n    end if\n    set matchingReminders to (every reminder in targetList whose name is \"")
        + esc(title)
        + QStringLiteral("\")\n    if (count of matchingReminders) is 0 then\n        error \"No reminder found with "
                         "name: ")
        + esc(title)
        + QStringLiteral("\"\n    end if\n    set targetReminder to item 1 of matchingReminders\n    set completed of "
                         "targetReminder to ")
        + flag(completed) + QStringLiteral("\n    return name of targetReminder\nend tell");
}

QString AppleRemindersTool::listListsScript()
{
    return QStringLiteral("tell application \"Reminders\"\n    set listNames to name of every list\n    set output to "
                          "\"\"\n    repeat with n in listNames\n        set output to output & n & \"\\n\"\n    end "
                          "repeat\n    return output\nend tell");
}

QString AppleRemindersTool::execute(const ToolArguments& arguments, std::stop_token stop) const
{
    const QString action = requiredAction(arguments);
    const QString list = textArgument(arguments, QStringLiteral("list")).value_or(QStringLiteral("Reminders"));
    if (action == QLatin1String("create")) {
        const QString title = requiredNonEmpty(arguments, QStringLiteral("title"),
                                               QStringLiteral("Missing required parameter: title"));
        const QString dueDate = textArgument(arguments, QStringLiteral("dueDate")).value_or(QString());
        const QString notes = textArgument(arguments, QStringLiteral("notes")).value_or(QString());
        const qint64 priority = integerArgument(arguments, QStringLiteral("priority")).value_or(0);
        const QString id
            = trimmedText(runAgentAppleScript(*m_runner, createScript(list, title, notes, priority, dueDate), stop));
        QString result = QStringLiteral("Created reminder \"") + title + QStringLiteral("\" in list \"") + list
            + QStringLiteral("\"");
        if (!dueDate.isEmpty())
            result += QStringLiteral(" due ") + dueDate;
        if (priority == 1)
            result += QStringLiteral(" (high priority)");
        else if (priority == 5)
            result += QStringLiteral(" (medium priority)");
        else if (priority == 9)
            result += QStringLiteral(" (low priority)");
        return result + QStringLiteral(" (id: ") + id + QStringLiteral(")");
    }
    if (action == QLatin1String("list")) {
        const bool completed = booleanArgument(arguments, QStringLiteral("completed")).value_or(false);
        const qint64 limit = integerArgument(arguments, QStringLiteral("limit")).value_or(10);
        const QString state = completed ? QStringLiteral("completed") : QStringLiteral("incomplete");
        const QString output = trimmedText(runAgentAppleScript(*m_runner, listScript(list, completed, limit), stop));
        if (output.isEmpty())
            return QStringLiteral("No ") + state + QStringLiteral(" reminders found in list \"") + list
                + QStringLiteral("\"");
        static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
        QStringList lines;
        for (const QString& row : nonEmptyLines(output, QChar(30))) {
            const QStringList fields = row.split(QChar(31));
            QString line = QStringLiteral("- ") + fields.value(0);
            if (fields.size() > 1 && !fields[1].isEmpty())
                line += QStringLiteral(" (due: ") + fields[1] + QStringLiteral(")");
            if (fields.size() > 2 && decimal.match(fields[2]).hasMatch()) {
                bool ok = false;
                const qint64 priority = fields[2].toLongLong(&ok);
                if (ok && priority >= 1 && priority <= 4)
                    line += QStringLiteral(" [HIGH]");
                else if (ok && priority == 5)
                    line += QStringLiteral(" [MEDIUM]");
                else if (ok && priority >= 6 && priority <= 9)
                    line += QStringLiteral(" [LOW]");
            }
            lines.append(line);
        }
        return QStringLiteral("Found ") + QString::number(lines.size()) + QStringLiteral(" ") + state
            + QStringLiteral(" reminder(s) in \"") + list + QStringLiteral("\":\n") + lines.join(QLatin1Char('\n'));
    }
    if (action == QLatin1String("mark_complete")) {
        const QString title = requiredNonEmpty(arguments, QStringLiteral("title"),
                                               QStringLiteral("Missing required parameter: title"));
        const bool completed = booleanArgument(arguments, QStringLiteral("completed")).value_or(true);
        const QString name
            = trimmedText(runAgentAppleScript(*m_runner, markCompleteScript(list, title, completed), stop));
        return QStringLiteral("Marked reminder \"") + name + QStringLiteral("\" as ")
            + (completed ? QStringLiteral("complete") : QStringLiteral("incomplete")) + QStringLiteral(" in list \"")
            + list + QStringLiteral("\"");
    }
    if (action == QLatin1String("list_lists")) {
        const QString output = trimmedText(runAgentAppleScript(*m_runner, listListsScript(), stop));
        if (output.isEmpty())
            return QStringLiteral("No reminder lists found");
        const QStringList names = nonEmptyLines(output, QLatin1Char('\n'));
        QStringList lines;
        for (const QString& name : names)
            lines.append(QStringLiteral("- ") + name);
        return QStringLiteral("Available reminder lists (") + QString::number(names.size()) + QStringLiteral("):\n")
            + lines.join(QLatin1Char('\n'));
    }
    throw AgentToolError::invalidArguments(QStringLiteral("Unknown action '") + action
                                           + QStringLiteral("'. Use 'create', 'list', 'mark_complete', or 'list_lists'."));
}
