#include "ui/common/appearance.h"
#include "ui/common/brandlogo.h"
#include "ui/common/glasscard.h"
#include "ui/common/iconmap.h"

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "platform/colorschemeprovider.h"
#include "platform/preferences.h"
#include "support/mappedplugins.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

struct SettingsFixture : ::testing::Test {
    QTemporaryDir dir;
    Preferences settings{std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat)};
};

TEST_F(SettingsFixture, StoredRawValuesAndFallback)
{
    struct Case { const char* stored; IconAppearance expected; };
    const Case cases[] = {{"light", IconAppearance::Light}, {"dark", IconAppearance::Dark},
                          {"Dark", IconAppearance::System}, {"", IconAppearance::System}};
    FixedColorSchemeProvider scheme;
    for (const Case& c : cases) {
        settings.setValue("appIconAppearance", c.stored);
        IconController icons(settings, scheme);
        EXPECT_EQ(icons.iconAppearance(), c.expected) << c.stored;
    }
    settings.setValue("appAppearance", "Dark");
    AppearanceController appearance(settings, scheme);
    EXPECT_EQ(appearance.appearance(), Appearance::System);
    appearance.setAppearance(Appearance::Dark);
    EXPECT_EQ(settings.stringValue("appAppearance"), "dark");
    AppearanceController reread(settings, scheme);
    EXPECT_EQ(reread.appearance(), Appearance::Dark);
}

TEST_F(SettingsFixture, IconTableFollowsTheDesktopNotTheWindows)
{
    FixedColorSchemeProvider scheme(ColorScheme::Light);
    AppearanceController appearance(settings, scheme);
    appearance.setAppearance(Appearance::Dark);
    IconController icons(settings, scheme);
    EXPECT_TRUE(appearance.effectiveDark());
    EXPECT_EQ(icons.appliedIconName(), "AppIconLight") << "dark windows on a light desktop keep the light icon";

    scheme.setColorScheme(ColorScheme::Dark);
    EXPECT_EQ(icons.appliedIconName(), "AppIconDark");
    icons.setIconAppearance(IconAppearance::Light);
    EXPECT_EQ(icons.appliedIconName(), "AppIconLight");
    scheme.setColorScheme(ColorScheme::Light);
    scheme.setColorScheme(ColorScheme::Dark);
    EXPECT_EQ(icons.appliedIconName(), "AppIconLight") << "a fixed choice ignores the desktop";
    appearance.setAppearance(Appearance::System);
}

TEST_F(SettingsFixture, ChoicesStoredElsewhereAreFollowed)
{
    FixedColorSchemeProvider scheme(ColorScheme::Dark);
    AppearanceController appearance(settings, scheme);
    IconController icons(settings, scheme);
    QSignalSpy appearanceSpy(&appearance, &AppearanceController::appearanceChanged);
    QSignalSpy iconSpy(&icons, &IconController::iconAppearanceChanged);

    settings.setValue("appAppearance", "light");
    settings.setValue("appIconAppearance", "light");
    EXPECT_EQ(appearance.appearance(), Appearance::Light);
    EXPECT_FALSE(appearance.effectiveDark());
    EXPECT_EQ(icons.appliedIconName(), "AppIconLight");
    settings.setValue("appIconAppearance", "Dark");  // no raw value: System, following the dark desktop
    EXPECT_EQ(icons.appliedIconName(), "AppIconDark");
    EXPECT_EQ(appearanceSpy.count(), 1);
    EXPECT_EQ(iconSpy.count(), 2);

    // Setting through the controller announces once, though the store also tells it.
    icons.setIconAppearance(IconAppearance::Light);
    EXPECT_EQ(iconSpy.count(), 3);
    EXPECT_EQ(settings.stringValue("appIconAppearance"), "light");
    appearance.setAppearance(Appearance::System);
}

