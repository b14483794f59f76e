#pragma once

#include "ai/aiproviderconfig.h"

#include <QPointer>
#include <QWidget>

class QGridLayout;
class QLabel;
class QMenu;
class QToolButton;
#include "ui/settings/providersheet.h"
class AIProvidersPresenter;
class SettingsHero;
class SettingsPage;

// One configured provider in the grid: its type's symbol and colour, name,
// type, default model, the "Default" badge, and a menu to edit it, make it the
// default or remove it.
class ProviderTile : public QWidget {
    Q_OBJECT
public:
    explicit ProviderTile(const AIProviderConfig& provider, QWidget* parent = nullptr);
    const AIProviderConfig& provider() const { return m_provider; }
    QToolButton* menuButton() const { return m_menuButton; }
    QMenu* menu() const { return m_menu; }
    QLabel* badge() const { return m_badge; }
    QLabel* modelLabel() const { return m_model; }

signals:
    void editRequested();
    void setDefaultRequested();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AIProviderConfig m_provider;
    QToolButton* m_menuButton;
    QMenu* m_menu;
    QLabel* m_badge = nullptr;
    QLabel* m_model = nullptr;
};

// The AI Providers section: the default provider in the header, every
// provider as a tile in two columns and a dashed tile that adds one. It shows
// what its presenter announces (a change made anywhere redraws the tiles) and
// forwards the tiles' menus to it.
class AIProvidersPane : public QWidget {
    Q_OBJECT
public:
    explicit AIProvidersPane(AIProvidersPresenter& presenter, QWidget* parent = nullptr);

    SettingsHero* hero() const { return m_hero; }
    QList<ProviderTile*> tiles() const;
    QWidget* addTile() const { return m_addTile; }
    QWidget* integrityBanner() const { return m_integrity; }
    QLabel* integrityText() const { return m_integrityText; }
    QToolButton* integrityDismiss() const { return m_dismiss; }
    QWidget* fallbackBanner() const { return m_fallback; }
    // The sheet open now, if any.
    ProviderSheet* sheet() const { return m_sheet; }

    void openAddSheet();
    void openEditSheet(const AIProviderConfig& provider);

private:
    void refreshBanners();
    void refreshHeader();
    void rebuildTiles();
    void present(const std::optional<AIProviderConfig>& existing);

    AIProvidersPresenter& m_presenter;
    SettingsPage* m_page;
    QWidget* m_integrity;
    QLabel* m_integrityText;
    QToolButton* m_dismiss;
    QWidget* m_fallback;
    SettingsHero* m_hero;
    QWidget* m_grid;
    QGridLayout* m_gridLayout;
    QWidget* m_addTile;
    QPointer<ProviderSheet> m_sheet;
};
