#include "ui/inspector/hotkeyrecorderfield.h"

#include "ui/inspector/x11keysym.h"

#include "platform/keyboardshortcut.h"
#include "ui/common/iconmap.h"
#include "ui/inspector-kit/fieldstyle.h"
#include "ui/inspector-kit/inspectorstyle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace {

// The table's name of the level-0 keysym of an X keycode.
std::optional<QString> keyNameForKeycode(quint32 keycode)
{
    const quint32 sym = levelZeroKeySym(keycode);
    if (sym == 0)
        return std::nullopt;
    // Keypad keys share no keysym with the table's keys.
    const QHash<QString, quint16>& table = KeyboardShortcut::keyCodesByName();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        if (KeyboardShortcut::x11KeySym(it.key()) == sym)
            return it.key();
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> KeyStroke::keyNameForQtKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(u'0' + (key - Qt::Key_0)));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return QStringLiteral("f%1").arg(key - Qt::Key_F1 + 1);
    switch (key) {
    case Qt::Key_Space: return QStringLiteral("space");
    case Qt::Key_Tab: return QStringLiteral("tab");
    case Qt::Key_Return: return QStringLiteral("return");
    case Qt::Key_Escape: return QStringLiteral("escape");
    case Qt::Key_Backspace: return QStringLiteral("delete");
    case Qt::Key_Delete: return QStringLiteral("forwarddelete");
    case Qt::Key_Up: return QStringLiteral("up");
    case Qt::Key_Down: return QStringLiteral("down");
    case Qt::Key_Left: return QStringLiteral("left");
    case Qt::Key_Right: return QStringLiteral("right");
    default: return std::nullopt;
    }
}

KeyStroke KeyStroke::fromEvent(const QKeyEvent* event)
{
    KeyStroke stroke;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    stroke.control = modifiers & Qt::ControlModifier;
    stroke.option = modifiers & Qt::AltModifier;
    stroke.shift = modifiers & Qt::ShiftModifier;
    stroke.command = modifiers & Qt::MetaModifier;
    if (event->modifiers() & Qt::KeypadModifier)
        return stroke;  // keypad keys are outside the table
    if (event->nativeScanCode() != 0)
        stroke.keyName = keyNameForKeycode(event->nativeScanCode());
    if (!stroke.keyName)
        stroke.keyName = keyNameForQtKey(event->key());
    return stroke;
}

HotkeyOutcome handleKeyEvent(const KeyStroke& stroke)
{
    const bool modified = stroke.control || stroke.option || stroke.shift || stroke.command;
    if (stroke.keyName == QStringLiteral("escape") && !modified)
        return {HotkeyOutcome::Kind::Stop, {}};
    if (!stroke.keyName)
        return {};
    QStringList parts;
    if (stroke.control)
        parts << QStringLiteral("ctrl");
    if (stroke.option)
        parts << QStringLiteral("alt");
    if (stroke.shift)
        parts << QStringLiteral("shift");
    if (stroke.command)
        parts << QStringLiteral("cmd");
    parts << *stroke.keyName;
    return {HotkeyOutcome::Kind::Record, parts.join(u'+')};
}

HotkeyRecorderField::HotkeyRecorderField(FieldContext context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("recorder"));
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::PointingHandCursor);
    auto* inner = new QHBoxLayout(m_button);
    inner->setContentsMargins(10, 7, 10, 7);
    m_label = new ToneLabel(QString(), InspectorStyle::Tone::Primary, InspectorStyle::font(13), m_button);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Cut with "…" in a narrow panel rather than making the panel wider
    // than its column (which cut its right edge when its scroll bar showed).
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_label->installEventFilter(this);  // its width decides what it shows
    m_symbol = new SymbolView(QStringLiteral("keyboard"), 11, InspectorStyle::Tone::Secondary, m_button);
    m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(m_label, 1);
    inner->addWidget(m_symbol);
    m_button->setMinimumHeight(m_label->sizeHint().height() + 16);
    connect(m_button, &QPushButton::clicked, this, &HotkeyRecorderField::toggleRecording);
    row->addWidget(m_button, 1);
    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    applySymbolIcon(m_clear, QStringLiteral("xmark.circle.fill"), InspectorStyle::toneOf(InspectorStyle::Tone::Secondary));
    m_clear->setAccessibleName(tr("Clear shortcut"));
    m_clear->setToolTip(tr("Clear shortcut"));
    connect(m_clear, &QToolButton::clicked, this, &HotkeyRecorderField::clearShortcut);
    row->addWidget(m_clear);
    // Other applications' keys are never seen: when this application stops
    // being the active one, recording ends.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            stopRecording();
    });
    refresh();
}