TEST_F(SettingsFixture, TheChosenSegmentStandsOutInDarkAsInLight)
{
    FixedColorSchemeProvider scheme;
    AppearanceController appearance(settings, scheme);
    // How far the chosen segment's face lies from its neighbour's, in grey
    // levels summed over the three channels, away from the label.
    const auto contrast = [] {
        QToolButton chosen, other;
        for (QToolButton* segment : {&chosen, &other}) {
            segment->setCheckable(true);
            segment->setText("Segment");
            segment->resize(140, 28);
        }
        chosen.setChecked(true);
        const QImage on = chosen.grab().toImage();
        const QImage off = other.grab().toImage();
        const QColor a = on.pixelColor(8, 14), b = off.pixelColor(8, 14);
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    appearance.setAppearance(Appearance::Light);
    const int light = contrast();
    appearance.setAppearance(Appearance::Dark);
    const int dark = contrast();
    EXPECT_GE(dark, 60) << "dark " << dark << ", light " << light;
    EXPECT_GE(dark, light) << "dark " << dark << ", light " << light;
    appearance.setAppearance(Appearance::System);
}

TEST(IconMapTest, MappedSymbolsHaveBundledFilesAndUnknownFallsBack)
{
    for (const char* symbol : {"doc.on.doc", "arrow.up.circle.fill", "gearshape"}) {
        const QString path = iconResourceForSymbol(symbol);
        EXPECT_TRUE(QFile::exists(path)) << symbol;
    }
    EXPECT_TRUE(iconResourceForSymbol("no.such.symbol").isEmpty());
    const QPixmap red = symbolPixmap("doc.on.doc", Qt::red, 24);
    const QImage image = red.toImage();
    bool sawRed = false;
    for (int y = 0; y < image.height() && !sawRed; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 200 && image.pixelColor(x, y).red() > 200) {
                sawRed = true;
                break;
            }
    EXPECT_TRUE(sawRed) << "strokes take the asked colour";
    EXPECT_FALSE(symbolPixmap("no.such.symbol", Qt::black, 16).toImage().isNull());
}

TEST(IconMapTest, EveryCatalogueIconIsBundled)
{
    ensureBuiltInNodeTypesRegistered();
    for (const NodeTypeDefinition& type : NodeTypeRegistry::shared().allDefinitions()) {
        const QString path = iconResourceForSymbol(type.icon);
        EXPECT_FALSE(path.isEmpty()) << type.id.toStdString() << " " << type.icon.toStdString();
        EXPECT_TRUE(path.isEmpty() || QFile::exists(path)) << path.toStdString();
    }
}

TEST(GlassCardTest, LooksPerAppearanceAndVariant)
{
    const auto light = GlassCard::look(false, false);
    EXPECT_EQ(light.materialOpacity, 1.0);
    EXPECT_NEAR(light.shadow.alphaF(), 0.10, 0.01);
    EXPECT_NEAR(light.hairline.alphaF(), 0.126, 0.01);
    EXPECT_EQ(light.hairline.red(), 0);
    const auto dark = GlassCard::look(true, false);
    EXPECT_NEAR(dark.shadow.alphaF(), 0.55, 0.01);
    EXPECT_NEAR(dark.hairline.alphaF(), 0.154, 0.01);
    EXPECT_EQ(dark.hairline.red(), 255);
    const auto sheer = GlassCard::look(false, true);
    EXPECT_EQ(sheer.materialOpacity, 0.45);
    EXPECT_EQ(sheer.shadow.alpha(), 0);
    EXPECT_EQ(sheer.shadowOffset, QPointF(0, 4));
}

TEST(GlassCardTest, DotTextureGridAnchoredTopLeft)
{
    QImage image(30, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    DotTexture{14, 1.5, 1.0}.paint(painter, QSizeF(30, 30));
    painter.end();
    EXPECT_GT(image.pixelColor(14, 14).alpha(), 100);
    EXPECT_GT(image.pixelColor(28, 0).alpha(), 50);
    EXPECT_EQ(image.pixelColor(7, 7).alpha(), 0);
}

TEST(BrandLogoTest, RenderingsAreCachedAndFollowTheChoice)
{
    QTemporaryDir dir;
    Preferences settings(std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat));
    FixedColorSchemeProvider scheme(ColorScheme::Dark);
    IconController icons(settings, scheme);
    BrandLogo logo(icons, 48);
    icons.setIconAppearance(IconAppearance::Light);
    EXPECT_FALSE(logo.showsDark()) << "light choice under a dark desktop";
    QPalette dark;
    dark.setColor(QPalette::Window, Qt::black);
    logo.setPalette(dark);
    icons.setIconAppearance(IconAppearance::System);
    EXPECT_TRUE(logo.showsDark()) << "system follows the widget's appearance";
    EXPECT_EQ(BrandLogo::logoImage(true).cacheKey(), BrandLogo::logoImage(true).cacheKey());
    EXPECT_NE(BrandLogo::logoImage(true), BrandLogo::logoImage(false));
    EXPECT_EQ(namedAppImage("AppIconDark", 64).size(), QSize(64, 64));
    EXPECT_TRUE(namedAppImage("Nope").isNull());
}

}  // namespace

