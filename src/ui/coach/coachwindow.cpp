#include "ui/coach/coachwindow.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QLabel* makeLabel(const QString& text, const QFont& font, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    // A role, not a colour: it follows the appearance when that changes.
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

enum class ButtonStyle { Bordered, Prominent };

QPushButton* makeButton(const QString& text, ButtonStyle style, bool large, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    const QString padding = large ? QStringLiteral("7px 16px") : QStringLiteral("5px 12px");
    if (style == ButtonStyle::Prominent)
        button->setStyleSheet(QStringLiteral("QPushButton { background: palette(highlight); color: "
                                             "palette(highlighted-text); border: none; border-radius: 6px; "
                                             "padding: %1; font-weight: 600; }"
                                             "QPushButton:pressed { background: palette(dark); }")
                                  .arg(padding));
    else
        // The style's own bordered button: it follows the appearance as the
        // palette changes, which a style sheet's palette colours would not.
        button->setMinimumHeight(large ? 30 : 26);
    return button;
}

void call(const std::function<void()>& action)
{
    if (action)
        action();
}

}  // namespace

// --- progress dots ---

StepProgressDots::StepProgressDots(int current, int total, QWidget* parent)
    : QWidget(parent), m_current(current), m_total(std::max(1, total))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

int StepProgressDots::litCount() const
{
    return std::clamp(m_current, 0, m_total);
}

QSize StepProgressDots::sizeHint() const
{
    return QSize(m_total * kDotSize + (m_total - 1) * kSpacing, kDotSize);
}

void StepProgressDots::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor grey = palette().color(QPalette::WindowText);
    grey.setAlphaF(0.25f * 0.7f);
    const QColor lit = palette().color(QPalette::Highlight);
    const double y = (height() - kDotSize) / 2.0;
    for (int i = 1; i <= m_total; ++i) {
        painter.setBrush(i <= m_current ? lit : grey);
        painter.drawEllipse(QRectF((i - 1) * (kDotSize + kSpacing), y, kDotSize, kDotSize));
    }
}

// --- card ---

CoachWindow::Variant CoachWindow::Variant::welcome(std::function<void()> onStart, std::function<void()> onSkip)
{
    Variant variant;
    variant.kind = Kind::Welcome;
    variant.onStart = std::move(onStart);
    variant.onSkip = std::move(onSkip);
    return variant;
}

CoachWindow::Variant CoachWindow::Variant::action(int stepIndex, int stepCount, const QString& title,
                                                  const QString& body, std::function<void()> onShowMeHow,
                                                  std::function<void()> onSkip)
{
    Variant variant;
    variant.kind = Kind::Action;
    variant.stepIndex = stepIndex;
    variant.stepCount = stepCount;
    variant.title = title;
    variant.body = body;
    variant.onShowMeHow = std::move(onShowMeHow);
    variant.onSkip = std::move(onSkip);
    return variant;
}

CoachWindow::Variant CoachWindow::Variant::end(std::function<void()> onDone)
{
    Variant variant;
    variant.kind = Kind::End;
    variant.onDone = std::move(onDone);
    return variant;
}

CoachWindow::Variant CoachWindow::Variant::endWithProblem(const QString& problem, std::function<void()> onRetry,
                                                          std::function<void()> onDone)
{
    Variant variant = end(std::move(onDone));
    variant.body = problem;
    variant.onRetry = std::move(onRetry);
    return variant;
}

CoachWindow::CoachWindow(Variant variant, QWidget* parent)
    : GlassCard(14, false, parent), m_variant(std::move(variant)), m_returnKey(new QShortcut(this)),
      m_escapeKey(new QShortcut(this))
{
    setFixedWidth(kCardWidth + shadowMargins().left() + shadowMargins().right());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(0);

    m_returnKey->setKeys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    m_returnKey->setContext(Qt::WindowShortcut);
    m_escapeKey->setKey(QKeySequence(Qt::Key_Escape));
    m_escapeKey->setContext(Qt::WindowShortcut);
    connect(m_returnKey, &QShortcut::activated, this, [this] {
        // The end card's primary button: "Try Again" when the run went wrong.
        call(m_variant.kind == Variant::Kind::Welcome ? m_variant.onStart
             : m_variant.kind == Variant::Kind::End   ? (m_variant.onRetry ? m_variant.onRetry : m_variant.onDone)
                                                      : std::function<void()>());
    });
    connect(m_escapeKey, &QShortcut::activated, this, [this] { call(m_variant.onSkip); });
    // A shortcut would take the key from a focused field, so it is off while
    // one has the focus.
    connect(qApp, &QApplication::focusChanged, this, &CoachWindow::updateShortcuts);
    rebuild();
}

bool CoachWindow::isTextField(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    // Editors of the project's own that take typed text.
    return widget->testAttribute(Qt::WA_InputMethodEnabled);
}

void CoachWindow::updateShortcuts()
{
    const bool typing = isTextField(QApplication::focusWidget());
    m_returnKey->setEnabled(!typing && m_variant.kind != Variant::Kind::Action);
    m_escapeKey->setEnabled(!typing && m_variant.kind != Variant::Kind::End);
}

void CoachWindow::setVariant(Variant variant)
{
    m_variant = std::move(variant);
    rebuild();
}