HotkeyRecorderField::~HotkeyRecorderField()
{
    stopRecording();
}

QString HotkeyRecorderField::currentValue() const
{
    return m_context.node->config().value(m_context.schema.id).stringValue().value_or(QString());
}

QString HotkeyRecorderField::labelText() const
{
    if (m_recording)
        return tr("Press shortcut...");
    const QString value = currentValue();
    if (value.isEmpty())
        return m_context.schema.placeholder.value_or(tr("Click to record"));
    return KeyboardShortcut::displayString(value);
}

bool HotkeyRecorderField::showsClearButton() const
{
    return !m_clear->isHidden();
}

void HotkeyRecorderField::refresh()
{
    const bool stored = !currentValue().isEmpty();
    QFont font = InspectorStyle::font(13, stored ? QFont::Medium : QFont::Normal);
    m_label->setFont(font);
    fitLabel();
    if (m_recording) {
        m_label->setTone(InspectorStyle::Tone::Orange);
    } else {
        m_label->setTone(stored ? InspectorStyle::Tone::Primary : InspectorStyle::Tone::Tertiary);
    }
    m_symbol->setSymbol(m_recording ? QStringLiteral("record.circle") : QStringLiteral("keyboard"));
    m_symbol->setColor(m_recording ? SymbolView::ColorOf([](const QPalette& p) {
        return InspectorStyle::tone(InspectorStyle::Tone::Orange, p);
    })
                                   : SymbolView::ColorOf([](const QPalette& p) {
                                         return InspectorStyle::tone(InspectorStyle::Tone::Secondary, p);
                                     }));
    FieldLook look{6, 0, 0, {}};
    if (m_recording) {
        QColor orange = InspectorStyle::tone(InspectorStyle::Tone::Orange, palette());
        orange.setAlphaF(0.5f);
        look.border = orange;
    }
    applyFieldLook(m_button, "QPushButton", look);
    m_clear->setVisible(stored);
}

void HotkeyRecorderField::toggleRecording()
{
    if (m_recording)
        stopRecording();
    else
        startRecording();
}

void HotkeyRecorderField::startRecording()
{
    if (m_recording)
        return;
    m_recording = true;
    qApp->installEventFilter(this);
    refresh();
}

void HotkeyRecorderField::stopRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    if (qApp)
        qApp->removeEventFilter(this);
    refresh();
}

void HotkeyRecorderField::clearShortcut()
{
    m_context.write(AnyCodable(QString()));
    refresh();
}

void HotkeyRecorderField::fitLabel()
{
    const QString text = labelText();
    const QString shown =
        QFontMetrics(m_label->font()).elidedText(text, Qt::ElideRight, std::max(0, m_label->contentsRect().width()));
    if (m_label->text() != shown)
        m_label->setText(shown);
    m_button->setToolTip(shown == text ? QString() : text);
}

bool HotkeyRecorderField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label && event->type() == QEvent::Resize) {
        fitLabel();
        return QWidget::eventFilter(watched, event);
    }
    if (!m_recording)
        return QWidget::eventFilter(watched, event);
    // Every key belongs to the recorder while it records: no shortcut, no
    // text field, no other widget sees it.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyRelease)
        return true;
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // A key press reaches the filter once per object it is delivered to
    // (the focus widget, then its parents); only the first counts.
    auto* key = static_cast<QKeyEvent*>(event);
    const HotkeyOutcome outcome = handleKeyEvent(KeyStroke::fromEvent(key));
    switch (outcome.kind) {
    case HotkeyOutcome::Kind::Ignore: break;
    case HotkeyOutcome::Kind::Stop: stopRecording(); break;
    case HotkeyOutcome::Kind::Record:
        m_context.write(AnyCodable(outcome.shortcut));
        stopRecording();
        break;
    }
    return true;
}

void HotkeyRecorderField::hideEvent(QHideEvent* event)
{
    stopRecording();
    QWidget::hideEvent(event);
}
