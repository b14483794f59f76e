#include "triggers/keyboardshortcuttrigger.h"

#include "model/nodeconfig.h"
#include "platform/wallclock.h"
#include "triggers/hotkeys.h"
#include "triggers/triggerservices.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <atomic>

Q_DECLARE_LOGGING_CATEGORY(lcKeyboard)

namespace {

// Hot-key ids: one counter for the process, one id per trigger made.
std::atomic<quint32> nextHotKeyID{1};

} // namespace

KeyboardShortcutTrigger::KeyboardShortcutTrigger(const WorkflowNode& node, HotKeyRegistering& hotKeys,
                                                 const WallClock& clock)
    : m_hotKeys(hotKeys), m_clock(clock),
      m_shortcutString(nodeconfig::text(node.config(), QStringLiteral("shortcut"), QString())),
      m_consumeKey(nodeconfig::flag(node.config(), QStringLiteral("consumeKey"), true)),
      m_shortcut(KeyboardShortcut::parse(m_shortcutString)), m_hotKeyID(nextHotKeyID++),
      m_self(std::make_shared<KeyboardShortcutTrigger*>(this))
{
}

KeyboardShortcutTrigger::~KeyboardShortcutTrigger()
{
    stop();
}

void KeyboardShortcutTrigger::start()
{
    if (m_registered)
        return;
    if (m_shortcutString.isEmpty()) {
        qCInfo(lcKeyboard, "No shortcut configured");
        return;
    }
    // A text that does not parse would otherwise arm a bare key (the first
    // in the table, with no modifier) and swallow it everywhere.
    if (!m_shortcut) {
        reportError(QStringLiteral("“%1” is not a keyboard shortcut: write the modifiers (ctrl, alt, shift, or cmd for "
                                   "Super) and one key joined with +, such as ctrl+shift+k")
                        .arg(m_shortcutString));
        return;
    }
    const std::weak_ptr<KeyboardShortcutTrigger*> weak = m_self;
    const std::optional<QString> failure = m_hotKeys.registerHotKey(
        m_hotKeyID, HotKeyRegistration{*m_shortcut, m_consumeKey, [weak] {
                                           if (const auto self = weak.lock())
                                               (*self)->pressed();
                                       }});
    if (failure) {
        reportError(*failure);
        return;
    }
    m_registered = true;
    qCInfo(lcKeyboard, "Registered hotkey: %s (id=%u)", qUtf8Printable(m_shortcutString), m_hotKeyID);
}

void KeyboardShortcutTrigger::stop()
{
    if (!m_registered)
        return;
    m_registered = false;
    m_hotKeys.unregisterHotKey(m_hotKeyID);
}

void KeyboardShortcutTrigger::reportError(const QString& message)
{
    qCWarning(lcKeyboard, "%s", qUtf8Printable(message));
    fire(Payload{{QStringLiteral("_triggerError"), PayloadValue::string(message)}});
}

void KeyboardShortcutTrigger::pressed()
{
    const Payload payload{
        {QStringLiteral("shortcut"), PayloadValue::string(m_shortcutString)},
        {QStringLiteral("shortcutDisplay"), PayloadValue::string(KeyboardShortcut::displayString(m_shortcutString))},
        {QStringLiteral("keyCode"), PayloadValue::number(m_shortcut ? m_shortcut->keyCode : 0)},
        {QStringLiteral("timestamp"), PayloadValue::string(payloadTimestamp(m_clock.now()))},
    };
    // Delivered from the event loop, after the key handling has returned.
    fireQueued(std::weak_ptr(m_self), payload);
}