namespace appearance_test {

// The pictures the first window asks the application's style for are
// Fusion's own, pixel for pixel, in either direction and at every size Fusion
// offers; asking for them loads no image-format plugin. The plugin count is
// taken in a process of its own, as other tests here may have loaded them.
TEST(ApplicationStyleTest, FirstWindowPicturesAreFusionsWithoutImagePlugins)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::unique_ptr<QStyle> style(createApplicationStyle());
            QStyleOption rightToLeft;
            rightToLeft.direction = Qt::RightToLeft;
            (void)style->standardIcon(QStyle::SP_LineEditClearButton).pixmap(16);
            (void)style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16);
            (void)style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &rightToLeft).pixmap(16);
            std::_Exit(mappedImageFormatPlugins() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    std::unique_ptr<QStyle> style(createApplicationStyle());
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QStyleOption leftToRight;
    QStyleOption rightToLeft;
    rightToLeft.direction = Qt::RightToLeft;
    struct Case { QStyle::StandardPixmap picture; const QStyleOption* option; const char* label; };
    const Case cases[] = {
        {QStyle::SP_LineEditClearButton, nullptr, "clear button"},
        {QStyle::SP_LineEditClearButton, &rightToLeft, "clear button, right to left"},
        {QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, "overflow arrow"},
        {QStyle::SP_ToolBarHorizontalExtensionButton, &leftToRight, "overflow arrow, left to right"},
        {QStyle::SP_ToolBarHorizontalExtensionButton, &rightToLeft, "overflow arrow, right to left"},
    };
    for (const Case& c : cases) {
        const QIcon ours = style->standardIcon(c.picture, c.option);
        const QIcon theirs = fusion->standardIcon(c.picture, c.option);
        ASSERT_FALSE(theirs.availableSizes().isEmpty()) << c.label;
        EXPECT_EQ(ours.availableSizes(), theirs.availableSizes()) << c.label;
        for (const int size : {8, 12, 16, 24, 32, 48})
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
                EXPECT_EQ(ours.pixmap(size, mode).toImage(), theirs.pixmap(size, mode).toImage())
                    << c.label << " at " << size << " mode " << mode;
    }
    const QIcon plain = style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    const QIcon mirrored = style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &rightToLeft);
    EXPECT_NE(plain.pixmap(16).toImage(), mirrored.pixmap(16).toImage());
}

}  // namespace appearance_test

// A field's frame lands on whole device pixels at every scale, focused or
// not, wherever the field begins: down a column through its top and bottom
// edges every pixel is the page or the frame's ink, never a half tone (at
// 1.25 and 1.75 Fusion's frame and its focus highlight were two blurred
// rows beside the keyboard ring's crisp one).
TEST(ApplicationStyle, AFieldsFrameLandsOnWholePixelsAtEveryScale)
{
    const std::unique_ptr<QStyle> style(createApplicationStyle());
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xd0, 0xd0, 0xd0));
    palette.setColor(QPalette::Highlight, QColor(0x20, 0x40, 0xa0));
    for (const bool focused : {false, true}) {
        for (const double scale : {1.0, 1.25, 1.5, 1.75, 2.0}) {
            for (const double offset : {0.0, 0.5, 0.25, 1.6}) {
                SCOPED_TRACE(testing::Message() << (focused ? "focused" : "at rest") << ", scale " << scale
                                                << ", offset " << offset);
                QImage picture(QSize(120, 40) * scale, QImage::Format_ARGB32_Premultiplied);
                picture.setDevicePixelRatio(scale);
                picture.fill(Qt::white);
                QPainter painter(&picture);
                painter.translate(offset, offset);
                QStyleOptionFrame option;
                option.rect = QRect(4, 4, 100, 28);
                option.palette = palette;
                option.state = QStyle::State_Enabled | QStyle::State_Sunken;
                if (focused)
                    option.state |= QStyle::State_HasFocus;
                option.lineWidth = 1;
                style->drawPrimitive(QStyle::PE_FrameLineEdit, &option, &painter, nullptr);
                const QPointF middle = painter.deviceTransform().map(QPointF(54, 0));
                painter.end();

                const int column = int(middle.x());
                int inked = 0;
                int ink = -1;
                for (int y = 0; y < picture.height(); ++y) {
                    const int grey = qGray(picture.pixel(column, y));
                    if (grey >= 251)
                        continue;
                    ++inked;
                    if (ink < 0)
                        ink = grey;
                    EXPECT_LE(std::abs(grey - ink), 4) << "row " << y << " is " << grey << ", the frame's ink " << ink;
                }
                EXPECT_GE(inked, 2) << "a top and a bottom edge";
            }
        }
    }
}
