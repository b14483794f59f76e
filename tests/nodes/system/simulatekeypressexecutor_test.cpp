#include "nodes/system/simulatekeypressexecutor.h"

#include "engine/executionerror.h"
#include "nodes/system/systemtestsupport.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <future>
#include <variant>
#include <mutex>

namespace {

// Records each event with the manual clock's time; refuses the keysym in
// `failing` (down and up alike) when set.
class RecordingKeyboard final : public KeyEventPosting {
public:
    explicit RecordingKeyboard(const ManualClock& clock) : m_clock(clock) { }
    std::unique_ptr<KeyEventSession> open() override
    {
        class Session final : public KeyEventSession {
        public:
            explicit Session(RecordingKeyboard& owner) : m_owner(owner) { }
            bool post(unsigned long keysym, bool down) override
            {
                std::lock_guard lock(m_owner.mutex);
                if (m_owner.failing == keysym && m_owner.failDown == down)
                    return false;
                const qint64 ms = m_owner.start.msecsTo(m_owner.m_clock.now());
                m_owner.events << QStringLiteral("%1 %2 @%3").arg(down ? "down" : "up").arg(keysym, 0, 16).arg(ms);
                return true;
            }

        private:
            RecordingKeyboard& m_owner;
        };
        return std::make_unique<Session>(*this);
    }
    std::mutex mutex;
    QStringList events;
    std::optional<unsigned long> failing;
    bool failDown = true;
    QDateTime start;

private:
    const ManualClock& m_clock;
};

struct KeyNode {
    KeyNode(PermissionStatus permission = PermissionStatus::granted)
        : executor(std::make_shared<FixedProber>(permission), keyboard)
    {
        keyboard->start = context.clock.now();
    }
    // Runs the node on a thread of its own and moves the clock over its pause.
    std::variant<Payload, QString> press(const QString& shortcut)
    {
        auto future = std::async(std::launch::async, [&]() -> std::variant<Payload, QString> {
            try {
                return *executor.execute(systemNode("action.simulate_keys", { { "shortcut", AnyCodable(shortcut) } }),
                                         { { "keep", PayloadValue::string("k") } }, *context.context).as<Payload>();
            } catch (const ExecutionError& error) {
                return error.errorDescription();
            }
        });
        while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            if (context.clock.waitForSleepers(1, std::chrono::milliseconds(20)))
                context.clock.advanceToNextDeadline();
        }
        return future.get();
    }
    TestRunContext context;
    std::shared_ptr<RecordingKeyboard> keyboard = std::make_shared<RecordingKeyboard>(context.clock);
    SimulateKeyPressExecutor executor;
};

QString hex(unsigned long keysym)
{
    return QString::number(keysym, 16);
}

} // namespace

TEST(SimulateKeyPress, PressesModifiersAroundTheKeyFiftyMillisecondsApart)
{
    KeyNode node;
    const auto result = node.press("cmd+shift+4");
    ASSERT_TRUE(std::holds_alternative<Payload>(result));
    const Payload& out = std::get<Payload>(result);
    EXPECT_EQ(out.data.value("pressed"), PayloadValue::boolean(true));
    EXPECT_EQ(out.data.value("shortcut"), PayloadValue::string(QStringLiteral("Shift+Super+4")));
    EXPECT_EQ(out.data.value("keep"), PayloadValue::string("k"));
    EXPECT_FALSE(out.data.contains("error"));
    EXPECT_EQ(node.keyboard->events, (QStringList { "down " + hex(XK_Shift_L) + " @0", "down " + hex(XK_Super_L) + " @0",
                                                    "down " + hex(XK_4) + " @0", "up " + hex(XK_4) + " @50",
                                                    "up " + hex(XK_Super_L) + " @50", "up " + hex(XK_Shift_L) + " @50" }));
}

TEST(SimulateKeyPress, RefusesBadShortcutsBeforeLookingAtThePermission)
{
    for (const QString shortcut : { "cmd+shift", "", "cmd+nokey", "{{key}}" }) {
        KeyNode node(PermissionStatus::denied);
        EXPECT_EQ(std::get<QString>(node.press(shortcut)), "Script failed (exit 1): No shortcut configured")
            << shortcut.toStdString();
    }
    KeyNode denied(PermissionStatus::denied);
    const Payload out = std::get<Payload>(denied.press("ctrl+alt+up"));
    EXPECT_EQ(out.data.value("pressed"), PayloadValue::boolean(false));
    EXPECT_EQ(out.data.value("error"), PayloadValue::string("permission_denied: accessibility"));
    EXPECT_EQ(out.data.value("shortcut"), PayloadValue::string(QString::fromUtf8("Ctrl+Alt+↑")));
    EXPECT_TRUE(denied.keyboard->events.isEmpty());
}

TEST(SimulateKeyPress, ModifiersComeUpWhenAKeyEventFails)
{
    struct Case {
        unsigned long failing;
        bool down;
        QString error;
        QStringList events;
    };
    const QString ctrl = hex(XK_Control_L), alt = hex(XK_Alt_L), key = hex(XK_a);
    const Case cases[] = {
        { XK_a, true, "Script failed (exit 1): Failed to create key down event",
          { "down " + ctrl + " @0", "down " + alt + " @0", "up " + alt + " @0", "up " + ctrl + " @0" } },
        { XK_Alt_L, true, "Script failed (exit 1): Failed to create key down event",
          { "down " + ctrl + " @0", "up " + ctrl + " @0" } },
        { XK_a, false, "Script failed (exit 1): Failed to create key up event",
          { "down " + ctrl + " @0", "down " + alt + " @0", "down " + key + " @0", "up " + alt + " @50", "up " + ctrl + " @50" } },
    };
    for (const Case& c : cases) {
        KeyNode node;
        node.keyboard->failing = c.failing;
        node.keyboard->failDown = c.down;
        EXPECT_EQ(std::get<QString>(node.press("ctrl+option+a")), c.error);
        EXPECT_EQ(node.keyboard->events, c.events);
    }
}
