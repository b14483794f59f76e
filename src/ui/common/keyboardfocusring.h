#pragma once

#include <QObject>
#include <QPointer>

class QCoreApplication;
class QWidget;

// Where the keys go, shown on every control: when the keyboard moves the
// focus (Tab, Shift+Tab, a mnemonic), the control that takes it gets a ring
// in the highlight colour just outside its edge, the ring the library's
// cards draw for themselves. A click moves the focus without a ring, as on
// the desktop. Controls that paint their own ring (markOwnFocusRing) and
// the lists and tables, which show focus through their current item, are
// left alone.
class KeyboardFocusRing final : public QObject {
    Q_OBJECT
public:
    // Follows the focus in every window of `app`.
    explicit KeyboardFocusRing(QCoreApplication& app, QObject* parent = nullptr);
    ~KeyboardFocusRing() override;

    // The control that shows the ring now, if any.
    QWidget* ringedWidget() const;
    static constexpr int kOutset = 3;

    static bool wantsRing(const QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* widget);
    void place();

    QPointer<QWidget> m_target;
    QPointer<QWidget> m_frame;
};
