#include "specialfixture.h"
#include "ui/inspector-kit/templatetextfield.h"
#include "ui/special-editors/renameeditormodel.h"
#include "ui/special-editors/renameoperationseditor.h"
#include "ui/special-editors/specialwidgets.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

namespace {

using K = RenameOperationKind;

AnyCodable::Map withSteps(const QList<RenameOperation>& steps)
{
    return {{"operations", RenameOperation::configValue(steps)}};
}

RenameOperation stepOf(const QString& id, K kind, QMap<QString, QString> params = {})
{
    return RenameOperation{id, kind, std::move(params)};
}

QStringList ids(const QList<RenameOperation>& steps)
{
    QStringList out;
    for (const RenameOperation& s : steps)
        out << s.id;
    return out;
}

}  // namespace

// The list edits: which change the list (and so are written), which are
// refused, and where the one open card ends up.
TEST(RenameEditorModel, EditsChangeTheListAndMoveTheOpenCard)
{
    struct Case {
        const char* name;
        std::function<bool(RenameEditorModel&)> edit;
        bool changed;
        QStringList order;
        std::optional<int> open;
    };
    const Case cases[] = {
        {"add appends, opens the new step", [](auto& m) { return m.addStep(K::slugify); }, true, {"a", "b", "c", "*"}, 3},
        {"remove another step keeps the open one", [](auto& m) { return m.removeStep(0); }, true, {"b", "c"}, 0},
        {"remove the open step closes it", [](auto& m) { return m.removeStep(1); }, true, {"a", "c"}, std::nullopt},
        {"remove a stale position", [](auto& m) { return m.removeStep(3); }, false, {"a", "b", "c"}, 1},
        {"move the open step down", [](auto& m) { return m.moveStep(1, 1); }, true, {"a", "c", "b"}, 2},
        {"move onto the open step", [](auto& m) { return m.moveStep(0, 1); }, true, {"b", "a", "c"}, 0},
        {"move the first up", [](auto& m) { return m.moveStep(0, -1); }, false, {"a", "b", "c"}, 1},
        {"move the last down", [](auto& m) { return m.moveStep(2, 1); }, false, {"a", "b", "c"}, 1},
        {"the same kind", [](auto& m) { return m.setKind(K::changeCase, 0); }, false, {"a", "b", "c"}, 1},
        {"another kind", [](auto& m) { return m.setKind(K::truncate, 0); }, true, {"a", "b", "c"}, 1},
        {"a kind at a stale position", [](auto& m) { return m.setKind(K::truncate, -1); }, false, {"a", "b", "c"}, 1},
        {"a parameter at a stale position", [](auto& m) { return m.setParam(5, "x", "y"); }, false, {"a", "b", "c"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenameEditorModel model;
        model.load(withSteps({stepOf("a", K::changeCase, {{"mode", "upper"}}), stepOf("b", K::slugify), stepOf("c", K::truncate)}),
                   "operations");
        model.expand(1);
        EXPECT_EQ(c.edit(model), c.changed);
        QStringList order = ids(model.operations());
        if (order.size() == 4)
            order[3] = "*";  // a fresh id
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(model.expandedCard(), c.open);
    }

    RenameEditorModel model;
    model.load(withSteps({stepOf("a", K::changeCase, {{"mode", "upper"}})}), "operations");
    ASSERT_TRUE(model.setKind(K::truncate, 0));
    EXPECT_EQ(model.operations().first().id, "a");
    EXPECT_TRUE(model.operations().first().params.isEmpty());
}

// Steps with one id (or the base card's id) from an imported flow open one
// at a time; the list is read again when the stored one changes under it.
TEST(RenameEditorModel, CardsByPositionAndOutsideChangesReload)
{
    RenameEditorModel model;
    const AnyCodable::Map imported
        = withSteps({stepOf("__baseName__", K::slugify), stepOf("dup", K::changeCase), stepOf("dup", K::truncate)});
    model.load(imported, "operations");
    EXPECT_EQ(model.expandedCard(), std::nullopt);
    model.expand(2);
    EXPECT_TRUE(model.isExpanded(2));
    EXPECT_FALSE(model.isExpanded(1));
    EXPECT_FALSE(model.isExpanded(RenameEditorModel::baseNameCard));
    model.toggle(2);
    EXPECT_EQ(model.expandedCard(), std::nullopt);

    EXPECT_FALSE(model.isStale(imported, "operations"));
    AnyCodable::Map committed = imported;
    ASSERT_TRUE(model.setParam(0, "style", "snake"));
    committed.insert("operations", model.commitValue());
    EXPECT_FALSE(model.isStale(committed, "operations"));
    EXPECT_TRUE(model.isStale(imported, "operations"));  // an undo brought the old list back
    model.expand(2);
    model.reload(withSteps({stepOf("x", K::slugify)}), "operations");
    EXPECT_EQ(ids(model.operations()), QStringList{"x"});
    EXPECT_EQ(model.expandedCard(), std::nullopt);  // its card is gone
}

TEST(RenameEditorModel, PreviewOnTheSample)
{
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString sample = RenameEditorModel::defaultSample;
    struct Case {
        const char* name;
        QString storedSample;
        AnyCodable newName;
        QList<RenameOperation> steps;
        QString title;
        QString input;
        QStringList names;
        QString outcome;  // the final name, or the failure's text
    };
    const QList<Case> cases{
        {"no steps", {}, {}, {}, "Original name", sample, {}, sample},
        {"a blank sample previews the default", "   ", {}, {stepOf("a", K::extensionCase)}, "Original name", sample,
         {"IMG_4302 D\u00e9j\u00e0 Vu.jpg"}, "IMG_4302 D\u00e9j\u00e0 Vu.jpg"},
        {"a template the sample resolves", "a.txt", "{{fileName}}", {}, "Base name", "a.txt", {}, "a.txt"},
        {"a placeholder the sample cannot resolve stays", "a.txt", "{{date}}-x.txt", {}, "Base name", "{{date}}-x.txt",
         {}, "{{date}}-x.txt"},
        {"a template of quoted blanks falls back", "a.txt", "\" \"", {}, "Base name", "a.txt", {}, "a.txt"},
        {"step 2 of 3 fails", "a.txt", {},
         {stepOf("1", K::changeCase, {{"mode", "upper"}}), stepOf("2", K::regexReplace, {{"pattern", "("}}),
          stepOf("3", K::slugify)},
         "Original name", "a.txt", {"A.txt"}, "Operation 2 (Regex Replace): invalid regex pattern \"(\""},
        {"a template of another kind reads as none", "a.txt", true, {}, "Original name", "a.txt", {}, "a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnyCodable::Map config = withSteps(c.steps);
        if (!c.storedSample.isNull())
            config.insert("previewSample", c.storedSample);
        if (!c.newName.isNull())
            config.insert("newName", c.newName);
        RenameEditorModel model;
        model.load(config, "operations");
        EXPECT_EQ(RenameEditorModel::baseTitle(config), c.title);
        const RenameEditorModel::Preview preview = model.preview(config, now);
        EXPECT_EQ(preview.inputName, c.input);
        EXPECT_EQ(preview.names, c.names);
        EXPECT_EQ(preview.outcome ? *preview.outcome : preview.outcome.error().errorDescription(), c.outcome);
        if (!preview.outcome) {
            EXPECT_FALSE(preview.isFailing(0));
            EXPECT_TRUE(preview.isFailing(1));
            EXPECT_EQ(preview.nameAfter(1), std::nullopt);
            EXPECT_EQ(preview.nameAfter(2), std::nullopt);
        }
    }
    RenameEditorModel fresh;
    fresh.load({}, "operations");
    EXPECT_EQ(fresh.previewSample(), sample);
}

TEST(RenameEditorModel, ParameterDefaults)
{
    RenameEditorModel model;
    model.load(withSteps({stepOf("a", K::findReplace), stepOf("b", K::truncate, {{"count", "ten"}})}), "operations");
    for (const char* stored : {"", "true", "no", "FALSE"}) {
        model.setParam(0, "caseSensitive", stored);
        EXPECT_TRUE(model.caseSensitiveAt(0)) << stored;
    }
    model.setParam(0, "caseSensitive", "false");
    EXPECT_FALSE(model.caseSensitiveAt(0));
    EXPECT_TRUE(model.caseSensitiveAt(7));  // a stale position reads the default
    EXPECT_EQ(model.countAt(1), 0);
    EXPECT_EQ(model.paramValue(1, "count", "0"), "ten");
    EXPECT_EQ(model.paramValue(1, "from", "end"), "end");
    EXPECT_EQ(model.kindAt(9), K::insertText);
}

struct RenameEditorTest : SpecialFixture {
    std::unique_ptr<RenameOperationsEditor> editor(const AnyCodable::Map& config = {})
    {
        rename = node("Rename", "action.rename_file", config);
        auto made = std::make_unique<RenameOperationsEditor>(RenameOperationsEditor::Inputs{
            rename, model.get(), "operations", {{"fileName", "the name"}},
            [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); }, foldMotion});
        made->resize(300, 600);
        made->show();
        return made;
    }
    QList<RenameOperation> stored() const { return RenameOperation::operations(rename->config().value("operations")); }
    WorkflowNodePtr rename;
};

// Each list change writes the whole list once; typing a character writes
// once; the kind menu adds a step; the result follows every change.
TEST_F(RenameEditorTest, WritesOnceAndPreviewsLive)
{
    auto e = editor({{"previewSample", "Holiday Photo.JPG"}});
    EXPECT_EQ(e->resultText(), "Holiday Photo.JPG");

    QMenu* menu = e->addMenu();
    QAction* slugify = nullptr;
    QStringList shown;  // as the menu draws them: a lone "&" would be a mnemonic
    for (QAction* action : menu->actions()) {
        if (action->text() == "Slugify")
            slugify = action;
        if (!action->isSeparator())
            shown << action->iconText();
    }
    ASSERT_NE(slugify, nullptr);
    EXPECT_TRUE(shown.contains("Find & Replace")) << shown.join(", ").toStdString();
    EXPECT_EQ(writesTo(rename, [&] { slugify->trigger(); }), 1);
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().first().kind, K::slugify);
    EXPECT_EQ(e->resultText(), "holiday-photo.JPG");
    EXPECT_TRUE(e->model().isExpanded(0));

    e->addStep(K::insertText);
    QCoreApplication::processEvents();
    auto* text = e->card(1)->findChild<TemplateTextField*>("text");
    ASSERT_NE(text, nullptr);
    text->setFocus();
    EXPECT_EQ(writesTo(rename, [&] { QTest::keyClick(text, Qt::Key_X); }), 1);
    EXPECT_EQ(stored().at(1).params.value("text"), "x");
    EXPECT_EQ(e->resultText(), "holiday-photox.JPG");
    EXPECT_EQ(text, e->card(1)->findChild<TemplateTextField*>("text"));  // the field was kept

    // "At Index" shows its row; "Start" hides it and keeps the position.
    auto* placement = e->card(1)->findChild<PopupPicker*>("placement");
    auto* position = e->card(1)->findChild<QLineEdit*>("index");
    EXPECT_FALSE(position->isVisibleTo(e.get()));
    EXPECT_EQ(placement->value(), "end");
    emit placement->activated(placement->findData("index"));
    EXPECT_TRUE(position->isVisibleTo(e.get()));
    QTest::keyClicks(position, "3");
    emit placement->activated(placement->findData("start"));
    EXPECT_FALSE(position->isVisibleTo(e.get()));
    EXPECT_EQ(stored().at(1).params.value("index"), "3");

    // Up and down follow the position; the same kind writes nothing.
    QWidget* open = e->card(1);
    EXPECT_TRUE(open->findChild<QToolButton*>("moveUp")->isEnabled());
    EXPECT_FALSE(open->findChild<QToolButton*>("moveDown")->isEnabled());
    auto* kind = open->findChild<PopupPicker*>("kindPicker");
    EXPECT_EQ(writesTo(rename, [&] { emit kind->activated(kind->findData("insertText")); }), 0);
    EXPECT_EQ(writesTo(rename, [&] { e->moveStep(1, -1); }), 1);
    EXPECT_EQ(ids(stored()).size(), 2);
    EXPECT_EQ(stored().first().kind, K::insertText);
    EXPECT_TRUE(e->model().isExpanded(0));
    EXPECT_EQ(writesTo(rename, [&] { e->removeStep(5); }), 0);
}

// The step editors' own controls: the stepper, the switch, the sample.
TEST_F(RenameEditorTest, StepControlsWriteTheirParameters)
{
    auto e = editor(withSteps({stepOf("t", K::truncate), stepOf("f", K::findReplace)}));
    e->toggleCard(0);
    QCoreApplication::processEvents();
    auto* stepper = e->card(0)->findChild<QSpinBox*>("count");
    ASSERT_NE(stepper, nullptr);
    EXPECT_EQ(stepper->value(), 0);
    EXPECT_EQ(stepper->maximum(), 255);
    EXPECT_EQ(writesTo(rename, [&] { stepper->stepUp(); }), 1);
    EXPECT_EQ(stored().first().params.value("count"), "1");
    EXPECT_EQ(e->preview().names.first(), QString::fromUtf8("IMG_4302 D\u00e9j\u00e0 V.JPG"));

    e->toggleCard(1);
    QCoreApplication::processEvents();
    auto* match = e->card(1)->findChild<QCheckBox*>("caseSensitive");
    ASSERT_NE(match, nullptr);
    EXPECT_TRUE(match->isChecked());
    match->click();
    EXPECT_EQ(stored().at(1).params.value("caseSensitive"), "false");

    QTest::keyClicks(e->sampleField(), "b");
    EXPECT_EQ(rename->config().value("previewSample").stringValue(), RenameEditorModel::defaultSample + "b");
}

// An outside change of the list (an undo, the flow builder) is shown, and
// the next edit builds on it instead of overwriting it.
TEST_F(RenameEditorTest, AnOutsideChangeIsReadBack)
{
    auto e = editor(withSteps({stepOf("a", K::slugify)}));
    model->updateNodeConfig(rename->id(), "operations",
                            RenameOperation::configValue({stepOf("a", K::slugify), stepOf("b", K::changeCase)}));
    e->refresh();
    EXPECT_EQ(e->model().count(), 2);
    e->addStep(K::truncate);
    EXPECT_EQ(stored().size(), 3);
    EXPECT_EQ(stored().at(1).id, "b");
}

// A regex step that fails colours its card and turns the result into the
// error line.
TEST_F(RenameEditorTest, AFailingStepShowsItsError)
{
    auto e = editor(withSteps({stepOf("1", K::changeCase, {{"mode", "upper"}}), stepOf("2", K::regexReplace, {{"pattern", "("}}),
                               stepOf("3", K::slugify)}));
    EXPECT_TRUE(e->resultFailed());
    EXPECT_EQ(e->resultText(), "Operation 2 (Regex Replace): invalid regex pattern \"(\"");
    EXPECT_EQ(e->card(1)->findChild<ElidedText*>()->text(), "—");
    EXPECT_EQ(e->card(2)->findChild<ElidedText*>()->text(), "—");
}
