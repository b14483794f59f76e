#include "ui/settings/aiproviderspane.h"

#include "ui/common/iconmap.h"
#include "ui/common/settingsaccent.h"
#include "ui/settings/aiproviderspresenter.h"
#include "ui/settings/providersheet.h"
#include "ui/settings/providersheetpresenter.h"
#include "ui/settings/settingswidgets.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct TypeLook {
    const char* symbol;
    QColor color;
};

TypeLook lookOf(AIProviderType type)
{
    switch (type) {
    case AIProviderType::ollama: return {"desktopcomputer", QColor(255, 149, 0)};
    case AIProviderType::lmStudio: return {"desktopcomputer", QColor(88, 86, 214)};
    case AIProviderType::openAI: return {"circle.hexagongrid.fill", QColor(52, 199, 89)};
    case AIProviderType::anthropic: return {"a.circle.fill", QColor(162, 132, 94)};
    case AIProviderType::googleAI: return {"g.circle.fill", QColor(0, 122, 255)};
    case AIProviderType::openRouter: return {"arrow.triangle.branch", QColor(48, 176, 199)};
    case AIProviderType::openAICompatible: return {"link.circle.fill", QColor(175, 82, 222)};
    }
    return {"cpu", QColor(142, 142, 147)};
}

const QColor accentColor(0, 122, 255);

// The dashed "Add Provider" cell.
class AddProviderTile : public QAbstractButton {
public:
    AddProviderTile()
    {
        setMinimumHeight(130);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setText(QStringLiteral("Add Provider"));
    }
    QSize sizeHint() const override { return QSize(200, 130); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ink = palette().color(QPalette::WindowText);
        QColor line = ink;
        line.setAlphaF(0.18f);
        QPen pen(line, 1.2);
        pen.setDashPattern({5 / 1.2, 4 / 1.2});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        QColor secondary = ink;
        secondary.setAlphaF(0.6f);
        const QPixmap plus = symbolPixmap(QStringLiteral("plus.circle"), secondary, 22, devicePixelRatioF());
        const QFontMetrics metrics(font());
        const int block = 22 + 8 + metrics.height();
        const int top = (height() - block) / 2;
        painter.drawPixmap(QPoint((width() - 22) / 2, top), plus);
        painter.setPen(secondary);
        painter.drawText(QRect(0, top + 30, width(), metrics.height()), Qt::AlignHCenter, text());
    }
};

}  // namespace

ProviderTile::ProviderTile(const AIProviderConfig& provider, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_menuButton(new QToolButton), m_menu(new QMenu(this))
{
    setMinimumHeight(130);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    const TypeLook look = lookOf(provider.type);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* symbol = new QLabel;
    symbol->setFixedSize(36, 36);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(symbolPixmap(QString::fromLatin1(look.symbol), look.color, 18, devicePixelRatioF()));
    QColor well = look.color;
    well.setAlphaF(0.15f);
    symbol->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: 9px;")
                              .arg(well.red()).arg(well.green()).arg(well.blue()).arg(well.alphaF()));
    top->addWidget(symbol, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new ElidedLabel;
    name->setFullText(provider.name);
    QFont headline = name->font();
    headline.setWeight(QFont::DemiBold);
    name->setFont(headline);
    names->addWidget(name);
    auto* typeName = captionLabel(aiProviderTypeDisplayName(provider.type), false);
    names->addWidget(typeName);
    top->addLayout(names, 1);
    if (provider.isDefault) {
        m_badge = new QLabel(QStringLiteral("Default"));
        QFont small = m_badge->font();
        small.setPixelSize(10);
        small.setWeight(QFont::DemiBold);
        m_badge->setFont(small);
        m_badge->setStyleSheet(QStringLiteral("color: white; background: rgb(0,122,255); border-radius: 8px; "
                                              "padding: 2px 7px;"));
        top->addWidget(m_badge, 0, Qt::AlignTop);
    }
    column->addLayout(top);

    if (!provider.defaultModel.isEmpty()) {
        m_model = captionLabel(QString(), false);
        QFont mono(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        mono.setPixelSize(11);
        m_model->setFont(mono);
        m_model->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_model->setToolTip(provider.defaultModel);
        m_model->setText(provider.defaultModel);
        column->addWidget(m_model);
    }
    column->addStretch(1);
    column->addWidget(new HairlineDivider);

    m_menu->addAction(QStringLiteral("Edit"), this, &ProviderTile::editRequested);
    if (!provider.isDefault)
        m_menu->addAction(QStringLiteral("Set as Default"), this, &ProviderTile::setDefaultRequested);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Remove"), this, &ProviderTile::removeRequested);
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.6f);
    m_menuButton->setIcon(symbolIcon(QStringLiteral("ellipsis"), secondary));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_menuButton->setMenu(m_menu);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_menuButton);
    column->addLayout(bottom);
}

void ProviderTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = palette().color(QPalette::WindowText);
    QColor outline = ink;
    outline.setAlphaF(0.06f);
    const double width = m_provider.isDefault ? 1.5 : 1.0;
    painter.setPen(QPen(m_provider.isDefault ? accentColor : outline, width));
    QColor fill = palette().color(QPalette::Base);
    fill.setAlphaF(0.6f);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 12, 12);
    // The model id keeps its start and end, shortened in the middle.
    if (m_model)
        m_model->setText(m_model->fontMetrics().elidedText(m_provider.defaultModel, Qt::ElideMiddle,
                                                           qMax(0, m_model->width())));
}

