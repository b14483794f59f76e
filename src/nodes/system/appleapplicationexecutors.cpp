#include "nodes/system/appleapplicationexecutors.h"

#include "engine/executioncontext.h"
#include "engine/executionerror.h"
#include "model/blanktrim.h"
#include "model/templateresolver.h"
#include "nodes/system/applescriptreplies.h"
#include "nodes/system/systemactionsupport.h"
#include "platform/applescriptrunner.h"

namespace {

QString filledField(const WorkflowNodeData& node, const QString& key, const Payload& input)
{
    return resolveTemplate(nodeconfig::text(node.config, key).value_or(QString()), input);
}

ExecutionError refusal(const QString& message)
{
    return ExecutionError::scriptFailed(1, message);
}

// Runs one script; a failed script becomes a script failure with the
// interpreter's status and message, a stopped run a cancellation.
QString runScript(const AppleScriptRunner& runner, const QString& source, ExecutionContext& context)
{
    const RunStopToken stop(context);
    auto output = runner.run(source, stop.token());
    if (output)
        return *output;
    const AppleScriptFailure& failure = output.error();
    switch (failure.kind) {
    case AppleScriptFailure::Kind::ScriptFailed:
        throw ExecutionError::scriptFailed(failure.exitStatus, failure.message);
    case AppleScriptFailure::Kind::Cancelled:
        throw ExecutionError::cancelled();
    case AppleScriptFailure::Kind::Unavailable:
    case AppleScriptFailure::Kind::StartFailed:
        break;
    }
    throw SystemActionError(failure.message);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// --- Notes -------------------------------------------------------------------

QString notesCreateScript(const QString& folder, const QString& title, const QString& body)
{
    return QStringLiteral(
               "tell application \"Notes\"\n"
               "    tell default account\n"
               "        set targetFolder to missing value\n"
               "        try\n"
               "            set targetFolder to folder \"%1\"\n"
               "        end try\n"
               "        if targetFolder is missing value then\n"
               "            set targetFolder to (make new folder with properties {name:\"%1\"})\n"
               "        end if\n"
               "        set newNote to make new note at targetFolder with properties {name:\"%2\", body:\"%3\"}\n"
               "        return id of newNote\n"
               "    end tell\n"
               "end tell")
        .arg(appleScriptEscape(folder), appleScriptEscape(title), appleScriptEscape(body));
}

QString notesAppendScript(const QString& name, const QString& content)
{
    return QStringLiteral(
               "tell application \"Notes\"\n"
               "    set matchingNotes to every note whose name is \"%1\"\n"
               "    if (count of matchingNotes) is 0 then\n"
               "        error \"No note found with name: %1\"\n"
               "    end if\n"
               "    set targetNote to item 1 of matchingNotes\n"
               "    set currentBody to body of targetNote\n"
               "    set body of targetNote to currentBody & \"<br>\" & \"%2\"\n"
               "    return name of targetNote\n"
               "end tell")
        .arg(appleScriptEscape(name), appleScriptEscape(content));
}

QString notesSearchScript(const QString& query, const QString& folder, qint64 limit)
{
    const QString q = appleScriptEscape(query);
    const QString clause = folder.isEmpty()
        ? QStringLiteral("set matchingNotes to every note whose name contains \"%1\"").arg(q)
        : QStringLiteral("set targetFolder to missing value\n"
                         "try\n"
                         "    set targetFolder to folder \"%1\" of default account\n"
                         "end try\n"
                         "if targetFolder is not missing value then\n"
                         "    set matchingNotes to every note of targetFolder whose name contains \"%2\"\n"
                         "else\n"
                         "    set matchingNotes to every note whose name contains \"%2\"\n"
                         "end if")
              .arg(appleScriptEscape(folder), q);
    const QString limitText = QString::number(limit);
    return QStringLiteral("tell application \"Notes\"\n    ") + clause
        + QStringLiteral(
              "\n"
              "    set resultList to \"\"\n"
              "    set noteCount to count of matchingNotes\n"
              "    if noteCount > %1 then set noteCount to %1\n"
              "    repeat with i from 1 to noteCount\n"
              "        set n to item i of matchingNotes\n"
              "        set noteTitle to name of n\n"
              "        set noteSnippet to plaintext of n\n"
              "        if length of noteSnippet > 200 then\n"
              "            set noteSnippet to text 1 thru 200 of noteSnippet\n"
              "        end if\n"
              "        set noteFolder to \"\"\n"
              "        try\n"
              "            set noteFolder to name of container of n\n"
              "        end try\n"
              "        set noteId to id of n\n"
              "        set resultList to resultList & noteTitle & (ASCII character 31) & noteSnippet & (ASCII character 31) & noteFolder & (ASCII character 31) & noteId & (ASCII character 30)\n"
              "    end repeat\n"
              "    return resultList\n"
              "end tell")
              .arg(limitText);
}

// --- Reminders ---------------------------------------------------------------

QString remindersPrologue(const QString& list)
{
    return QStringLiteral("tell application \"Reminders\"\n"
                          "    set targetList to missing value\n"
                          "    try\n"
                          "        set targetList to list \"%1\"\n"
                          "    end try\n")
        .arg(appleScriptEscape(list));
}

QString listNotFoundLines(const QString& list)
{
    return QStringLiteral("    if targetList is missing value then\n"
                          "        error \"List not found: %1\"\n"
                          "    end if\n")
        .arg(appleScriptEscape(list));
}

QString remindersCreateScript(const QString& list, const QString& title, const QString& notes, qint64 priority,
                              const QString& due)
{
    QStringList properties { QStringLiteral("name:\"") + appleScriptEscape(title) + QLatin1Char('"') };
    if (!notes.isEmpty())
        properties.append(QStringLiteral("body:\"") + appleScriptEscape(notes) + QLatin1Char('"'));
    if (priority >= 1)
        properties.append(QStringLiteral("priority:") + QString::number(priority));
    QString script = remindersPrologue(list)
        + QStringLiteral("    if targetList is missing value then\n"
                         "        set targetList to (make new list with properties {name:\"%1\"})\n"
                         "    end if\n"
                         "    set newReminder to make new reminder at targetList with properties {%2}\n")
              .arg(appleScriptEscape(list), properties.join(QStringLiteral(", ")));
    if (!due.isEmpty())
        script += QStringLiteral("            try\n"
                                 "                set due date of newReminder to date \"%1\"\n"
                                 "            end try\n")
                      .arg(appleScriptEscape(due));
    return script + QStringLiteral("    return id of newReminder\nend tell");
}

QString remindersListScript(const QString& list, bool completed, qint64 limit)
{
    return remindersPrologue(list) + listNotFoundLines(list)
        + QStringLiteral(
              "    set resultList to \"\"\n"
              "    set reminderCount to 0\n"
              "    repeat with r in (every reminder in targetList)\n"
              "        if completed of r is %1 then\n"
              "            set reminderName to name of r\n"
              "            set reminderDue to \"\"\n"
              "            try\n"
              "                set reminderDue to (due date of r as text)\n"
              "            end try\n"
              "            set reminderPriority to priority of r\n"
              "            set resultList to resultList & reminderName & (ASCII character 31) & reminderDue & (ASCII character 31) & reminderPriority & (ASCII character 30)\n"
              "            set reminderCount to reminderCount + 1\n"
              "            if reminderCount is %2 then exit repeat\n"
              "        end if\n"
              "    end repeat\n"
              "    return resultList\n"
              "end tell")
              .arg(boolText(completed), QString::number(limit));
}

QString remindersMarkScript(const QString& list, const QString& title, bool state)
{
    return remindersPrologue(list) + listNotFoundLines(list)
        + QStringLiteral("    set matchingReminders to (every reminder in targetList whose name is \"%1\")\n"
                         "    if (count of matchingReminders) is 0 then\n"
                         "        error \"No reminder found with name: %1\"\n"
                         "    end if\n"
                         "    set targetReminder to item 1 of matchingReminders\n"
                         "    set completed of targetReminder to %2\n"
                         "    return name of targetReminder\n"
                         "end tell")
              .arg(appleScriptEscape(title), boolText(state));
}

const QString remindersListListsScript = QStringLiteral("tell application \"Reminders\"\n"
                                                        "    set listNames to name of every list\n"
                                                        "    set output to \"\"\n"
                                                        "    repeat with n in listNames\n"
                                                        "        set output to output & n & \"\\n\"\n"
                                                        "    end repeat\n"
                                                        "    return output\n"
                                                        "end tell");

// --- Music -------------------------------------------------------------------

QString musicPlaylistScript(const QString& query, bool shuffle)
{
    return QStringLiteral("tell application \"Music\"\n"
                          "    set matchedPlaylists to every playlist whose name contains \"%1\"\n"
                          "    if (count of matchedPlaylists) is 0 then\n"
                          "        error \"No playlist found matching \\\"%1\\\"\"\n"
                          "    end if\n"
                          "    set shuffle enabled to %2\n"
                          "    play item 1 of matchedPlaylists\n"
                          "end tell")
        .arg(appleScriptEscape(query), boolText(shuffle));
}

QString musicLibraryScript(const QString& query, const QString& searchType, bool shuffle)
{
    const QString kind = searchType == QLatin1String("album")  ? QStringLiteral("albums")
                       : searchType == QLatin1String("artist") ? QStringLiteral("artists")
                                                               : QStringLiteral("songs");
    const QString one = kind.chopped(1);
    return QStringLiteral(
               "tell application \"Music\"\n"
               "    set results to search playlist \"Library\" for \"%1\" only %2\n"
               "    if (count of results) is 0 then\n"
               "        -- Fall back to the user's other playlists. AppleScript can only\n"
               "        -- reach the local library, not the streaming catalog, so this\n"
               "        -- still won't find anything that hasn't been added with + Add.\n"
               "        set allPlaylists to every playlist\n"
               "        repeat with p in allPlaylists\n"
               "            try\n"
               "                set results to search p for \"%1\" only %2\n"
               "                if (count of results) > 0 then exit repeat\n"
               "            end try\n"
               "        end repeat\n"
               "    end if\n"
               "    if (count of results) is 0 then\n"
               "        error \"No %3 found matching \\\"%1\\\" \u2014 add it to your library with + Add in the Music app (this searches your library, not the full catalog)\"\n"
               "    end if\n"
               "    set shuffle enabled to %4\n"
               "    play item 1 of results\n"
               "end tell")
        .arg(appleScriptEscape(query), kind, one, boolText(shuffle));
}

QString musicPositionScript(double seconds)
{
    return QStringLiteral("tell application \"Music\"\n"
                          "    repeat 20 times\n"
                          "        if player state is playing then exit repeat\n"
                          "        delay 0.15\n"
                          "    end repeat\n"
                          "    set player position to %1\n"
                          "end tell")
        .arg(PayloadValue::number(seconds).stringValue().value_or(QString()));
}

const QString musicStatusScript = QStringLiteral("tell application \"Music\"\n"
                                                 "    if player state is playing then\n"
                                                 "        set trackName to name of current track\n"
                                                 "        set trackArtist to artist of current track\n"
                                                 "        set trackAlbum to album of current track\n"
                                                 "        return trackName & \"\\t\" & trackArtist & \"\\t\" & trackAlbum & \"\\t\" & \"true\"\n"
                                                 "    else\n"
                                                 "        return \"\\t\\t\\tfalse\"\n"
                                                 "    end if\n"
                                                 "end tell");

} // namespace

NodeOutput AppleNotesExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const QString operation = nodeconfig::text(node.config, QStringLiteral("operation")).value_or(QStringLiteral("create"));
    Payload output;
    if (operation == QLatin1String("create")) {
        const QString title = filledField(node, QStringLiteral("title"), input);
        const QString body = filledField(node, QStringLiteral("body"), input);
        QString folder = filledField(node, QStringLiteral("folder"), input);
        if (title.isEmpty())
            throw refusal(QStringLiteral("Note title is required"));
        if (folder.isEmpty())
            folder = QStringLiteral("Notes");
        const QString id = runScript(*m_runner, notesCreateScript(folder, title, body), context).trimmed();
        output = Payload { { QStringLiteral("noteTitle"), PayloadValue::string(title) },
                           { QStringLiteral("noteBody"), PayloadValue::string(body) },
                           { QStringLiteral("noteFolder"), PayloadValue::string(folder) },
                           { QStringLiteral("noteID"), PayloadValue::string(id) },
                           { QStringLiteral("created"), PayloadValue::boolean(true) } };
    } else if (operation == QLatin1String("append")) {
        const QString name = filledField(node, QStringLiteral("noteName"), input);
        const QString content = filledField(node, QStringLiteral("content"), input);
        if (name.isEmpty())
            throw refusal(QStringLiteral("Note name is required for append"));
        if (content.isEmpty())
            throw refusal(QStringLiteral("Content to append is required"));
        const QString title = runScript(*m_runner, notesAppendScript(name, content), context).trimmed();
        output = Payload { { QStringLiteral("noteTitle"), PayloadValue::string(title) },
                           { QStringLiteral("appended"), PayloadValue::boolean(true) } };
    } else if (operation == QLatin1String("search")) {
        const QString query = filledField(node, QStringLiteral("query"), input);
        const QString folder = filledField(node, QStringLiteral("searchFolder"), input);
        const qint64 limit = truncatedCount(nodeconfig::number(node.config, QStringLiteral("limit")).value_or(5));
        if (query.isEmpty())
            throw refusal(QStringLiteral("Search query is required"));
        const PayloadList results = parseNoteSearchResults(runScript(*m_runner, notesSearchScript(query, folder, limit), context));
        output = Payload { { QStringLiteral("results"), PayloadValue::array(results) },
                           { QStringLiteral("count"), PayloadValue::number(double(results.size())) } };
    } else {
        throw refusal(QStringLiteral("Unknown Apple Notes operation: ") + operation);
    }
    return NodeOutput::payload(input.merging(output));
}

