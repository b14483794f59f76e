// The configuration field view: what each kind shows and writes.

#include "fieldfixture.h"
#include "ui/common/toggleswitch.h"
#include "ui/inspector-kit/destructivehintrow.h"
#include "ui/inspector-kit/templatetextfield.h"
#include "ui/inspector/configfieldview.h"
#include "ui/special-editors/renameoperationseditor.h"
#include "ui/special-editors/runferrowisppickerfield.h"
#include "ui/inspector/keyvalueeditor.h"
#include "ui/inspector/menupickerfields.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using ConfigFieldViewTest = FieldFixture;

TEST_F(ConfigFieldViewTest, ShowsTheStoredValueElseTheDefaultAndWritesOnlyOnEdit)
{
    struct Case {
        const char* name;
        std::optional<AnyCodable> stored;
        std::optional<AnyCodable> defaultValue;
        std::optional<QString> placeholder;
        QString shownText;
        QString shownPlaceholder;
    };
    const Case cases[] = {
        {"absent", {}, {}, {}, "", "Label"},
        {"absent with a placeholder", {}, {}, QString("e.g. x"), "", "e.g. x"},
        {"the default", {}, AnyCodable(QStringLiteral("dflt")), {}, "dflt", "Label"},
        {"a number under a text field", AnyCodable(5), {}, {}, "", "Label"},
        {"stored text", AnyCodable(QStringLiteral("kept")), AnyCodable(QStringLiteral("d")), {}, "kept", "Label"},
    };
    for (const Case& c : cases) {
        AnyCodable::Map config;
        if (c.stored)
            config.insert("k", *c.stored);
        kit = EditorFlow(types, clock);
        kit.add("N", "test.step", config);
        open();
        ConfigFieldSchema schema = field("k", ConfigFieldType::Text);
        schema.defaultValue = c.defaultValue;
        schema.placeholder = c.placeholder;
        ConfigFieldView view(context("N", schema));
        auto* text = view.findChild<TemplateTextField*>();
        ASSERT_TRUE(text) << c.name;
        EXPECT_EQ(text->text(), c.shownText) << c.name;
        EXPECT_EQ(text->placeholderText(), c.shownPlaceholder) << c.name;
        EXPECT_EQ(text->echoMode(), QLineEdit::Normal) << c.name;
        view.refresh();
        EXPECT_EQ(kit.node("N")->config().contains("k"), c.stored.has_value()) << c.name << ": the default is never written";
        text->end(false);
        QTest::keyClicks(text, "z");
        EXPECT_EQ(kit.node("N")->config().value("k"), AnyCodable(c.shownText + "z")) << c.name;
    }
}

TEST_F(ConfigFieldViewTest, NumberCommitsADoubleAndDropsWhatTheLocaleCannotRead)
{
    kit.add("N", "test.step", {{"n", AnyCodable(5)}, {"t", AnyCodable(QStringLiteral("abc"))}});
    open();
    ConfigFieldView view(context("N", field("n", ConfigFieldType::Number)));
    auto* number = qobject_cast<QLineEdit*>(view.editor());
    ASSERT_TRUE(number);
    EXPECT_EQ(number->text(), "5");
    number->selectAll();
    QTest::keyClicks(number, "7");
    EXPECT_EQ(kit.node("N")->config().value("n"), AnyCodable(5)) << "nothing before the commit";
    QTest::keyClick(number, Qt::Key_Return);
    EXPECT_EQ(kit.node("N")->config().value("n"), AnyCodable(7.0));
    EXPECT_EQ(kit.node("N")->config().value("n").kind(), AnyCodable::Kind::Double);

    number->selectAll();
    QTest::keyClicks(number, "seven");
    QTest::keyClick(number, Qt::Key_Return);
    EXPECT_EQ(kit.node("N")->config().value("n"), AnyCodable(7.0));

    ConfigFieldView text(context("N", field("t", ConfigFieldType::Number)));
    EXPECT_EQ(qobject_cast<QLineEdit*>(text.editor())->text(), "0");

    const QLocale german(QLocale::German);
    EXPECT_EQ(ConfigFieldView::parseNumber("2,5", german), 2.5);
    EXPECT_EQ(ConfigFieldView::parseNumber("1.000", german), std::nullopt) << "no group separators";
    EXPECT_EQ(ConfigFieldView::formatNumber(1234.5, german), "1234,5");
}

