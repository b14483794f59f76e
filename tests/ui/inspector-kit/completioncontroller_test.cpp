#include "ui/inspector-kit/completioncontroller.h"
#include "ui/inspector-kit/printers.h"

#include <gtest/gtest.h>

namespace {

const QList<PayloadVariable> kVariables{
    {"file_path", "The file"}, {"file_name", "Its name"}, {"size", "Bytes, mentions file"}, {"x", "Any"}};

QStringList keys(const QList<PayloadVariable>& variables)
{
    QStringList list;
    for (const PayloadVariable& variable : variables)
        list << variable.key;
    return list;
}

// Caret -1 stands for the end of the text. Key "x" is inserted the template
// fields' way (the open token, else at the caret) and the JSON editor's way
// (from the last "{{" before the caret, closed or not; nullptr: nothing).
struct TokenCase {
    const char* text;
    int caret;
    std::optional<QString> filter;
    const char* fieldInsertion;
    const char* jsonInsertion;
};

}  // namespace

TEST(CompletionController, OpenTokenAndInsertionAtTheCaret)
{
    const TokenCase cases[] = {
        {"", -1, std::nullopt, "{{x}}", nullptr},
        {"{{", -1, "", "{{x}}", "{{x}}"},
        {"Hello {{ fi", -1, "fi", "Hello {{x}}", "Hello {{x}}"},
        {"{{a}} and {{b", -1, "b", "{{a}} and {{x}}", "{{a}} and {{x}}"},
        {"{{a {{b", -1, "b", "{{a {{x}}", "{{a {{x}}"},
        {"a}} {{b", -1, "b", "a}} {{x}}", "a}} {{x}}"},
        {"{{  \n", -1, "", "{{x}}", "{{x}}"},
        {"{{{", -1, "", "{{{x}}", "{{{x}}"},
        // At the caret: what follows it stays.
        {"echo {{fi\necho done", 9, "fi", "echo {{x}}\necho done", "echo {{x}}\necho done"},
        {"{{a}} {{b}}", 9, "b", "{{a}} {{x}}}}", "{{a}} {{x}}}}"},
        {"{{a}} {{b}}", 8, "", "{{a}} {{x}}b}}", "{{a}} {{x}}b}}"},
        // A closed reference opens nothing, but the JSON editor still
        // replaces from its "{{" to the caret.
        {"{{a}}", -1, std::nullopt, "{{a}}{{x}}", "{{x}}"},
        {"{{a}} x", -1, std::nullopt, "{{a}} x{{x}}", "{{x}}"},
        // The pair must lie wholly before the caret.
        {"{{", 1, std::nullopt, "{{{x}}{", nullptr},
        {"ab", 1, std::nullopt, "a{{x}}b", nullptr},
        // A caret past the end is the end.
        {"{{f", 99, "f", "{{x}}", "{{x}}"},
    };
    using Anchor = CompletionController::Anchor;
    const auto inserted = [](const QString& text, qsizetype caret, Anchor anchor) -> std::optional<QString> {
        const auto edit = CompletionController::insertion(text, caret, "x", anchor);
        return edit ? std::optional(CompletionController::applied(text, *edit)) : std::nullopt;
    };
    const auto expected = [](const char* text) { return text ? std::optional(QString::fromUtf8(text)) : std::nullopt; };
    for (const TokenCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const qsizetype caret = c.caret < 0 ? text.size() : c.caret;
        SCOPED_TRACE(c.text);
        const auto token = CompletionController::openToken(text, caret);
        ASSERT_EQ(token.has_value(), c.filter.has_value());
        if (token)
            EXPECT_EQ(token->filter, *c.filter);
        EXPECT_EQ(inserted(text, caret, Anchor::OpenTokenOrCaret), expected(c.fieldInsertion));
        EXPECT_EQ(inserted(text, caret, Anchor::LastOpeningBeforeCaret), expected(c.jsonInsertion));
    }
}

TEST(CompletionController, FilterIgnoresCaseAndDescriptions)
{
    EXPECT_EQ(keys(CompletionController::filtered(kVariables, "")), keys(kVariables));
    EXPECT_EQ(keys(CompletionController::filtered(kVariables, "FI")), (QStringList{"file_path", "file_name"}));
    // "file" is in the description of "size" only.
    EXPECT_EQ(keys(CompletionController::filtered(kVariables, "file")), (QStringList{"file_path", "file_name"}));
    EXPECT_TRUE(CompletionController::filtered(kVariables, "zzz").isEmpty());
}

TEST(CompletionController, OpensClosesAndKeepsTheHighlightInRange)
{
    using Key = CompletionController::Key;
    CompletionController c;
    c.setVariables(kVariables);
    // A text that already holds "{{" opens nothing until it changes: the
    // hosts do not refresh for their first value, and nothing is shown yet.
    EXPECT_FALSE(c.isShown());
    EXPECT_FALSE(c.handleKey(Key::Return).consumed);

    c.refresh("{{", 2);
    ASSERT_TRUE(c.isShown());
    EXPECT_EQ(c.index(), 0);
    EXPECT_TRUE(c.handleKey(Key::Up).consumed);  // stays on row 0
    EXPECT_EQ(c.index(), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(c.handleKey(Key::Down).consumed);
    EXPECT_EQ(c.index(), 3);  // stays on the last row

    // More typing shrinks the list below the highlight: it moves to the last row.
    c.refresh("{{file", 6);
    EXPECT_EQ(c.index(), 1);
    // Nothing matches: the picker stays open on its message, Return is
    // consumed and inserts nothing, Escape closes.
    c.refresh("{{zzz", 5);
    EXPECT_TRUE(c.isShown());
    EXPECT_EQ(c.index(), 0);
    const auto nothing = c.handleKey(Key::Return);
    EXPECT_TRUE(nothing.consumed);
    EXPECT_FALSE(nothing.chosenKey);
    EXPECT_TRUE(c.isShown());
    EXPECT_TRUE(c.handleKey(Key::Escape).consumed);
    EXPECT_FALSE(c.isShown());
    EXPECT_FALSE(c.handleKey(Key::Down).consumed);

    // Return on a row chooses it and closes; closing "}}" closes too.
    c.refresh("{{si", 4);
    const auto chosen = c.handleKey(Key::Return);
    EXPECT_EQ(chosen.chosenKey, QString("size"));
    EXPECT_FALSE(c.isShown());
    c.refresh("{{si", 4);
    ASSERT_TRUE(c.isShown());
    c.refresh("{{si}}", 6);
    EXPECT_FALSE(c.isShown());

    // Without variables "{{" opens nothing and keys are the editor's.
    CompletionController empty;
    empty.refresh("{{", 2);
    EXPECT_FALSE(empty.isShown());
    EXPECT_FALSE(empty.handleKey(Key::Up).consumed);
}
