// Fields styled with the inspector's field look follow a live switch of the
// window appearance, like the surfaces that resolve their colours when
// painting.

#include "platform/colorschemeprovider.h"
#include "platform/preferences.h"
#include "ui/common/appearance.h"
#include "ui/common/themecolor.h"
#include "ui/inspector-kit/fieldstyle.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/inspector-kit/jsoneditorview.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QToolButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "support/symbolcolour.h"

#include <gtest/gtest.h>

namespace {

struct FieldLookTest : ::testing::Test {
    FieldLookTest() : appearance(preferences, scheme) { appearance.setAppearance(Appearance::Light); }
    ~FieldLookTest() override { appearance.setAppearance(Appearance::System); }

    // The colour a few pixels inside the field's border, where no text is.
    static QColor fill(QWidget* field)
    {
        QCoreApplication::processEvents();
        return field->grab().toImage().pixelColor(4, field->height() / 2);
    }

    QTemporaryDir folder;
    Preferences preferences{std::make_unique<QSettings>(folder.filePath("prefs.ini"), QSettings::IniFormat)};
    FixedColorSchemeProvider scheme;
    AppearanceController appearance;
};

}  // namespace

TEST_F(FieldLookTest, ShownFieldsFollowALiveAppearanceSwitch)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* line = new QLineEdit;
    applyFieldLook(line, "QLineEdit");
    auto* text = new QPlainTextEdit;
    applyFieldLook(text, "QPlainTextEdit");
    // A field inside a container that has its own style sheet.
    auto* box = new QWidget;
    box->setStyleSheet(QStringLiteral("QWidget#box { background: transparent; }"));
    box->setObjectName(QStringLiteral("box"));
    auto* nested = new QLineEdit(box);
    (new QVBoxLayout(box))->addWidget(nested);
    applyFieldLook(nested, "QLineEdit");
    // A field hidden during the switch (a closed section's) and shown after.
    auto* later = new QLineEdit;
    applyFieldLook(later, "QLineEdit");
    for (QWidget* field : {static_cast<QWidget*>(line), static_cast<QWidget*>(text), box, static_cast<QWidget*>(later)})
        column->addWidget(field);
    window.resize(320, 240);
    window.show();

    const QColor light = ThemeColor::value(ThemeColor::Role::InsetBackground, false);
    const QColor dark = ThemeColor::value(ThemeColor::Role::InsetBackground, true);
    ASSERT_NE(light.rgb(), dark.rgb());
    for (const auto& [look, expected] : {std::pair{Appearance::Dark, dark}, std::pair{Appearance::Light, light},
                                         std::pair{Appearance::Dark, dark}}) {
        later->hide();
        appearance.setAppearance(look);
        QCoreApplication::processEvents();
        later->show();
        for (QWidget* field : {static_cast<QWidget*>(line), static_cast<QWidget*>(text), static_cast<QWidget*>(nested),
                               static_cast<QWidget*>(later)})
            EXPECT_EQ(fill(field).name(), expected.name())
                << field->metaObject()->className() << " after switching to " << appearanceRawValue(look).toStdString();
    }
}

// A symbol keeps following the appearance: on a shown button, on one inside a
// container whose style sheet takes its palette over, and on one hidden during
// the switch; a later call replaces the symbol's colour for good.
TEST_F(FieldLookTest, SymbolsFollowALiveAppearanceSwitch)
{
    const auto drawnIn = [](const QToolButton* button) { return symbolColour(button, QSize(16, 16)); };
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* plain = new QToolButton;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("box"));
    box->setStyleSheet(QStringLiteral("QWidget#box { background: transparent; }"));
    auto* nested = new QToolButton(box);
    (new QVBoxLayout(box))->addWidget(nested);
    auto* later = new QToolButton;
    auto* fixed = new QToolButton;
    for (QWidget* widget : {static_cast<QWidget*>(plain), box, static_cast<QWidget*>(later), static_cast<QWidget*>(fixed)})
        column->addWidget(widget);
    for (QToolButton* button : {plain, nested, later, fixed})
        applySymbolIcon(button, QStringLiteral("folder"), InspectorStyle::toneOf(InspectorStyle::Tone::Primary));
    applySymbolIcon(fixed, QStringLiteral("checkmark"), [](const QPalette&) { return QColor(52, 199, 89); });
    window.show();

    const QColor light = InspectorStyle::tone(InspectorStyle::Tone::Primary, QApplication::palette());
    for (Appearance look : {Appearance::Dark, Appearance::Light, Appearance::Dark}) {
        later->hide();
        appearance.setAppearance(look);
        QCoreApplication::processEvents();
        later->show();
        QCoreApplication::processEvents();
        const QColor expected = InspectorStyle::tone(InspectorStyle::Tone::Primary, QApplication::palette());
        for (QToolButton* button : {plain, nested, later})
            EXPECT_LE(std::abs(drawnIn(button).lightness() - expected.lightness()), 2)
                << appearanceRawValue(look).toStdString() << ": drawn in " << drawnIn(button).name().toStdString();
        EXPECT_LE(std::abs(drawnIn(fixed).green() - 199) + std::abs(drawnIn(fixed).red() - 52), 4)
            << "still green: " << drawnIn(fixed).name().toStdString();
        if (look == Appearance::Dark)
            EXPECT_GT(std::abs(expected.lightness() - light.lightness()), 100) << "the tone tells the appearances apart";
    }
}

// The JSON code area sets its own colours in a style sheet; a switch made
// while it is shown recolours its ground.
TEST_F(FieldLookTest, TheJSONAreaFollowsALiveAppearanceSwitch)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* area = new JSONEditorView;
    area->setText(QStringLiteral("{\"a\": 1}"));
    column->addWidget(area);
    window.resize(320, 200);
    window.show();
    for (const auto& [look, dark] : {std::pair{Appearance::Dark, true}, std::pair{Appearance::Light, false},
                                     std::pair{Appearance::Dark, true}}) {
        appearance.setAppearance(look);
        QCoreApplication::processEvents();
        const QColor ground = area->grab().toImage().pixelColor(area->width() / 2, area->height() - 8);
        EXPECT_EQ(ground.name(), JSONEditorView::colours(dark).background.name()) << appearanceRawValue(look).toStdString();
    }
}
