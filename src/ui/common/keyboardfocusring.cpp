#include "ui/common/keyboardfocusring.h"

#include "ui/common/focusring.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

// The ring itself: a sibling laid over the control's edge that takes no
// clicks and paints nothing but the ring.
class FocusRingFrame final : public QWidget {
public:
    FocusRingFrame(QWidget& target, QWidget* parent) : QWidget(parent), m_target(&target)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("keyboardFocusRing"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_target)
            return;
        QPainter painter(this);
        const double controlRadius = std::min(m_target->height() / 2.0, 6.0);
        paintFocusRing(painter, QRectF(rect()), controlRadius + KeyboardFocusRing::kOutset, m_target->palette());
    }

private:
    QPointer<QWidget> m_target;
};

bool byKeyboard(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

}  // namespace

KeyboardFocusRing::KeyboardFocusRing(QCoreApplication& app, QObject* parent) : QObject(parent)
{
    app.installEventFilter(this);
}

KeyboardFocusRing::~KeyboardFocusRing()
{
    if (m_frame)
        m_frame->deleteLater();
}

QWidget* KeyboardFocusRing::ringedWidget() const
{
    return m_frame && m_frame->isVisible() ? m_target.data() : nullptr;
}

bool KeyboardFocusRing::wantsRing(const QWidget& widget)
{
    if (widget.isWindow() || !widget.parentWidget() || paintsOwnFocusRing(widget))
        return false;
    if (!(widget.focusPolicy() & Qt::TabFocus))
        return false;
    // Lists and tables mark their current item instead. The canvas gets the
    // ring: with nothing selected it has no item of its own to mark.
    if (qobject_cast<const QAbstractItemView*>(&widget))
        return false;
    return true;
}

bool KeyboardFocusRing::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (widget == m_target && (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)) {
            // Back in the window (or a menu closed): the ring comes back.
            place();
        } else if (byKeyboard(reason) && wantsRing(*widget)) {
            follow(widget);
        } else {
            follow(nullptr);
        }
    } else if (type == QEvent::FocusOut && watched == m_target) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
            if (m_frame)
                m_frame->hide();
        } else {
            follow(nullptr);
        }
    } else if (watched == m_target
               && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide
                   || type == QEvent::ParentChange || type == QEvent::ZOrderChange)) {
        place();
    } else if (type == QEvent::Move && m_frame && m_target && watched->isWidgetType() && watched != m_frame) {
        // A ring placed on a higher ancestor follows the panels between it
        // and the control (a page scrolled under it).
        auto* moved = static_cast<QWidget*>(watched);
        QWidget* holder = m_frame->parentWidget();
        if (holder && holder != m_target->parentWidget() && moved->isAncestorOf(m_target) && holder->isAncestorOf(moved))
            place();
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardFocusRing::follow(QWidget* widget)
{
    if (widget == m_target && m_frame) {
        place();
        return;
    }
    if (m_frame) {
        m_frame->hide();
        m_frame->deleteLater();
        m_frame.clear();
    }
    m_target = widget;
    if (!widget)
        return;
    m_frame = new FocusRingFrame(*widget, widget->parentWidget());
    place();
}

void KeyboardFocusRing::place()
{
    if (!m_target || !m_frame)
        return;
    QWidget* parent = m_target->parentWidget();
    if (!parent || !m_target->isVisible() || !m_target->hasFocus()) {
        m_frame->hide();
        return;
    }
    // The ring lies just outside the control: on the nearest ancestor that
    // holds it whole, so a control flush with its row's edge (a switch at the
    // end of a row, a segment of a picker) still shows all of its ring.
    QRect ring = m_target->geometry().adjusted(-kOutset, -kOutset, kOutset, kOutset);
    while (!parent->rect().contains(ring) && !parent->isWindow() && parent->parentWidget()) {
        ring.translate(parent->pos());
        parent = parent->parentWidget();
    }
    if (m_frame->parentWidget() != parent)
        m_frame->setParent(parent);
    m_frame->setGeometry(ring);
    m_frame->show();
    m_frame->raise();
    m_frame->update();
}