TEST_F(ConfigFieldViewTest, NumbersShowAsPlainDecimalsWithTheFewestDigitsThatReadBack)
{
    struct Case {
        double value;
        const char* english;
        const char* german;
    };
    const Case cases[] = {
        {1e-6, "0.000001", "0,000001"},
        {0.0001, "0.0001", "0,0001"},
        {0.1 + 0.2, "0.30000000000000004", "0,30000000000000004"},
        {0, "0", "0"},
        {5, "5", "5"},
        {2.5, "2.5", "2,5"},
        {100000, "100000", "100000"},
        {150000, "150000", "150000"},
        {1234567.25, "1234567.25", "1234567,25"},
        {1e15, "1000000000000000", "1000000000000000"},
        {-1e-6, "-0.000001", "-0,000001"},
        {-150000, "-150000", "-150000"},
        {-1e15, "-1000000000000000", "-1000000000000000"},
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(ConfigFieldView::formatNumber(c.value, english).toStdString(), c.english);
        EXPECT_EQ(ConfigFieldView::formatNumber(c.value, german).toStdString(), c.german);
        EXPECT_EQ(ConfigFieldView::parseNumber(QString::fromLatin1(c.german), german), c.value);
    }

    kit.add("N", "test.step", {{"n", AnyCodable(150000.0)}});
    open();
    ConfigFieldView view(context("N", field("n", ConfigFieldType::Number)));
    EXPECT_EQ(qobject_cast<QLineEdit*>(view.editor())->text(), "150000");
}

TEST_F(ConfigFieldViewTest, MenusSwitchesAndTheirLabels)
{
    kit.add("N", "test.step", {{"mode", AnyCodable(QStringLiteral("gone"))}});
    open();
    ConfigFieldSchema dropdown = field("mode", ConfigFieldType::Dropdown);
    dropdown.options = QList<DropdownOption>{{"fast", "Fast"}, {"slow", "Slow"}};
    ConfigFieldView menu(context("N", dropdown));
    auto* combo = menu.editor()->findChild<QComboBox*>();
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentIndex(), -1) << "a value that is no option chooses nothing";
    combo->activated(1);
    EXPECT_EQ(kit.node("N")->config().value("mode"), AnyCodable(QStringLiteral("slow")));
    menu.refresh();
    EXPECT_EQ(combo->currentText(), "Slow");

    ConfigFieldView bare(context("N", field("mode", ConfigFieldType::Dropdown)));
    EXPECT_TRUE(bare.showsLabelLine());
    EXPECT_EQ(bare.editor(), nullptr) << "no options: the label line alone";

    ConfigFieldView flag(context("N", field("on", ConfigFieldType::Boolean, "Enabled")));
    EXPECT_FALSE(flag.showsLabelLine());
    auto* toggle = flag.findChild<ToggleSwitch*>();
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isChecked());
    toggle->click();
    EXPECT_EQ(kit.node("N")->config().value("on"), AnyCodable(true));

    ConfigFieldSchema headers = field("headers", ConfigFieldType::KeyValue, "Headers");
    headers.group = "Headers";
    ConfigFieldView grouped(context("N", headers));
    EXPECT_FALSE(grouped.showsLabelLine());
    EXPECT_FALSE(grouped.findChild<KeyValueEditor*>()->showsLabel()) << "the group names it already";
    headers.group = "Request";
    ConfigFieldView own(context("N", headers));
    EXPECT_TRUE(own.findChild<KeyValueEditor*>()->showsLabel());
}

