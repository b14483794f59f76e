#pragma once

#include "ui/common/uiclock.h"

#include <QObject>
#include <QUuid>
#include <QWidget>

// The one switch of the "Copied to clipboard" toast. A view that copies text
// for the user puts the text on the clipboard itself and then calls show();
// the toast hides 1.5 s after the last call, so copying again while it is up
// keeps it up without a flicker.
class CopyToastManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
public:
    static inline constexpr double visibleSeconds = 1.5;

    explicit CopyToastManager(UiClock clock = UiClock::system(), QObject* parent = nullptr);
    ~CopyToastManager() override;

    static CopyToastManager& shared();

    bool isVisible() const { return m_isVisible; }
    void show();

signals:
    void isVisibleChanged(bool visible);

private:
    void setVisible(bool visible);

    UiClock m_clock;
    QUuid m_dismissTask = QUuid::createUuid();
    bool m_isVisible = false;
};

// The capsule at the top of the main window while the manager is on. It takes
// no clicks, so the window underneath keeps receiving them.
class CopyToastOverlay : public QWidget {
    Q_OBJECT
public:
    static inline constexpr int topInset = 46;

    explicit CopyToastOverlay(CopyToastManager& manager, QWidget* parent);

    QSize sizeHint() const override;
    // Places the capsule at the top centre of the parent, inset from its top.
    void reposition();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CopyToastManager& m_manager;
};
