#include "ui/settings/aiproviderspresenter.h"

#include "ai/aiprovidermanager.h"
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
        emit integrityChanged();
        emit headerChanged();
        emit providersChanged();
    });
}

QList<AIProviderConfig> AIProvidersPresenter::providers() const
{
    return m_services.providers->providers();
}

AIProvidersPresenter::Header AIProvidersPresenter::currentHeader() const
{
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
