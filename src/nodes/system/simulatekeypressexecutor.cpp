#include "nodes/system/simulatekeypressexecutor.h"

#include "engine/executionerror.h"
#include "nodes/system/systemactionsupport.h"
#include "platform/keyboardshortcut.h"
#include "platform/wallclock.h"

#include <QList>

namespace {

constexpr double kKeyHoldSeconds = 0.05;

const QString kKeyDownFailed = QStringLiteral("Failed to create key down event");
const QString kKeyUpFailed = QStringLiteral("Failed to create key up event");

// Releases, in reverse order, every key it was told went down, when it ends.
class PressedKeys {
public:
    explicit PressedKeys(KeyEventSession& session) : m_session(session) { }
    ~PressedKeys()
    {
        for (auto key = m_down.crbegin(); key != m_down.crend(); ++key)
            m_session.post(*key, false);
    }
    PressedKeys(const PressedKeys&) = delete;
    PressedKeys& operator=(const PressedKeys&) = delete;

    bool press(unsigned long keysym)
    {
        if (!m_session.post(keysym, true))
            return false;
        m_down.append(keysym);
        return true;
    }
    bool release(unsigned long keysym)
    {
        m_down.removeOne(keysym);
        return m_session.post(keysym, false);
    }

private:
    KeyEventSession& m_session;
    QList<unsigned long> m_down;
};

} // namespace

NodeOutput SimulateKeyPressExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    // Placeholders stay literal: a shortcut is never built from payload text.
    const QString text = nodeconfig::text(node.config, QStringLiteral("shortcut")).value_or(QString());
    const std::optional<KeyboardShortcut> shortcut = KeyboardShortcut::parse(text);
    if (!shortcut)
        throw ExecutionError::scriptFailed(1, QStringLiteral("No shortcut configured"));
    const PayloadValue display = PayloadValue::string(shortcut->displayText());
    if (m_prober->status(PermissionKind::accessibility) != PermissionStatus::granted) {
        return NodeOutput::payload(input.merging(Payload {
            { QStringLiteral("pressed"), PayloadValue::boolean(false) },
            { QStringLiteral("shortcut"), display },
            { QStringLiteral("error"), PayloadValue::string(QStringLiteral("permission_denied: accessibility")) },
        }));
    }
    const quint32 key = KeyboardShortcut::x11KeySym(shortcut->keyName);
    const std::unique_ptr<KeyEventSession> session = key != 0 ? m_keyboard->open() : nullptr;
    if (!session)
        throw ExecutionError::scriptFailed(1, kKeyDownFailed);

    {
        PressedKeys pressed(*session);
        // X11 synthetic events carry no modifier flags: the modifiers are keys
        // of their own, held around the key.
        for (quint32 modifier : shortcut->x11ModifierKeySyms()) {
            if (!pressed.press(modifier))
                throw ExecutionError::scriptFailed(1, kKeyDownFailed);
        }
        if (!pressed.press(key))
            throw ExecutionError::scriptFailed(1, kKeyDownFailed);
        // The key is held for the same moment however the run goes on: a stop
        // ends the wait early but the key still comes up.
        context.clock().sleepFor(kKeyHoldSeconds, context.stopToken());
        if (!pressed.release(key))
            throw ExecutionError::scriptFailed(1, kKeyUpFailed);
    } // the modifiers come up here, in reverse order
    return NodeOutput::payload(input.merging(Payload {
        { QStringLiteral("pressed"), PayloadValue::boolean(true) },
        { QStringLiteral("shortcut"), display },
    }));
}
