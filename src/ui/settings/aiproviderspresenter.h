#pragma once

#include "ai/aiproviderconfig.h"
#include "ui/settings/paneheader.h"
#include "ui/settings/settingsservices.h"

#include <QObject>

#include <optional>

class ProviderSheetPresenter;

// The AI Providers section's state, without widgets: the providers in the
// manager's order, the default one in the header, and the banners about a
// provider list that could not be read and about keys kept outside the
// keyring. It follows the manager: a change made anywhere is announced.
class AIProvidersPresenter : public QObject {
    Q_OBJECT
public:
    // No trailing word: the default provider's header has none.
    using Header = PaneHeader;
    static Header header(const std::optional<AIProviderConfig>& chosen);

    explicit AIProvidersPresenter(const SettingsServices& services, QObject* parent = nullptr);

    QList<AIProviderConfig> providers() const;
    Header currentHeader() const;
    std::optional<QString> integrityMessage() const;
    bool keysInFallbackFile() const;

    // --- the user's intents ---
    void setDefault(const QUuid& id);
    void remove(const QUuid& id);
    void dismissIntegrityMessage();
    // The state of a sheet that adds a provider (no `existing`) or edits one;
    // the caller owns it.
    ProviderSheetPresenter* makeSheet(std::optional<AIProviderConfig> existing) const;

signals:
    void providersChanged();
    void headerChanged();
    void integrityChanged();

private:
    SettingsServices m_services;
};
