#include "ui/settings/aiproviderspresenter.h"

#include "ai/aiprovidermanager.h"
#include "platform/timeoutscheduling.h"
#include "ui/settings/providersheetpresenter.h"

AIProvidersPresenter::Header AIProvidersPresenter::header(const std::optional<AIProviderConfig>& chosen)
{
    if (!chosen)
        return {QStringLiteral("No provider configured"), QString(),
                QStringLiteral("Add one to use AI nodes in your workflows."), false};
    return {chosen->name, QString(), aiProviderTypeDisplayName(chosen->type) + QStringLiteral(" · ") + chosen->baseURL,
            true};
}

AIProvidersPresenter::AIProvidersPresenter(const SettingsServices& services, QObject* parent)
    : QObject(parent), m_services(services)
{
    connect(m_services.providers, &AIProviderManager::changed, this, [this] {
        askAgainWhileUnreadable();
        emit integrityChanged();
        emit headerChanged();
        emit providersChanged();
    });
    askAgainWhileUnreadable();
}

AIProvidersPresenter::~AIProvidersPresenter()
{
    m_services.scheduler->cancel(m_rereadID);
}

void AIProvidersPresenter::askAgainWhileUnreadable()
{
    if (m_services.providers->unreadMessage() != AIProviderManager::unavailableMessage) {
        m_services.scheduler->cancel(m_rereadID);
        return;
    }
    m_services.scheduler->schedule(m_rereadID, rereadSeconds, [this] {
        m_services.providers->startReading();
        // A read under way announces its end; one that could not start is
        // asked for again.
        askAgainWhileUnreadable();
    });
}

QList<AIProviderConfig> AIProvidersPresenter::providers() const
{
    return m_services.providers->providers();
}

AIProvidersPresenter::Header AIProvidersPresenter::currentHeader() const
{
    // An unread list is no empty one: "No provider configured" would be untrue.
    if (const std::optional<QString> unread = m_services.providers->unreadMessage())
        return *unread == AIProviderManager::unavailableMessage ? unreadableHeader : readingHeader;
    return header(m_services.providers->defaultProvider());
}

std::optional<QString> AIProvidersPresenter::integrityMessage() const
{
    return m_services.providers->integrityFailureMessage();
}

bool AIProvidersPresenter::keysInFallbackFile() const
{
    return m_services.keysInFallbackFile();
}

void AIProvidersPresenter::setDefault(const QUuid& id)
{
    m_services.providers->setDefaultProvider(id);
}

void AIProvidersPresenter::remove(const QUuid& id)
{
    m_services.providers->removeProvider(id);
}

void AIProvidersPresenter::dismissIntegrityMessage()
{
    m_services.providers->clearIntegrityFailureMessage();
}

ProviderSheetPresenter* AIProvidersPresenter::makeSheet(std::optional<AIProviderConfig> existing) const
{
    return new ProviderSheetPresenter(m_services, std::move(existing));
}
