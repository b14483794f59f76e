#include "ui/common/keyboardfocusring.h"

#include "ui/common/focusring.h"
#include "ui/common/toggleswitch.h"

#include <QApplication>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// True when the window as painted shows the highlight colour on the ring's
// line left of `widget` (halfway down), where nothing else is drawn.
bool ringShowsLeftOf(QWidget& window, QWidget& widget)
{
    const QImage picture = window.grab().toImage();
    const QColor highlight = widget.palette().color(QPalette::Active, QPalette::Highlight);
    const QPoint at = widget.mapTo(&window, QPoint(-KeyboardFocusRing::kOutset + 1, widget.height() / 2));
    const QPoint scaled(int(at.x() * picture.devicePixelRatio()), int(at.y() * picture.devicePixelRatio()));
    const QColor seen = picture.pixelColor(scaled);
    return std::abs(seen.red() - highlight.red()) + std::abs(seen.green() - highlight.green())
               + std::abs(seen.blue() - highlight.blue())
           < 60;
}

// Tab shows where the keys go on every control, including the switches and
// flat symbol buttons that draw no focus of their own; a click shows none,
// and controls that draw their own ring, and lists, are left to themselves;
// the canvas, which has no current item to mark, gets the ring.
TEST(KeyboardFocusRing, TabShowsTheControlThatHasTheKeys)
{
    KeyboardFocusRing ring(*qApp);
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    auto* field = new QLineEdit(&window);
    auto* toggle = new ToggleSwitch(ToggleSwitch::Size::Regular, &window);
    toggle->setFocusPolicy(Qt::StrongFocus);
    toggle->setChecked(true);
    auto* symbol = new QToolButton(&window);
    symbol->setAutoRaise(true);
    symbol->setFocusPolicy(Qt::StrongFocus);
    auto* own = new QToolButton(&window);
    own->setFocusPolicy(Qt::StrongFocus);
    markOwnFocusRing(*own);
    auto* list = new QListWidget(&window);
    list->addItem(QStringLiteral("row"));
    auto* canvas = new QGraphicsView(&window);
    for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(toggle), static_cast<QWidget*>(symbol),
                       static_cast<QWidget*>(own), static_cast<QWidget*>(list), static_cast<QWidget*>(canvas)})
        layout->addWidget(w);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(ring.ringedWidget(), nullptr) << "focus given by the program shows no ring";

    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), toggle);
    EXPECT_EQ(ring.ringedWidget(), toggle);
    EXPECT_TRUE(ringShowsLeftOf(window, *toggle)) << "a switch that is on still shows its ring";

    QTest::keyClick(toggle, Qt::Key_Tab);
    EXPECT_EQ(ring.ringedWidget(), symbol);
    EXPECT_TRUE(ringShowsLeftOf(window, *symbol));
    EXPECT_FALSE(ringShowsLeftOf(window, *toggle)) << "the ring moves with the focus";

    QTest::keyClick(symbol, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), own);
    EXPECT_EQ(ring.ringedWidget(), nullptr) << "a control with a ring of its own";
    QTest::keyClick(own, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(ring.ringedWidget(), nullptr) << "a list marks its current row instead";
    QTest::keyClick(list, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), canvas);
    EXPECT_EQ(ring.ringedWidget(), canvas) << "the canvas has no current item to mark";
    QTest::keyClick(canvas, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), list);

    QTest::keyClick(list, Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(own, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(ring.ringedWidget(), symbol) << "Shift+Tab too";
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(ring.ringedWidget(), nullptr) << "a click shows no ring";
    EXPECT_FALSE(ringShowsLeftOf(window, *symbol));
}

}  // namespace
