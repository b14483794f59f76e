#include "ui/common/appearance.h"

#include "platform/colorschemeprovider.h"
#include "platform/preferences.h"
#include "ui/common/devicepixels.h"
#include "ui/common/focusring.h"
#include "ui/common/logomark.h"
#include "ui/common/themecolor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPen>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

class ApplicationStyle final : public QProxyStyle {
public:
    ApplicationStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // A checked button not being pressed: on a dark face, Fusion's
        // slightly darker fill is lost, so the face takes the highlight.
        if (element == PE_PanelButtonCommand && option && option->state.testFlag(State_On)
            && !option->state.testFlag(State_Sunken) && paletteIsDark(option->palette)) {
            const auto tint = [](QPalette& palette) {
                const QColor face = palette.color(QPalette::Button);
                const QColor highlight = palette.color(QPalette::Highlight);
                const auto mix = [](int a, int b) { return (a * 55 + b * 45) / 100; };
                palette.setColor(QPalette::Button, QColor(mix(face.red(), highlight.red()),
                                                          mix(face.green(), highlight.green()),
                                                          mix(face.blue(), highlight.blue())));
            };
            // A push button's own option keeps its flat and default flags.
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
                QStyleOptionButton checked(*button);
                tint(checked.palette);
                QProxyStyle::drawPrimitive(element, &checked, painter, widget);
            } else {
                QStyleOption checked(*option);
                tint(checked.palette);
                QProxyStyle::drawPrimitive(element, &checked, painter, widget);
            }
            return;
        }
        if (element == PE_FrameLineEdit && option) {
            drawFieldFrame(*option, *painter);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // Alt alone takes the keys to the menu bar (its first title marked,
        // the arrows move along the titles, Down or Return opens one), as
        // the desktop's other applications do; Fusion leaves it off.
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        // Fusion marks a menu title only while its menu is open: the title
        // the keys are on, with no menu open, gets the focus ring.
        if (element == CE_MenuBarItem && option && widget && widget->hasFocus()
            && option->state.testFlag(State_Selected) && !option->state.testFlag(State_Sunken))
            paintFocusRing(*painter, QRectF(option->rect).adjusted(1, 1, -1, -1), 4, option->palette);
    }

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                       const QWidget* widget) const override
    {
        // Without a desktop icon theme, Fusion's pictures are PNG files that
        // Qt reads without naming their format, which makes it open every
        // image-format plugin on the system (and libtiff, libwebp, lcms2
        // behind them) to ask whether they know the bytes. The first window
        // asks for two of them (the search field's clear button, the menu
        // bar's overflow arrow), so those files are read here by the built-in
        // PNG reader alone. A theme, where there is one, still has its say.
        if (QIcon::themeName().isEmpty()) {
            const bool rtl = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
            const QIcon icon = bundledIcon(standardIcon, rtl);
            if (!icon.isNull())
                return icon;
        }
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }

private:
    // A field's frame, Fusion's outline and its highlight while focused, on
    // whole device pixels: Fusion strokes them half a pixel in, which at 1.25
    // and 1.75 blurs each into two half-tone rows (beside the crisp keyboard
    // ring, the focused field's frame looked out of focus).
    static void drawFieldFrame(const QStyleOption& option, QPainter& painter)
    {
        const bool focused = option.state.testFlag(State_HasFocus);
        const QColor outline = option.palette.color(QPalette::Window).darker(140);
        QColor highlighted = option.palette.color(QPalette::Highlight);
        highlighted = highlighted.darker(125);
        if (highlighted.value() > 160)
            highlighted.setHsl(highlighted.hue(), highlighted.saturation(), 160);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        const double line = DevicePixels::penWidth(painter, 1);
        painter.setPen(QPen(focused ? highlighted : outline, line));
        painter.drawRoundedRect(DevicePixels::strokeInside(painter, QRectF(option.rect), line), 2, 2);
        painter.restore();
    }

    // The same files, at the same sizes, that Fusion adds for these pictures;
    // null for any other picture or when a file cannot be read.
    QIcon bundledIcon(StandardPixmap which, bool rtl) const
    {
        QLatin1String name;
        QList<int> sizes;
        switch (which) {
        case SP_LineEditClearButton:
            name = QLatin1String("cleartext-%1.png");
            sizes = {16};
            break;
        case SP_ToolBarHorizontalExtensionButton:
            name = rtl ? QLatin1String("toolbar-ext-h-rtl-%1.png") : QLatin1String("toolbar-ext-h-%1.png");
            sizes = {8, 16, 32};
            break;
        default: return {};
        }
        const int key = int(which) * 2 + (rtl ? 1 : 0);
        if (const auto found = m_bundledIcons.constFind(key); found != m_bundledIcons.cend())
            return *found;
        QIcon icon;
        for (const int size : sizes) {
            QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/") + QString(name).arg(size),
                                QByteArrayLiteral("png"));
            reader.setAutoDetectImageFormat(false);
            const QImage image = reader.read();
            if (image.isNull())
                return {};
            icon.addPixmap(QPixmap::fromImage(image));
        }
        m_bundledIcons.insert(key, icon);
        return icon;
    }

    mutable QHash<int, QIcon> m_bundledIcons;
};

