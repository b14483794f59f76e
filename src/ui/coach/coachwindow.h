#pragma once

#include "ui/common/glasscard.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QShortcut;

// A row of `total` dots, the first `current` of them lit in the accent
// colour, the rest grey.
class StepProgressDots final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDotSize = 7;
    static constexpr int kSpacing = 5;

    StepProgressDots(int current, int total, QWidget* parent = nullptr);
    int current() const { return m_current; }
    int total() const { return m_total; }
    // How many dots are lit: `current` within 0…total.
    int litCount() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_current;
    int m_total;
};

// The tour's card, 340 points wide on the glass card, in one of three
// variants: the welcome card, a step's card with its progress, and the
// closing card. Return answers "Start tour" and "Done", Escape "Skip" and
// "Skip tour" — but only while no text field has the focus, so typing in the
// inspector never starts or skips the tour.
class CoachWindow final : public GlassCard {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 340;
    static constexpr int kPadding = 20;

    struct Variant {
        enum class Kind { Welcome, Action, End };
        Kind kind = Kind::Welcome;
        int stepIndex = 0;
        int stepCount = 0;
        QString title;
        QString body;
        std::function<void()> onStart;
        std::function<void()> onSkip;
        std::function<void()> onShowMeHow;
        std::function<void()> onDone;
        // The end card after a run that went wrong: "Try Again".
        std::function<void()> onRetry;

        static Variant welcome(std::function<void()> onStart, std::function<void()> onSkip);
        static Variant action(int stepIndex, int stepCount, const QString& title, const QString& body,
                              std::function<void()> onShowMeHow, std::function<void()> onSkip);
        static Variant end(std::function<void()> onDone);
        // The end card when the run step ended without the notification:
        // `problem` says what went wrong; "Try Again" and "Done".
        static Variant endWithProblem(const QString& problem, std::function<void()> onRetry,
                                      std::function<void()> onDone);
    };

    explicit CoachWindow(Variant variant, QWidget* parent = nullptr);

    // Rebuilds the card's content for another variant.
    void setVariant(Variant variant);
    const Variant& variant() const { return m_variant; }

    // The card itself, without the room its shadow takes around it.
    QSize cardSize() const;
    QRect cardGeometry() const;
    // Places the card (not its shadow margins) with its centre at `center`
    // in the parent's coordinates.
    void moveCardCenter(const QPointF& center);

    QLabel* headingLabel() const { return m_heading; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* bodyLabel() const { return m_body; }
    // "Start tour", "Show me how", "Done" or "Try Again".
    QPushButton* primaryButton() const { return m_primary; }
    // "Skip", "Skip tour", or "Done" beside "Try Again"; none on the closing
    // card of a run that went well.
    QPushButton* secondaryButton() const { return m_secondary; }
    StepProgressDots* dots() const { return m_dots; }

    // Whether the focused widget takes typed text.
    static bool isTextField(const QWidget* widget);

private:
    void rebuild();
    void updateShortcuts();

    Variant m_variant;
    QWidget* m_content = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_body = nullptr;
    QPushButton* m_primary = nullptr;
    QPushButton* m_secondary = nullptr;
    StepProgressDots* m_dots = nullptr;
    QShortcut* m_returnKey;
    QShortcut* m_escapeKey;
};
