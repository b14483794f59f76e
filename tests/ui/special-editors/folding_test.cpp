// The folding parts run on the injected clock: a test section's body and the
// variables legend's rows open and close with an ease-in-out curve over
// 0.2 s, a rename card with an ease-out curve over 0.15 s; under reduced
// motion each jumps to its end at once.

#include "platform/reducemotionprovider.h"
#include "specialfixture.h"
#include "ui/special-editors/renameoperationseditor.h"
#include "ui/special-editors/testinputviews.h"
#include "ui/special-editors/variableslegendview.h"

#include <QVBoxLayout>

#include <cmath>

namespace {

// One folding part in a shown window: flipping it and its height now.
struct Fold {
    std::function<void()> flip;
    std::function<int()> height;
};

int shownHeight(const QWidget* widget)
{
    return widget->isVisible() ? widget->height() : 0;
}

}  // namespace

struct FoldingTest : SpecialFixture {
    FoldingTest() { window.setFixedWidth(320); }

    // A size change climbs one parent per round of posted layout requests.
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    QWidget window;
    QVBoxLayout* column = new QVBoxLayout(&window);
    ManualTimeoutScheduler frames;
    UiClock clock{[this] { return frames.now(); }, &frames};
    FixedReduceMotionProvider reduce{false};
    FoldMotion motion{clock, &reduce};
    std::vector<std::unique_ptr<QWidget>> owned;
};

TEST_F(FoldingTest, PartsEaseOnTheClockAndJumpUnderReducedMotion)
{
    const RenameOperation step{"1", RenameOperationKind::regexReplace, {{"pattern", "x"}}};
    kit.add("Hook", "trigger.webhook");
    kit.add("Rename", "action.rename_file", {{"operations", RenameOperation::configValue({step})}});
    open();

    struct Case {
        const char* name;
        double seconds;
        QEasingCurve curve;
        std::function<Fold(FoldingTest&)> make;
    };
    const Case cases[] = {
        {"test section body", 0.2, QEasingCurve::InOutQuad,
         [](FoldingTest& t) {
             auto view = makeTestInputView(t.kit.node("Hook"), *t.model, TestInputServices{nullptr, {}, t.motion});
             TestSectionView* section = view.release();
             t.column->addWidget(section);
             return Fold{[section] { section->setExpanded(!section->isExpanded()); },
                         [section] { return shownHeight(section->body()); }};
         }},
        {"variables legend", 0.2, QEasingCurve::InOutQuad,
         [](FoldingTest& t) {
             auto* legend = new VariablesLegendView(t.clipboard, t.toasts, t.motion);
             legend->setVariables({{"a", "One"}, {"b", "Two"}, {"c", "Three"}});
             t.column->addWidget(legend);
             return Fold{[legend] { legend->setExpanded(!legend->isExpanded()); },
                         [legend] { return shownHeight(legend->body()); }};
         }},
        {"rename step card", 0.15, QEasingCurve::OutQuad,
         [](FoldingTest& t) {
             auto* editor = new RenameOperationsEditor(
                 {t.kit.node("Rename"), t.model.get(), "operations", {}, [] { return QDateTime(); }, t.motion});
             t.column->addWidget(editor);
             return Fold{[editor] { editor->toggleCard(0); }, [editor] { return editor->card(0)->height(); }};
         }},
    };
    for (const Case& c : cases) {
        // Where each leg ends with motion; without it the part lands there at once.
        int ends[2] = {};
        for (const bool reduced : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reduced ? ", reduced motion" : ""));
            reduce.setReduceMotion(reduced);
            const Fold fold = c.make(*this);
            QWidget* part = column->itemAt(0)->widget();
            window.show();
            settle();
            // Open, then close again.
            for (const int leg : {0, 1}) {
                SCOPED_TRACE(leg == 0 ? "opening" : "closing");
                const int from = fold.height();
                fold.flip();
                settle();
                if (reduced) {
                    EXPECT_EQ(frames.pendingCount(), 0);
                    EXPECT_EQ(fold.height(), ends[leg]);
                    continue;
                }
                // Half-way, on a frame: the curve's value there.
                const int half = int(std::lround(c.seconds / 2 / UiTween::kFrameSeconds));
                frames.advance(half * UiTween::kFrameSeconds);
                settle();
                const int mid = fold.height();
                frames.advance(c.seconds - half * UiTween::kFrameSeconds);
                settle();
                const int to = ends[leg] = fold.height();
                EXPECT_EQ(frames.pendingCount(), 0) << "done after " << c.seconds << " s";
                EXPECT_GT(std::abs(to - from), 20) << "the part really moves";
                const double eased = c.curve.valueForProgress(half * UiTween::kFrameSeconds / c.seconds);
                EXPECT_NEAR(mid, from + (to - from) * eased, 1.0) << from << " -> " << to;
            }
            window.hide();
            delete part;
        }
    }
}
