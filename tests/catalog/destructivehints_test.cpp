#include "catalog/destructiveagenttoolnames.h"
#include "catalog/destructivehints.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Config = AnyCodable::Map;
using HintFunction = std::function<std::optional<DestructiveHint>(const Config&)>;

QString scriptCopy(const char* label)
{
    return QStringLiteral("This script contains `") + QString::fromUtf8(label)
        + QString::fromUtf8("` \xe2\x80\x94 it can permanently delete or overwrite files.");
}

const QString moveCopy = QString::fromUtf8(
    "Overwrite is on \xe2\x80\x94 any existing file at the destination will be replaced and is not recoverable from Trash.");
const QString renameCopy = QString::fromUtf8(
    "Overwrite is on \xe2\x80\x94 if a file with the new name already exists it will be replaced and is not "
    "recoverable from Trash.");
const QString deleteCopy = QStringLiteral("DELETE removes the remote resource. Most APIs do not undo this.");
const QString trashCopy = QStringLiteral("Permanently deletes the file. Not recoverable from Trash.");
const QString writeCopy =
    QStringLiteral("Overwrite mode replaces the file's existing content. The previous content is not recoverable.");
const QString keysCopy = QStringLiteral(
    "This shortcut can quit apps, close windows, or empty the Trash on whichever app is focused when the workflow fires.");

struct Case {
    const char* name;
    HintFunction function;
    Config config;
    std::optional<DestructiveHint> expected;
};

std::optional<DestructiveHint> hint(const char* field, const QString& copy)
{
    return DestructiveHint{QString::fromLatin1(field), copy};
}

