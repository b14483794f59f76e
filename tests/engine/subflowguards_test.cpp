#include "engine/invocationbudget.h"
#include "engine/runferrowisperror.h"
#include "engine/subflowcallstack.h"
#include "engine/subflowguards.h"
#include "model/uuidtext.h"

#include <QHash>

#include "engine/workerpool.h"

#include <atomic>

#include <gtest/gtest.h>

namespace {

TEST(SubflowCallStack, AppendsAndCompares)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    const SubflowCallStack top = SubflowCallStack {}.appending(a);
    const SubflowCallStack child = top.appending(b);
    EXPECT_EQ(child.entries, (QList<QUuid> { a, b }));
    EXPECT_TRUE(child.contains(a));
    EXPECT_FALSE(top.contains(b));
    EXPECT_EQ(child.depth(), 2);
    EXPECT_NE(top, child);
    EXPECT_EQ(SubflowCallStack {}.appending(a), top);
}

TEST(InvocationBudget, SixtyFifthChildIsRefusedUnderConcurrency)
{
    auto budget = InvocationBudget::make();
    std::atomic<int> granted { 0 };
    WorkerPool pool(8);
    for (int i = 0; i < 200; ++i)
        pool.start([&] { if (budget->tryConsume()) ++granted; });
    pool.waitForDone();
    EXPECT_EQ(granted.load(), 64);
    EXPECT_EQ(budget->used(), 64);
    EXPECT_FALSE(budget->tryConsume());
    EXPECT_TRUE(InvocationBudget::make()->tryConsume()) << "another top-level run has its own budget";
}

TEST(RunFerrowispError, Messages)
{
    struct Case { RunFerrowispError error; const char* description; const char* text; };
    const Case cases[] = {
        { RunFerrowispError::cycleDetected({ "A", "B", "A" }), "Run Ferrowisp would create a loop: A \u2192 B \u2192 A.",
          "cycleDetected(path: [\"A\", \"B\", \"A\"])" },
        { RunFerrowispError::depthExceeded(4), "Run Ferrowisp nesting is too deep (limit 4).", "depthExceeded(limit: 4)" },
        { RunFerrowispError::targetMissing("X\"Y"), "Run Ferrowisp target flow not found: X\"Y.", "targetMissing(\"X\\\"Y\")" },
        { RunFerrowispError::noEntryTrigger("Inbox"), "Run Ferrowisp target \u201CInbox\u201D has no trigger to start from.",
          "noEntryTrigger(\"Inbox\")" },
        { RunFerrowispError::invocationBudgetExceeded(), "Run Ferrowisp ran too many child flows in a single execution.",
          "invocationBudgetExceeded" },
        { RunFerrowispError::noTargets(), "Run Ferrowisp has no target flows configured.", "noTargets" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), QString::fromUtf8(c.description));
        EXPECT_EQ(c.error.defaultText(), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(RunFerrowispError::cycleDetected({ "A" }), RunFerrowispError::cycleDetected({ "A" }));
    EXPECT_NE(RunFerrowispError::cycleDetected({ "A" }), RunFerrowispError::cycleDetected({ "B" }));
}

} // namespace


namespace {

TEST(SubflowGuards, CyclesBeforeDepth)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid(), d = QUuid::createUuid();
    const QUuid e = QUuid::createUuid(), deleted = QUuid::createUuid();
    const QHash<QUuid, QString> names { { a, "A" }, { b, "B" }, { c, "C" }, { d, "D" }, { e, "E" } };
    auto nameOf = [&](const QUuid& id) -> std::optional<QString> {
        return names.contains(id) ? std::optional(names.value(id)) : std::nullopt;
    };
    struct Case { QList<QUuid> stack; QUuid target; QString expected; };
    const Case cases[] = {
        { { a }, a, "Run Ferrowisp would create a loop: A \u2192 A." },
        { { a, b }, a, "Run Ferrowisp would create a loop: A \u2192 B \u2192 A." },
        { { a, b, c }, d, "" },                                              // D runs with [A, B, C, D]
        { { a, b, c, d }, e, "Run Ferrowisp nesting is too deep (limit 4)." },
        { { a, b, c, d }, b, "Run Ferrowisp would create a loop: A \u2192 B \u2192 C \u2192 D \u2192 B." },
        { { deleted, a }, deleted, "Run Ferrowisp would create a loop: " + uuidText(deleted) + " \u2192 A \u2192 gone." },
    };
    for (const Case& c : cases) {
        const QString targetName = c.target == deleted ? QStringLiteral("gone") : names.value(c.target);
        const auto checked = checkSubflowCall(SubflowCallStack { c.stack }, c.target, targetName, nameOf);
        EXPECT_EQ(checked ? QString() : checked.error().errorDescription(), c.expected);
    }
}

} // namespace
