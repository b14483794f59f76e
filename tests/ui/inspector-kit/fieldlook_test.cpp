// Fields styled with the inspector's field look follow a live switch of the
// window appearance, like the surfaces that resolve their colours when
// painting.

#include "platform/colorschemeprovider.h"
#include "platform/preferences.h"
#include "ui/common/appearance.h"
#include "ui/common/themecolor.h"
#include "ui/inspector-kit/fieldstyle.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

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
