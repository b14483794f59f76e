#include "platform/keyboardshortcut.h"

#include <QStringList>

#include <X11/X.h>
#include <X11/keysym.h>

namespace {

struct KeyEntry {
    const char* name;
    quint16 code;
    quint32 keySym;
};

// Every code occurs once, so the reverse table is exact.
constexpr KeyEntry keyTable[] = {
    {"f1", 122, XK_F1},   {"f2", 120, XK_F2},   {"f3", 99, XK_F3},    {"f4", 118, XK_F4},
    {"f5", 96, XK_F5},    {"f6", 97, XK_F6},    {"f7", 98, XK_F7},    {"f8", 100, XK_F8},
    {"f9", 101, XK_F9},   {"f10", 109, XK_F10}, {"f11", 103, XK_F11}, {"f12", 111, XK_F12},
    {"a", 0, XK_a},       {"b", 11, XK_b},      {"c", 8, XK_c},       {"d", 2, XK_d},
    {"e", 14, XK_e},      {"f", 3, XK_f},       {"g", 5, XK_g},       {"h", 4, XK_h},
    {"i", 34, XK_i},      {"j", 38, XK_j},      {"k", 40, XK_k},      {"l", 37, XK_l},
    {"m", 46, XK_m},      {"n", 45, XK_n},      {"o", 31, XK_o},      {"p", 35, XK_p},
    {"q", 12, XK_q},      {"r", 15, XK_r},      {"s", 1, XK_s},       {"t", 17, XK_t},
    {"u", 32, XK_u},      {"v", 9, XK_v},       {"w", 13, XK_w},      {"x", 7, XK_x},
    {"y", 16, XK_y},      {"z", 6, XK_z},       {"0", 29, XK_0},      {"1", 18, XK_1},
    {"2", 19, XK_2},      {"3", 20, XK_3},      {"4", 21, XK_4},      {"5", 23, XK_5},
    {"6", 22, XK_6},      {"7", 26, XK_7},      {"8", 28, XK_8},      {"9", 25, XK_9},
    {"space", 49, XK_space},         {"tab", 48, XK_Tab},           {"return", 36, XK_Return},
    {"escape", 53, XK_Escape},       {"delete", 51, XK_BackSpace},  {"forwarddelete", 117, XK_Delete},
    {"up", 126, XK_Up},              {"down", 125, XK_Down},        {"left", 123, XK_Left},
    {"right", 124, XK_Right},
};

const KeyEntry* entryNamed(const QString& name)
{
    for (const KeyEntry& entry : keyTable) {
        if (name == QLatin1String(entry.name))
            return &entry;
    }
    return nullptr;
}

} // namespace

const QHash<QString, quint16>& KeyboardShortcut::keyCodesByName()
{
    static const QHash<QString, quint16> table = [] {
        QHash<QString, quint16> made;
        for (const KeyEntry& entry : keyTable)
            made.insert(QString::fromLatin1(entry.name), entry.code);
        return made;
    }();
    return table;
}

std::optional<QString> KeyboardShortcut::keyNameForKeyCode(quint16 keyCode)
{
    for (const KeyEntry& entry : keyTable) {
        if (entry.code == keyCode)
            return QString::fromLatin1(entry.name);
    }
    return std::nullopt;
}

quint32 KeyboardShortcut::x11KeySym(const QString& keyName)
{
    const KeyEntry* entry = entryNamed(keyName);
    return entry ? entry->keySym : 0;
}

std::optional<KeyboardShortcut> KeyboardShortcut::parse(const QString& text)
{
    const QStringList parts = text.toLower().split(QLatin1Char('+'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    KeyboardShortcut shortcut;
    QString key;
    for (const QString& part : parts) {
        if (part == u"cmd" || part == u"command")
            shortcut.command = true;
        else if (part == u"shift")
            shortcut.shift = true;
        else if (part == u"option" || part == u"opt" || part == u"alt")
            shortcut.option = true;
        else if (part == u"ctrl" || part == u"control")
            shortcut.control = true;
        else
            key = part;
    }
    const KeyEntry* entry = key.isEmpty() ? nullptr : entryNamed(key);
    if (!entry)
        return std::nullopt;
    shortcut.keyName = key;
    shortcut.keyCode = entry->code;
    return shortcut;
}

QString KeyboardShortcut::keyDisplayName(const QString& keyName)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("space"), QStringLiteral("Space")},
        {QStringLiteral("tab"), QStringLiteral("Tab")},
        {QStringLiteral("return"), QStringLiteral("Return")},
        {QStringLiteral("escape"), QStringLiteral("Escape")},
        {QStringLiteral("delete"), QStringLiteral("Delete")},
        {QStringLiteral("forwarddelete"), QStringLiteral("Forward Delete")},
        {QStringLiteral("up"), QStringLiteral("\u2191")},
        {QStringLiteral("down"), QStringLiteral("\u2193")},
        {QStringLiteral("left"), QStringLiteral("\u2190")},
        {QStringLiteral("right"), QStringLiteral("\u2192")},
    };
    return names.value(keyName, keyName.toUpper());
}

QString KeyboardShortcut::displayString(const QString& text)
{
    const std::optional<KeyboardShortcut> shortcut = parse(text);
    return shortcut ? shortcut->displayText() : text;
}

QString KeyboardShortcut::displayText() const
{
    // The names this desktop gives the keys: the command key is Super here.
    QString shown;
    if (control)
        shown += QStringLiteral("Ctrl+");
    if (option)
        shown += QStringLiteral("Alt+");
    if (shift)
        shown += QStringLiteral("Shift+");
    if (command)
        shown += QStringLiteral("Super+");
    return shown + keyDisplayName(keyName);
}

quint64 KeyboardShortcut::eventFlags() const
{
    quint64 flags = 0;
    if (command)
        flags |= 0x100000;
    if (shift)
        flags |= 0x20000;
    if (option)
        flags |= 0x80000;
    if (control)
        flags |= 0x40000;
    return flags;
}

unsigned int KeyboardShortcut::x11ModifierMask() const
{
    unsigned int mask = 0;
    if (command)
        mask |= Mod4Mask;
    if (shift)
        mask |= ShiftMask;
    if (option)
        mask |= Mod1Mask;
    if (control)
        mask |= ControlMask;
    return mask;
}

QList<quint32> KeyboardShortcut::x11ModifierKeySyms() const
{
    QList<quint32> keys;
    if (control)
        keys << XK_Control_L;
    if (option)
        keys << XK_Alt_L;
    if (shift)
        keys << XK_Shift_L;
    if (command)
        keys << XK_Super_L;
    return keys;
}