AIProvidersPane::AIProvidersPane(AIProvidersPresenter& presenter, QWidget* parent)
    : QWidget(parent), m_presenter(presenter), m_page(new SettingsPage), m_integrity(new WarningBanner),
      m_integrityText(new QLabel), m_dismiss(new QToolButton), m_fallback(new WarningBanner), m_hero(new SettingsHero),
      m_grid(new QWidget), m_gridLayout(new QGridLayout(m_grid)), m_addTile(new AddProviderTile)
{
    m_integrityText->setWordWrap(true);
    m_integrityText->setTextFormat(Qt::PlainText);
    auto* integrity = static_cast<WarningBanner*>(m_integrity);
    integrity->lines()->addWidget(m_integrityText);
    m_dismiss->setIcon(symbolIcon(QStringLiteral("xmark"), secondaryTextColor(palette())));
    m_dismiss->setAutoRaise(true);
    integrity->row()->addWidget(m_dismiss, 0, Qt::AlignTop);
    connect(m_dismiss, &QToolButton::clicked, &presenter, &AIProvidersPresenter::dismissIntegrityMessage);

    auto* fallbackText = new QLabel(QStringLiteral(
        "No secret service is running, so API keys are kept in an owner-only file in Ferrowisps' data folder "
        "instead of your keyring. Start your desktop's keyring to keep them there."));
    fallbackText->setWordWrap(true);
    fallbackText->setTextFormat(Qt::PlainText);
    static_cast<WarningBanner*>(m_fallback)->lines()->addWidget(fallbackText);

    m_hero->setHeader(QStringLiteral("Default Provider"));
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(10);
    m_gridLayout->setVerticalSpacing(10);
    m_gridLayout->setColumnStretch(0, 1);
    m_gridLayout->setColumnStretch(1, 1);
    m_gridLayout->setColumnMinimumWidth(0, 10);
    m_gridLayout->setColumnMinimumWidth(1, 10);

    m_page->add(m_integrity);
    m_page->add(m_fallback);
    m_page->add(m_hero);
    m_page->add(m_grid);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);

    connect(static_cast<QAbstractButton*>(m_addTile), &QAbstractButton::clicked, this, [this] { openAddSheet(); });
    connect(&presenter, &AIProvidersPresenter::integrityChanged, this, &AIProvidersPane::refreshBanners);
    connect(&presenter, &AIProvidersPresenter::headerChanged, this, &AIProvidersPane::refreshHeader);
    connect(&presenter, &AIProvidersPresenter::providersChanged, this, &AIProvidersPane::rebuildTiles);
    refreshBanners();
    refreshHeader();
    rebuildTiles();
}

QList<ProviderTile*> AIProvidersPane::tiles() const
{
    QList<ProviderTile*> list;
    for (int i = 0; i < m_gridLayout->count(); ++i)
        if (auto* tile = qobject_cast<ProviderTile*>(m_gridLayout->itemAt(i)->widget()))
            list.append(tile);
    return list;
}

void AIProvidersPane::refreshBanners()
{
    const std::optional<QString> integrity = m_presenter.integrityMessage();
    m_integrityText->setText(integrity.value_or(QString()));
    m_integrity->setVisible(integrity.has_value());
    m_fallback->setVisible(m_presenter.keysInFallbackFile());
}

void AIProvidersPane::refreshHeader()
{
    const AIProvidersPresenter::Header look = m_presenter.currentHeader();
    m_hero->setTitle(look.title);
    m_hero->setSubtitle(look.subtitle);
    m_hero->setAccent(look.active ? SettingsAccent::aiProviders() : SettingsAccent::inactive());
}

void AIProvidersPane::rebuildTiles()
{
    for (ProviderTile* tile : tiles()) {
        m_gridLayout->removeWidget(tile);
        tile->deleteLater();
        tile->hide();
    }
    m_gridLayout->removeWidget(m_addTile);
    int cell = 0;
    for (const AIProviderConfig& provider : m_presenter.providers()) {
        auto* tile = new ProviderTile(provider);
        const QUuid id = provider.id;
        connect(tile, &ProviderTile::editRequested, this, [this, provider] { openEditSheet(provider); });
        connect(tile, &ProviderTile::setDefaultRequested, this, [this, id] { m_presenter.setDefault(id); });
        // Queued: the tile whose menu asked goes with the rebuild.
        connect(tile, &ProviderTile::removeRequested, this, [this, id] { m_presenter.remove(id); },
                Qt::QueuedConnection);
        m_gridLayout->addWidget(tile, cell / 2, cell % 2);
        ++cell;
    }
    m_gridLayout->addWidget(m_addTile, cell / 2, cell % 2);
}

void AIProvidersPane::present(const std::optional<AIProviderConfig>& existing)
{
    if (m_sheet)
        m_sheet->deleteLater();
    // The sheet's state lives as long as the sheet.
    ProviderSheetPresenter* form = m_presenter.makeSheet(existing);
    auto* sheet = new ProviderSheet(*form, this);
    form->setParent(sheet);
    m_sheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void AIProvidersPane::openAddSheet()
{
    present(std::nullopt);
}

void AIProvidersPane::openEditSheet(const AIProviderConfig& provider)
{
    present(provider);
}