NodeOutput AppleRemindersExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const QString operation = nodeconfig::text(node.config, QStringLiteral("operation")).value_or(QStringLiteral("create"));
    const auto listName = [&] {
        const QString list = filledField(node, QStringLiteral("list"), input);
        return list.isEmpty() ? QStringLiteral("Reminders") : list;
    };
    Payload output;
    if (operation == QLatin1String("create")) {
        const QString title = filledField(node, QStringLiteral("title"), input);
        const QString list = listName();
        const QString due = filledField(node, QStringLiteral("dueDate"), input);
        const QString notes = filledField(node, QStringLiteral("notes"), input);
        const qint64 priority = truncatedCount(nodeconfig::number(node.config, QStringLiteral("priority")).value_or(0));
        if (title.isEmpty())
            throw refusal(QStringLiteral("Reminder title is required"));
        const QString id = runScript(*m_runner, remindersCreateScript(list, title, notes, priority, due), context).trimmed();
        output = Payload { { QStringLiteral("reminderTitle"), PayloadValue::string(title) },
                           { QStringLiteral("reminderList"), PayloadValue::string(list) },
                           { QStringLiteral("dueDate"), PayloadValue::string(due) },
                           { QStringLiteral("notes"), PayloadValue::string(notes) },
                           { QStringLiteral("reminderID"), PayloadValue::string(id) },
                           { QStringLiteral("created"), PayloadValue::boolean(true) } };
    } else if (operation == QLatin1String("list")) {
        const bool completed = nodeconfig::flag(node.config, QStringLiteral("completed")).value_or(false);
        const qint64 limit = truncatedCount(nodeconfig::number(node.config, QStringLiteral("limit")).value_or(10));
        const QString list = listName();
        const PayloadList results
            = parseReminderListResults(runScript(*m_runner, remindersListScript(list, completed, limit), context));
        output = Payload { { QStringLiteral("results"), PayloadValue::array(results) },
                           { QStringLiteral("count"), PayloadValue::number(double(results.size())) } };
    } else if (operation == QLatin1String("mark_complete")) {
        const bool markAs = nodeconfig::flag(node.config, QStringLiteral("markAs")).value_or(true);
        const QString title = filledField(node, QStringLiteral("title"), input);
        const QString list = listName();
        if (title.isEmpty())
            throw refusal(QStringLiteral("Reminder title is required"));
        const QString changed = runScript(*m_runner, remindersMarkScript(list, title, markAs), context).trimmed();
        output = Payload { { QStringLiteral("reminderTitle"), PayloadValue::string(changed) },
                           { QStringLiteral("reminderList"), PayloadValue::string(list) },
                           { QStringLiteral("completed"), PayloadValue::boolean(markAs) } };
    } else if (operation == QLatin1String("list_lists")) {
        const QStringList names = parseReminderListNames(runScript(*m_runner, remindersListListsScript, context));
        PayloadList lists;
        for (const QString& name : names)
            lists.append(PayloadValue::string(name));
        output = Payload { { QStringLiteral("lists"), PayloadValue::array(lists) },
                           { QStringLiteral("count"), PayloadValue::number(double(lists.size())) } };
    } else {
        throw refusal(QStringLiteral("Unknown Apple Reminders operation: ") + operation);
    }
    return NodeOutput::payload(input.merging(output));
}