TEST_F(ConfigFieldViewTest, BrowsingWritesTheChosenPathAndCancelWritesNothing)
{
    kit.add("N", "test.step");
    open();
    ConfigFieldView folder(context("N", field("dir", ConfigFieldType::DirectoryPath)));
    auto* browse = folder.findChild<QToolButton*>("browse");
    ASSERT_TRUE(browse);
    EXPECT_EQ(browse->toolTip(), "Browse for a file");
    EXPECT_EQ(folder.findChild<TemplateTextField*>()->placeholderText(), "/path/to/folder");
    browse->click();
    EXPECT_EQ(paths->asked, QList<PathChooser::Kind>{PathChooser::Kind::Folder});
    EXPECT_FALSE(kit.node("N")->config().contains("dir")) << "cancelled";
    paths->answer = "/home/me/Reports";
    browse->click();
    EXPECT_EQ(kit.node("N")->config().value("dir"), AnyCodable(QStringLiteral("/home/me/Reports")));
    EXPECT_EQ(folder.findChild<TemplateTextField*>()->text(), "/home/me/Reports");

    // The inspector rebuilds while the dialog is open: the answer is dropped
    // with the field it was asked for.
    auto* gone = new ConfigFieldView(context("N", field("dir", ConfigFieldType::DirectoryPath)));
    paths->answer = "/home/me/Later";
    paths->whileAsking = [&] { delete gone; };
    emit gone->findChild<QToolButton*>("browse")->clicked();
    paths->whileAsking = nullptr;
    EXPECT_EQ(kit.node("N")->config().value("dir"), AnyCodable(QStringLiteral("/home/me/Reports")));
}

TEST_F(ConfigFieldViewTest, ASecretShowsMaskedWithAReveal)
{
    kit.add("N", "test.step", {{"token", AnyCodable(QStringLiteral("s3cret"))}});
    open();
    ConfigFieldSchema schema = field("token", ConfigFieldType::Text, "Token");
    schema.isSecret = true;
    ConfigFieldView view(context("N", schema));
    auto* text = view.findChild<TemplateTextField*>();
    auto* reveal = view.findChild<QToolButton*>("reveal");
    ASSERT_TRUE(text && reveal);
    EXPECT_EQ(text->echoMode(), QLineEdit::Password);
    EXPECT_NE(text->displayText(), "s3cret");
    reveal->click();
    EXPECT_EQ(text->echoMode(), QLineEdit::Normal);
    reveal->click();
    EXPECT_EQ(text->echoMode(), QLineEdit::Password);
    EXPECT_EQ(kit.node("N")->config().value("token"), AnyCodable(QStringLiteral("s3cret")));
}

TEST_F(ConfigFieldViewTest, TheHintThatNamesThisFieldShowsUnderIt)
{
    NodeTypeDefinition mover = *types.definition("test.step");
    mover.id = "test.mover";
    mover.destructiveHint = [](const AnyCodable::Map& config) -> std::optional<DestructiveHint> {
        if (config.value("mode").stringValue() == QStringLiteral("delete"))
            return DestructiveHint{QStringLiteral("mode"), QStringLiteral("Deletes the files.")};
        if (config.value("mode").stringValue() == QStringLiteral("all"))
            return DestructiveHint{std::nullopt, QStringLiteral("Touches everything.")};
        return std::nullopt;
    };
    types.registerDefinition(mover);
    kit.add("N", "test.mover", {{"mode", AnyCodable(QStringLiteral("keep"))}});
    open();
    ConfigFieldView mode(context("N", field("mode", ConfigFieldType::Text)));
    ConfigFieldView other(context("N", field("target", ConfigFieldType::Text)));
    EXPECT_FALSE(mode.hintRow());
    model->updateNodeConfig(kit.id("N"), "mode", AnyCodable(QStringLiteral("delete")));
    mode.refresh();
    other.refresh();
    ASSERT_TRUE(mode.hintRow());
    EXPECT_EQ(mode.hintRow()->hint().copy, "Deletes the files.");
    EXPECT_FALSE(other.hintRow());
    model->updateNodeConfig(kit.id("N"), "mode", AnyCodable(QStringLiteral("all")));
    mode.refresh();
    EXPECT_FALSE(mode.hintRow()) << "a hint without a field shows under none";
}

TEST_F(ConfigFieldViewTest, TheSpecialEditorsShowTheirLabelLine)
{
    kit.add("N", "test.step");
    open();
    ConfigFieldView rename(context("N", field("x", ConfigFieldType::RenameOperations)));
    EXPECT_TRUE(rename.showsLabelLine());
    EXPECT_NE(qobject_cast<RenameOperationsEditor*>(rename.editor()), nullptr);
    ConfigFieldView picker(context("N", field("x", ConfigFieldType::RunFerrowispPicker)));
    EXPECT_TRUE(picker.showsLabelLine());
    EXPECT_NE(qobject_cast<RunFerrowispPickerField*>(picker.editor()), nullptr);
}