template <typename E>
E fromRaw(const QString& raw)
{
    if (raw == QLatin1String("light"))
        return E::Light;
    if (raw == QLatin1String("dark"))
        return E::Dark;
    return E::System;
}

template <typename E>
QString raw(E value)
{
    switch (value) {
    case E::Light: return QStringLiteral("light");
    case E::Dark: return QStringLiteral("dark");
    case E::System: break;
    }
    return QStringLiteral("system");
}

template <typename E>
QString display(E value)
{
    switch (value) {
    case E::Light: return QStringLiteral("Light");
    case E::Dark: return QStringLiteral("Dark");
    case E::System: break;
    }
    return QStringLiteral("System");
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x1e, 0x1f, 0x24), base(0x16, 0x17, 0x1b), text(0xe8, 0xea, 0xee);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x22, 0x23, 0x29));
    p.setColor(QPalette::ToolTipBase, QColor(0x2a, 0x2b, 0x31));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8f, 0x98));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x2a, 0x2b, 0x31));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x7e, 0xe8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x6a, 0xa8, 0xff));
    p.setColor(QPalette::Mid, QColor(0x3a, 0x3b, 0x42));
    p.setColor(QPalette::Dark, QColor(0x10, 0x10, 0x14));
    p.setColor(QPalette::Light, QColor(0x3a, 0x3b, 0x42));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x74, 0x7c));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x74, 0x7c));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x74, 0x7c));
    return p;
}

QPalette lightPalette()
{
    QPalette p;
    const QColor text(0x1d, 0x1d, 0x1f);
    p.setColor(QPalette::Window, QColor(0xf3, 0xf3, 0xf5));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xf6, 0xf6, 0xf8));
    p.setColor(QPalette::ToolTipBase, Qt::white);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x90));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0xfb, 0xfb, 0xfc));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xe0));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x1f, 0x5f, 0xd0));
    p.setColor(QPalette::Mid, QColor(0xc8, 0xc8, 0xcc));
    p.setColor(QPalette::Dark, QColor(0xa0, 0xa0, 0xa6));
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0xa0, 0xa0, 0xa6));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xa0, 0xa0, 0xa6));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xa0, 0xa0, 0xa6));
    return p;
}

}  // namespace

QString appearanceRawValue(Appearance value) { return raw(value); }
QString appearanceDisplayName(Appearance value) { return display(value); }
Appearance appearanceFromRawValue(const QString& text) { return fromRaw<Appearance>(text); }
const QList<Appearance>& allAppearances()
{
    static const QList<Appearance> all{Appearance::System, Appearance::Light, Appearance::Dark};
    return all;
}

QString iconAppearanceRawValue(IconAppearance value) { return raw(value); }
QString iconAppearanceDisplayName(IconAppearance value) { return display(value); }
IconAppearance iconAppearanceFromRawValue(const QString& text) { return fromRaw<IconAppearance>(text); }
const QList<IconAppearance>& allIconAppearances()
{
    static const QList<IconAppearance> all{IconAppearance::System, IconAppearance::Light, IconAppearance::Dark};
    return all;
}

QImage logoArtwork(bool dark, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const double height = size * LogoMark::boxHeight / LogoMark::boxWidth;
    // The dark rendering lifts the links so they read on a dark ground.
    painter.setRenderHint(QPainter::Antialiasing);
    LogoMark::draw(painter, QPointF(0, (size - height) / 2), height, std::nullopt);
    if (dark) {
        const double s = height / LogoMark::boxHeight;
        QPainterPath links;
        for (auto [from, to] : LogoMark::links()) {
            links.moveTo(QPointF(0, (size - height) / 2) + LogoMark::nodes()[from].centre() * s);
            links.lineTo(QPointF(0, (size - height) / 2) + LogoMark::nodes()[to].centre() * s);
        }
        // Links lie under the squares: paint the lighter links behind them.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.strokePath(links, QPen(QColor(0xb4, 0xbe, 0xcc), LogoMark::linkWidth * s, Qt::SolidLine, Qt::RoundCap));
    }
    return image;
}