NodeOutput AppleMusicExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    static const QHash<QString, QString> simpleActions {
        { QStringLiteral("play"), QStringLiteral("tell application \"Music\" to play") },
        { QStringLiteral("pause"), QStringLiteral("tell application \"Music\" to pause") },
        { QStringLiteral("next"), QStringLiteral("tell application \"Music\" to next track") },
        { QStringLiteral("previous"), QStringLiteral("tell application \"Music\" to previous track") },
    };
    const QString action = nodeconfig::text(node.config, QStringLiteral("action")).value_or(QStringLiteral("search_play"));
    const std::optional<bool> shuffle = nodeconfig::flag(node.config, QStringLiteral("shuffle"));

    if (action == QLatin1String("search_play")) {
        const QString query = filledField(node, QStringLiteral("searchQuery"), input);
        if (query.isEmpty())
            throw refusal(QStringLiteral("Search query is required"));
        const QString searchType = nodeconfig::text(node.config, QStringLiteral("searchType")).value_or(QStringLiteral("song"));
        const bool shuffleOn = shuffle.value_or(false);
        runScript(*m_runner,
                  searchType == QLatin1String("playlist") ? musicPlaylistScript(query, shuffleOn)
                                                           : musicLibraryScript(query, searchType, shuffleOn),
                  context);
    } else if (const auto simple = simpleActions.constFind(action); simple != simpleActions.cend()) {
        runScript(*m_runner, *simple, context);
        // These actions only ever turn shuffle on.
        if (shuffle == true)
            runScript(*m_runner, QStringLiteral("tell application \"Music\" to set shuffle enabled to true"), context);
    } else {
        throw refusal(QStringLiteral("Unknown Apple Music action: ") + action);
    }

    const QString startAt = trimmedBlanks(filledField(node, QStringLiteral("startAt"), input));
    if (!startAt.isEmpty() && startAt != QLatin1String("0") && startAt != QLatin1String("0:00")) {
        const std::expected<double, QString> seconds = parseStartPosition(startAt);
        if (!seconds)
            throw refusal(seconds.error());
        if (*seconds > 0)
            runScript(*m_runner, musicPositionScript(*seconds), context);
    }

    // What plays is reported even when Music cannot be asked: an idle player.
    QString reply = QStringLiteral("\t\t\tfalse");
    try {
        reply = runScript(*m_runner, musicStatusScript, context);
    } catch (const ExecutionError& error) {
        if (error.errorCase() == ExecutionError::Case::Cancelled)
            throw;
    } catch (const SystemActionError&) {
    }
    const MusicStatus status = parseMusicStatus(reply);
    return NodeOutput::payload(input.merging(Payload {
        { QStringLiteral("trackName"), PayloadValue::string(status.trackName) },
        { QStringLiteral("artistName"), PayloadValue::string(status.artistName) },
        { QStringLiteral("albumName"), PayloadValue::string(status.albumName) },
        { QStringLiteral("playing"), PayloadValue::boolean(status.playing) },
    }));
}