void CoachWindow::rebuild()
{
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // A click on the card's button left the focus in it: the new card's own
    // button takes it over rather than some field elsewhere.
    const bool hadFocus = m_content && m_content->isAncestorOf(QApplication::focusWidget());
    if (m_content) {
        // A button of the old content may be the one whose click got here:
        // it goes once its click is over.
        layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    layout->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_dots = nullptr;
    m_secondary = nullptr;

    const QFont base = font();
    QFont caption = sizedFont(base, 11, QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    const QFont body = sizedFont(base, 13, QFont::Normal);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(8);

    switch (m_variant.kind) {
    case Variant::Kind::Welcome:
        m_heading = makeLabel(QStringLiteral("WELCOME"), caption, true, m_content);
        m_title = makeLabel(QStringLiteral("Let's build your first flow"), sizedFont(base, 19, QFont::DemiBold), false,
                            m_content);
        m_body = makeLabel(QStringLiteral("It takes about a minute. I'll guide you through every step."), body, true,
                           m_content);
        m_secondary = makeButton(QStringLiteral("Skip"), ButtonStyle::Bordered, true, m_content);
        m_primary = makeButton(QStringLiteral("Start tour"), ButtonStyle::Prominent, true, m_content);
        connect(m_primary, &QPushButton::clicked, this, [this] { call(m_variant.onStart); });
        column->addWidget(m_heading);
        break;
    case Variant::Kind::Action: {
        m_heading = makeLabel(QStringLiteral("STEP %1 OF %2").arg(m_variant.stepIndex).arg(m_variant.stepCount),
                              caption, true, m_content);
        m_heading->setWordWrap(false);
        m_dots = new StepProgressDots(m_variant.stepIndex, m_variant.stepCount, m_content);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(m_heading);
        row->addStretch(1);
        row->addWidget(m_dots, 0, Qt::AlignVCenter);
        column->addLayout(row);
        m_title = makeLabel(m_variant.title, sizedFont(base, 16, QFont::DemiBold), false, m_content);
        m_body = makeLabel(m_variant.body, body, true, m_content);
        m_secondary = makeButton(QStringLiteral("Skip tour"), ButtonStyle::Bordered, false, m_content);
        m_primary = makeButton(QStringLiteral("Show me how"), ButtonStyle::Prominent, false, m_content);
        connect(m_primary, &QPushButton::clicked, this, [this] { call(m_variant.onShowMeHow); });
        break;
    }
    case Variant::Kind::End:
        if (m_variant.onRetry) {
            // The run step ended without the notification: say why, and
            // offer the run again.
            m_heading = makeLabel(QStringLiteral("NOT QUITE"), caption, true, m_content);
            m_title = makeLabel(QStringLiteral("The flow didn't show its notification."),
                                sizedFont(base, 16, QFont::DemiBold), false, m_content);
            m_body = makeLabel(m_variant.body, body, true, m_content);
            m_secondary = makeButton(QStringLiteral("Done"), ButtonStyle::Bordered, true, m_content);
            m_primary = makeButton(QStringLiteral("Try Again"), ButtonStyle::Prominent, true, m_content);
            connect(m_primary, &QPushButton::clicked, this, [this] { call(m_variant.onRetry); });
            connect(m_secondary, &QPushButton::clicked, this, [this] { call(m_variant.onDone); });
            column->addWidget(m_heading);
            break;
        }
        m_heading = makeLabel(QStringLiteral("DONE"), caption, true, m_content);
        m_title = makeLabel(QStringLiteral("Nice. You just built your first flow."), sizedFont(base, 16, QFont::DemiBold),
                            false, m_content);
        m_body = makeLabel(QStringLiteral("To start another, choose New Flow in the sidebar. Help \u2192 Show Welcome "
                                          "runs this tour again."),
                           body, true, m_content);
        m_primary = makeButton(QStringLiteral("Done"), ButtonStyle::Prominent, true, m_content);
        connect(m_primary, &QPushButton::clicked, this, [this] { call(m_variant.onDone); });
        column->addWidget(m_heading);
        break;
    }
    column->addWidget(m_title);
    column->addWidget(m_body);
    if (m_secondary) {
        if (m_variant.kind != Variant::Kind::End)
            connect(m_secondary, &QPushButton::clicked, this, [this] { call(m_variant.onSkip); });
        buttons->addWidget(m_secondary);
    }
    buttons->addStretch(1);
    buttons->addWidget(m_primary);
    column->addLayout(buttons);

    updateShortcuts();
    // A widget added to a shown card waits for the next turn of the event
    // loop to show itself; until then the layout would count it as empty.
    m_content->show();
    if (hadFocus)
        m_primary->setFocus();
    layout->activate();
    const int height = heightForWidth(width());
    resize(width(), height > 0 ? height : sizeHint().height());
}

QSize CoachWindow::cardSize() const
{
    const QMargins margins = shadowMargins();
    return QSize(width() - margins.left() - margins.right(), height() - margins.top() - margins.bottom());
}

QRect CoachWindow::cardGeometry() const
{
    return geometry().marginsRemoved(shadowMargins());
}

void CoachWindow::moveCardCenter(const QPointF& center)
{
    const QSize card = cardSize();
    const QMargins margins = shadowMargins();
    move(int(std::lround(center.x() - card.width() / 2.0)) - margins.left(),
         int(std::lround(center.y() - card.height() / 2.0)) - margins.top());
}
