#include "engine/executionerror.h"

#include "engine/aiexecutionerror.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    ExecutionError error;
    const char* description;
    const char* textualForm;
};

TEST(ExecutionErrorTest, DescriptionsAndTextualForms)
{
    const Case cases[] = {
        {"no executor", ExecutionError::noExecutor("action.example"),
         "No executor for node type: action.example", "noExecutor(\"action.example\")"},
        {"script", ExecutionError::scriptFailed(2, "boom"),
         "Script failed (exit 2): boom", "scriptFailed(2, \"boom\")"},
        {"negative exit", ExecutionError::scriptFailed(-9, "killed"),
         "Script failed (exit -9): killed", "scriptFailed(-9, \"killed\")"},
        {"api code 0", ExecutionError::apiError(0, "Invalid URL"),
         "API error (0): Invalid URL", "apiError(0, \"Invalid URL\")"},
        {"api 64-bit code", ExecutionError::apiError(5000000000LL, ""),
         "API error (5000000000): ", "apiError(5000000000, \"\")"},
        {"cancelled", ExecutionError::cancelled(), "Execution cancelled", "cancelled"},
        {"quote and backslash", ExecutionError::scriptFailed(1, "say \"hi\" \\ bye"),
         "Script failed (exit 1): say \"hi\" \\ bye",
         "scriptFailed(1, \"say \\\"hi\\\" \\\\ bye\")"},
        {"control characters", ExecutionError::apiError(500, "a\nb\tc\x01"),
         "API error (500): a\nb\tc\x01", "apiError(500, \"a\\nb\\tc\\u{1}\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.errorDescription(), QString::fromUtf8(c.description));
        EXPECT_EQ(c.error.textualForm(), QString::fromUtf8(c.textualForm));
        EXPECT_STREQ(c.error.what(), c.description);
        EXPECT_EQ(ExecutionError::fromTextualForm(c.error.textualForm()), c.error) << "read back";
    }
}

} // namespace

// A failed node's record keeps the error's textual form; people read its
// sentence (the log used to show apiError("HTTP 500: Request failed"), the
// editor's error line scriptFailed(1, "No file path configured")).
TEST(ExecutionErrorTest, AnErrorsTextualFormIsShownAsItsSentence)
{
    const AIExecutionError errors[] = {
        AIExecutionError::apiError("HTTP 500: Request failed", 500),
        AIExecutionError::schemaValidationFailed("missing \"title\"\nat $.items[0] \\ \x01"),
        AIExecutionError::modelLacksVision("llama3"),
        AIExecutionError::imageTooLarge(30000000, 20971520),
        AIExecutionError::noProvider(),
    };
    for (const AIExecutionError& error : errors) {
        SCOPED_TRACE(error.textualForm().toStdString());
        EXPECT_EQ(failureDisplayText(error.textualForm()), error.errorDescription());
    }
    const ExecutionError nodeErrors[] = {
        ExecutionError::scriptFailed(1, "No file path configured"),
        ExecutionError::scriptFailed(-2, "quoted \"x\", a \\ and\na new line"),
        ExecutionError::apiError(500, "x"),
        ExecutionError::noExecutor("test.gone"),
        ExecutionError::cancelled(),
    };
    for (const ExecutionError& error : nodeErrors) {
        SCOPED_TRACE(error.textualForm().toStdString());
        EXPECT_EQ(failureDisplayText(error.textualForm()), error.errorDescription());
    }
    EXPECT_EQ(failureDisplayText(AIExecutionError::apiError("HTTP 500: Request failed").textualForm()),
              "AI API error: HTTP 500: Request failed");
    EXPECT_EQ(failureDisplayText(ExecutionError::scriptFailed(1, "No file path configured").textualForm()),
              "Script failed (exit 1): No file path configured");
    // Other failures, and texts that only look alike, stay as they are.
    for (const QString& other : {QStringLiteral("apiError(\"x\") and more"), QStringLiteral("apiError(\"x)"),
                                 QStringLiteral("imageTooLarge(1, x)"), QStringLiteral("scriptFailed(1, \"x\") later"),
                                 QStringLiteral("scriptFailed(x, \"y\")"), QStringLiteral("apiError(5 \"y\")"),
                                 QStringLiteral("noExecutor(x)"), QStringLiteral("cancelled by the user"),
                                 QStringLiteral("Tool failed: boom"), QString()})
        EXPECT_EQ(failureDisplayText(other), other);
}
