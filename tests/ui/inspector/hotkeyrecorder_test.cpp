#include "fieldfixture.h"
#include "ui/inspector/hotkeyrecorderfield.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(HotkeyKeyEvent, ModifiersInTheirFixedOrderAndEscapeAlone)
{
    struct Case {
        const char* name;
        KeyStroke stroke;
        HotkeyOutcome outcome;
    };
    using K = HotkeyOutcome::Kind;
    const Case cases[] = {
        {"escape alone stops", {"escape"}, {K::Stop, {}}},
        {"escape with shift records", {"escape", false, false, true}, {K::Record, "shift+escape"}},
        {"command, shift and k", {"k", false, false, true, true}, {K::Record, "shift+cmd+k"}},
        {"all four and f5", {"f5", true, true, true, true}, {K::Record, "ctrl+alt+shift+cmd+f5"}},
        {"a key outside the table", {std::nullopt, true}, {K::Ignore, {}}},
        {"a plain letter", {"a"}, {K::Record, "a"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(handleKeyEvent(c.stroke), c.outcome) << c.name;

    // Caps Lock counts for nothing: Escape with it still stops.
    const QKeyEvent capsEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(handleKeyEvent(KeyStroke::fromEvent(&capsEscape)).kind, K::Stop);
    // Shift+1 is "1" in the table, whatever symbol it types.
    const QKeyEvent shiftOne(QEvent::KeyPress, Qt::Key_1, Qt::ShiftModifier);
    EXPECT_EQ(handleKeyEvent(KeyStroke::fromEvent(&shiftOne)).shortcut, "shift+1");
    const QKeyEvent keypad(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(handleKeyEvent(KeyStroke::fromEvent(&keypad)).kind, K::Ignore);
    const QKeyEvent meta(QEvent::KeyPress, Qt::Key_Meta, Qt::MetaModifier);
    EXPECT_EQ(handleKeyEvent(KeyStroke::fromEvent(&meta)).kind, K::Ignore) << "a modifier alone records nothing";
    const QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::ControlModifier | Qt::MetaModifier);
    EXPECT_EQ(handleKeyEvent(KeyStroke::fromEvent(&backspace)).shortcut, "ctrl+cmd+delete");
}

using HotkeyRecorderTest = FieldFixture;

TEST_F(HotkeyRecorderTest, WhileRecordingNoKeyReachesAnotherWidget)
{
    kit.add("N", "test.step");
    open();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(other);
    ConfigFieldSchema schema = field("shortcut", ConfigFieldType::HotkeyRecorder);
    schema.placeholder = "Click to record";
    auto* recorder = new HotkeyRecorderField(context("N", schema));
    layout->addWidget(recorder);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    EXPECT_EQ(recorder->labelText(), "Click to record");
    EXPECT_FALSE(recorder->showsClearButton());

    recorder->recorderButton()->click();
    ASSERT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->labelText(), "Press shortcut...");
    QTest::keyClick(other, Qt::Key_Shift, Qt::ShiftModifier);  // a modifier alone: still recording
    EXPECT_TRUE(recorder->isRecording());
    QTest::keyClick(other, Qt::Key_K, Qt::ShiftModifier | Qt::MetaModifier);
    EXPECT_EQ(other->text(), "") << "the key never reached the text field";
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(kit.node("N")->config().value("shortcut"), AnyCodable(QStringLiteral("shift+cmd+k")));
    EXPECT_EQ(recorder->labelText(), QStringLiteral("Shift+Super+K"));
    EXPECT_TRUE(recorder->showsClearButton());

    // Escape alone stops and writes nothing; afterwards keys type again.
    recorder->startRecording();
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(kit.node("N")->config().value("shortcut"), AnyCodable(QStringLiteral("shift+cmd+k")));
    QTest::keyClicks(other, "x");
    EXPECT_EQ(other->text(), "x");

    recorder->clearShortcut();
    EXPECT_EQ(kit.node("N")->config().value("shortcut"), AnyCodable(QString()));
    EXPECT_EQ(recorder->labelText(), "Click to record");
    EXPECT_FALSE(recorder->showsClearButton());

    // The filter goes with the field: destroyed while recording, keys type again.
    recorder->startRecording();
    delete recorder;
    QTest::keyClicks(other, "y");
    EXPECT_EQ(other->text(), "xy");
}

TEST_F(HotkeyRecorderTest, LosingTheApplicationFocusStopsRecording)
{
    kit.add("N", "test.step");
    open();
    HotkeyRecorderField recorder(context("N", field("shortcut", ConfigFieldType::HotkeyRecorder)));
    recorder.show();
    recorder.startRecording();
    emit static_cast<QGuiApplication*>(QCoreApplication::instance())->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(kit.node("N")->config().contains("shortcut"));
}