TEST(DestructiveHintsTest, ExactTextsPerConfiguration)
{
    const auto script = [](const char* text) { return Config{{"script", text}}; };
    const Case cases[] = {
        {"rm -rf", scriptDestructiveHint, script("rm -rf /tmp/x"), hint("script", scriptCopy("rm"))},
        {"sudo rm: table order decides", scriptDestructiveHint, script("sudo rm -rf /tmp/x"),
         hint("script", scriptCopy("rm"))},
        {"raw disk", scriptDestructiveHint, script("echo done > /dev/sda"),
         hint("script", scriptCopy("redirect to raw disk"))},
        {"capitals", scriptDestructiveHint, script("RM -RF /"), std::nullopt},
        {"rmdir", scriptDestructiveHint, script("rmdir old"), hint("script", scriptCopy("rmdir"))},
        {"no word boundary", scriptDestructiveHint, script("firmware update"), std::nullopt},
        {"diskutil", scriptDestructiveHint, script("diskutil eraseDisk JHFS+ X disk2"),
         hint("script", scriptCopy("diskutil erase"))},
        {"fork bomb", scriptDestructiveHint, script(":(){ :|:& };:"), hint("script", scriptCopy("fork bomb"))},
        {"dd", scriptDestructiveHint, script("dd if=/dev/zero of=x"), hint("script", scriptCopy("dd"))},
        {"sudo", scriptDestructiveHint, script("sudo apt update"), hint("script", scriptCopy("sudo"))},
        {"mkfs", scriptDestructiveHint, script("mkfs.ext4 /dev/x"), hint("script", scriptCopy("mkfs"))},
        {"shutdown", scriptDestructiveHint, script("shutdown -h now"), hint("script", scriptCopy("shutdown"))},
        {"rm after a non-ASCII letter", scriptDestructiveHint, script("\xc3\xa9rm x"), std::nullopt},
        {"empty script", scriptDestructiveHint, script(""), std::nullopt},
        {"missing script", scriptDestructiveHint, {}, std::nullopt},
        {"numeric script", scriptDestructiveHint, {{"script", 42}}, std::nullopt},

        {"DELETE lower case", apiRequestDestructiveHint, {{"method", "delete"}}, hint("method", deleteCopy)},
        {"no method", apiRequestDestructiveHint, {}, std::nullopt},
        {"POST", apiRequestDestructiveHint, {{"method", "POST"}}, std::nullopt},

        {"move defaults", moveFileDestructiveHint, {}, hint("overwrite", moveCopy)},
        {"copy mode", moveFileDestructiveHint, {{"mode", "copy"}}, std::nullopt},
        {"overwrite false", moveFileDestructiveHint, {{"overwrite", false}}, std::nullopt},
        {"overwrite text no", moveFileDestructiveHint, {{"overwrite", "no"}}, hint("overwrite", moveCopy)},
        {"mode not text", moveFileDestructiveHint, {{"mode", 1}}, hint("overwrite", moveCopy)},

        {"rename overwrite", renameFileDestructiveHint, {{"overwrite", true}}, hint("overwrite", renameCopy)},
        {"rename overwrite text", renameFileDestructiveHint, {{"overwrite", "true"}}, std::nullopt},
        {"rename default", renameFileDestructiveHint, {}, std::nullopt},

        {"permanent", moveToTrashDestructiveHint, {{"permanent", true}}, hint("permanent", trashCopy)},
        {"not permanent", moveToTrashDestructiveHint, {{"permanent", false}}, std::nullopt},
        {"permanent as 1", moveToTrashDestructiveHint, {{"permanent", 1}}, std::nullopt},

        {"write default", writeFileDestructiveHint, {}, hint("mode", writeCopy)},
        {"append", writeFileDestructiveHint, {{"mode", "append"}}, std::nullopt},
        {"Overwrite capital", writeFileDestructiveHint, {{"mode", "Overwrite"}}, std::nullopt},

        {"CMD+Q", simulateKeysDestructiveHint, {{"shortcut", "CMD+Q"}}, hint("shortcut", keysCopy)},
        {"backspace", simulateKeysDestructiveHint, {{"shortcut", "backspace"}}, hint("shortcut", keysCopy)},
        {"cmd+shift+q", simulateKeysDestructiveHint, {{"shortcut", "cmd+shift+q"}}, std::nullopt},
        {"empty shortcut", simulateKeysDestructiveHint, {{"shortcut", ""}}, std::nullopt},
        {"reordered modifiers", simulateKeysDestructiveHint, {{"shortcut", "shift+cmd+delete"}}, std::nullopt},
        {"padded", simulateKeysDestructiveHint, {{"shortcut", " cmd+q"}}, std::nullopt},

        {"agent file and script tools", agentDestructiveHint,
         {{"tool_write_file", true}, {"tool_run_script", true}, {"tool_apple_notes", false}},
         DestructiveHint{std::nullopt, QStringLiteral("Destructive tools are enabled: run_script, write_file. "
                                                      "The agent can run these autonomously when the workflow fires.")}},
        {"agent web search only", agentDestructiveHint, {{"tool_web_search", true}}, std::nullopt},
        {"agent tool as text", agentDestructiveHint, {{"tool_run_script", "true"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = c.function(c.config);
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (result) {
            EXPECT_EQ(result->fieldID, c.expected->fieldID);
            EXPECT_EQ(result->copy, c.expected->copy);
        }
    }
}

TEST(DestructiveHintsTest, TablesAreComplete)
{
    EXPECT_EQ(destructiveScriptPatterns().size(), 9);
    EXPECT_EQ(destructiveShortcuts().size(), 6);
    EXPECT_EQ(destructiveAgentToolNames(),
              (QSet<QString>{"run_script", "write_file", "apple_notes", "apple_reminders"}));
    const Config all{{"tool_apple_reminders", true}, {"tool_write_file", true}, {"tool_apple_notes", true},
                     {"tool_run_script", true}};
    EXPECT_EQ(enabledDestructiveAgentTools(all),
              (QStringList{"apple_notes", "apple_reminders", "run_script", "write_file"}));
}

TEST(DestructiveHintsTest, HintEqualityComparesFieldAndText)
{
    const DestructiveHint withField{QStringLiteral("mode"), QStringLiteral("x")};
    const DestructiveHint withoutField{std::nullopt, QStringLiteral("x")};
    EXPECT_FALSE(withField == withoutField);
    EXPECT_TRUE(withField == (DestructiveHint{QStringLiteral("mode"), QStringLiteral("x")}));
}

} // namespace