QImage namedAppImage(const QString& name, int size)
{
    bool dark;
    if (name == QLatin1String("AppIconLight"))
        dark = false;
    else if (name == QLatin1String("AppIconDark"))
        dark = true;
    else if (name == QLatin1String("Logo"))
        return logoArtwork(false, size);
    else
        return {};
    // A rounded tile with the mark on it.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(size * 0.06, size * 0.06, size * 0.88, size * 0.88);
    QLinearGradient ground(tile.topLeft(), tile.bottomLeft());
    ground.setColorAt(0, dark ? QColor(0x2a, 0x2d, 0x36) : QColor(0xff, 0xff, 0xff));
    ground.setColorAt(1, dark ? QColor(0x14, 0x15, 0x1a) : QColor(0xe6, 0xe9, 0xef));
    QPainterPath path;
    path.addRoundedRect(tile, size * 0.2, size * 0.2);
    painter.fillPath(path, ground);
    painter.strokePath(path, QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30), size / 128.0));
    const int markSize = int(size * 0.7);
    painter.drawImage(QPointF((size - markSize) / 2.0, (size - markSize) / 2.0), logoArtwork(dark, markSize));
    return image;
}

QStyle* createApplicationStyle()
{
    return new ApplicationStyle;
}

AppearanceController::AppearanceController(Preferences& preferences, ColorSchemeProvider& scheme, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_scheme(scheme),
      m_appearance(appearanceFromRawValue(preferences.stringValue(PreferenceKeys::appAppearance)))
{
    connect(&m_scheme, &ColorSchemeProvider::colorSchemeChanged, this, [this] {
        if (m_appearance == Appearance::System)
            apply();
    });
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& changedKey) {
        if (changedKey == PreferenceKeys::appAppearance)
            adopt(appearanceFromRawValue(m_preferences.stringValue(changedKey)));
    });
}

void AppearanceController::setAppearance(Appearance appearance)
{
    const bool unchanged = appearance == m_appearance;
    m_preferences.setValue(PreferenceKeys::appAppearance, appearanceRawValue(appearance));
    m_preferences.sync();
    // An unchanged choice is applied again all the same; a new one was
    // usually adopted already when the store announced it.
    if (unchanged)
        apply();
    else
        adopt(appearance);
}

bool AppearanceController::adopt(Appearance appearance)
{
    if (appearance == m_appearance)
        return false;
    m_appearance = appearance;
    apply();
    emit appearanceChanged(appearance);
    return true;
}

bool AppearanceController::effectiveDark() const
{
    switch (m_appearance) {
    case Appearance::Light: return false;
    case Appearance::Dark: return true;
    case Appearance::System: break;
    }
    return m_scheme.isDark();
}

void AppearanceController::apply()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // Fusion draws every control from the palette, so both palettes look whole.
    if (!dynamic_cast<ApplicationStyle*>(app->style()))
        app->setStyle(createApplicationStyle());
    QApplication::setPalette(effectiveDark() ? darkPalette() : lightPalette());
}

IconController::IconController(Preferences& preferences, ColorSchemeProvider& scheme, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_scheme(scheme),
      m_iconAppearance(iconAppearanceFromRawValue(preferences.stringValue(PreferenceKeys::appIconAppearance)))
{
    connect(&m_scheme, &ColorSchemeProvider::colorSchemeChanged, this, [this] {
        if (m_iconAppearance == IconAppearance::System)
            applyIcon();
    });
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& changedKey) {
        if (changedKey == PreferenceKeys::appIconAppearance)
            adopt(iconAppearanceFromRawValue(m_preferences.stringValue(changedKey)));
    });
    applyIcon();
}

void IconController::setIconAppearance(IconAppearance value)
{
    const bool unchanged = value == m_iconAppearance;
    m_preferences.setValue(PreferenceKeys::appIconAppearance, iconAppearanceRawValue(value));
    m_preferences.sync();
    if (unchanged)
        applyIcon();
    else
        adopt(value);
}

bool IconController::adopt(IconAppearance value)
{
    if (value == m_iconAppearance)
        return false;
    m_iconAppearance = value;
    applyIcon();
    emit iconAppearanceChanged(value);
    return true;
}

bool IconController::systemIsDark() const
{
    return m_scheme.isDark();
}

QString IconController::iconName() const
{
    bool dark = false;
    switch (m_iconAppearance) {
    case IconAppearance::System: dark = systemIsDark(); break;
    case IconAppearance::Light: dark = false; break;
    case IconAppearance::Dark: dark = true; break;
    }
    return dark ? QStringLiteral("AppIconDark") : QStringLiteral("AppIconLight");
}

void IconController::applyIcon()
{
    const QString name = iconName();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QIcon icon;
        for (int size : {16, 32, 48, 64, 128, 256})
            icon.addPixmap(QPixmap::fromImage(namedAppImage(name, size)));
        QGuiApplication::setWindowIcon(icon);
    }
    m_appliedIconName = name;
}
