#pragma once

#include "ai/aiproviderconfig.h"
#include "ui/settings/paneheader.h"
#include "ui/settings/settingsservices.h"

#include <QObject>
#include <QUuid>

#include <optional>

class ProviderSheetPresenter;

// The AI Providers section's state, without widgets: the providers in the
// manager's order, the default one in the header, and the banners about a
// provider list that could not be read and about keys kept outside the
// keyring. It follows the manager: a change made anywhere is announced, and
// a list the keyring would not give is asked for again until it is read.
class AIProvidersPresenter : public QObject {
    Q_OBJECT
public:
    // No trailing word: the default provider's header has none.
    using Header = PaneHeader;
    static Header header(const std::optional<AIProviderConfig>& chosen);

    // While the list is unread: being read, or the keyring would not give it.
    static inline const Header readingHeader{QStringLiteral("Reading your providers…"), QString(),
                                             QStringLiteral("They are shown as soon as the keyring gives them."), false};
    static inline const Header unreadableHeader{QStringLiteral("Providers not read yet"), QString(),
                                                QStringLiteral("The keyring did not give them; asking again shortly."),
                                                false};
    // How long a list the keyring would not give stands before the pane asks
    // for it again, for as long as the keyring does not answer.
    static constexpr double rereadSeconds = 3.0;

    explicit AIProvidersPresenter(const SettingsServices& services, QObject* parent = nullptr);
    ~AIProvidersPresenter() override;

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
    // Asks for the list again after rereadSeconds while the keyring would
    // not give it; the manager announces the read's end, which asks again if
    // it failed once more.
    void askAgainWhileUnreadable();

    SettingsServices m_services;
    const QUuid m_rereadID = QUuid::createUuid();
};
