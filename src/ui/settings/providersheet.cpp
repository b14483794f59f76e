#include "ui/settings/providersheet.h"

#include "ai/aiprovidermanager.h"
#include "ai/aiservice.h"
#include "platform/backgroundqueue.h"
#include "platform/timeoutscheduling.h"
#include "store/credentialstore.h"
#include "ui/common/iconmap.h"
#include "ui/settings/settingswidgets.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString originOf(const QString& url)
{
    const QUrl parsed(url);
    return parsed.scheme() + QStringLiteral("://") + parsed.authority();
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QWidget* divider()
{
    return new HairlineDivider;
}

}  // namespace

QString ProviderSheet::defaultBaseURL(AIProviderType type, const AIProviderHosts& hosts)
{
    switch (type) {
    case AIProviderType::ollama: return hosts.ollamaBaseURL;
    case AIProviderType::lmStudio: return hosts.lmStudioBaseURL;
    case AIProviderType::openAI: return hosts.openAIBaseURL;
    case AIProviderType::anthropic: return originOf(hosts.anthropicMessagesURL);
    case AIProviderType::googleAI: return hosts.googleAIBaseURL;
    case AIProviderType::openRouter: return hosts.openRouterBaseURL;
    case AIProviderType::openAICompatible: return hosts.openAIBaseURL;
    }
    return QString();
}

QString ProviderSheet::keyPage(AIProviderType type)
{
    switch (type) {
    case AIProviderType::openAI: return QStringLiteral("https://platform.openai.com/api-keys");
    case AIProviderType::anthropic: return QStringLiteral("https://console.anthropic.com/settings/keys");
    case AIProviderType::googleAI: return QStringLiteral("https://aistudio.google.com/apikey");
    case AIProviderType::openRouter: return QStringLiteral("https://openrouter.ai/keys");
    default: return QString();
    }
}

QString ProviderSheet::keyReference(const QUuid& id)
{
    return QStringLiteral("api_key_") + id.toString(QUuid::WithoutBraces).toUpper();
}

bool ProviderSheet::usesFixedHost(AIProviderType type)
{
    return type == AIProviderType::openAI || type == AIProviderType::anthropic || type == AIProviderType::googleAI
           || type == AIProviderType::openRouter;
}

ProviderSheet::ProviderSheet(const SettingsServices& services, std::optional<AIProviderConfig> existing, QWidget* parent)
    : QDialog(parent), m_services(services), m_existing(std::move(existing)), m_typePicker(new QComboBox),
      m_name(new QLineEdit), m_baseURL(new QLineEdit), m_key(new QLineEdit), m_keyPage(new QLabel),
      m_modelPicker(new QComboBox), m_refresh(new QToolButton), m_status(captionLabel(QString())),
      m_error(new QLabel), m_urlNote(captionLabel(QString())), m_httpWarning(new QLabel), m_saveError(new QLabel),
      m_save(new QPushButton)
{
    setModal(true);
    setFixedSize(560, 560);
    setWindowTitle(isEditing() ? QStringLiteral("Edit AI Provider") : QStringLiteral("Add AI Provider"));

    if (m_existing) {
        m_type = m_existing->type;
        m_name->setText(m_existing->name);
        m_baseURL->setText(m_existing->baseURL);
        m_defaultModel = m_existing->defaultModel;
    } else {
        m_baseURL->setText(defaultBaseURL(m_type, m_services.formClients.hosts));
    }

    // Header
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 14, 20, 14);
    auto* symbol = new QLabel;
    symbol->setPixmap(symbolPixmap(isEditing() ? QStringLiteral("square.and.pencil") : QStringLiteral("plus.circle"),
                                   palette().color(QPalette::Highlight), 18, devicePixelRatioF()));
    auto* title = new QLabel(windowTitle());
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    headerRow->addWidget(symbol);
    headerRow->addWidget(title);
    headerRow->addStretch(1);

    // Provider
    for (AIProviderType type : allAIProviderTypes())
        m_typePicker->addItem(aiProviderTypeDisplayName(type), int(type));
    m_typePicker->setCurrentIndex(int(allAIProviderTypes().indexOf(m_type)));
    m_typePicker->setEnabled(!isEditing());
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    m_baseURL->setFont(mono);
    for (QLineEdit* field : {m_name, m_baseURL, m_key})
        field->setMinimumWidth(300);
    auto* provider = new SettingsGroup(QStringLiteral("Provider"));
    provider->addRow(QStringLiteral("Type"), m_typePicker);
    provider->addRow(QStringLiteral("Name"), m_name);
    m_baseURLRow = provider->addRow(QStringLiteral("Base URL"), m_baseURL);
    provider->addWidget(m_urlNote);
    m_httpWarning->setWordWrap(true);
    m_httpWarning->setTextFormat(Qt::PlainText);
    setTextColor(m_httpWarning, QColor(230, 126, 0));
    provider->addWidget(m_httpWarning);

    // Authentication
    m_key->setEchoMode(QLineEdit::Password);
    auto* authentication = new SettingsGroup(QStringLiteral("Authentication"));
    authentication->addRow(QStringLiteral("API Key"), m_key);
    auto* keyPageRow = new QWidget;
    auto* keyPageLine = new QHBoxLayout(keyPageRow);
    keyPageLine->setContentsMargins(0, 0, 0, 0);
    keyPageLine->setSpacing(4);
    keyPageLine->addWidget(captionLabel(QStringLiteral("Don't have a key?"), false));
    QFont caption = m_keyPage->font();
    caption.setPixelSize(11);
    m_keyPage->setFont(caption);
    m_keyPage->setTextFormat(Qt::RichText);
    keyPageLine->addWidget(m_keyPage);
    keyPageLine->addStretch(1);
    m_keyPageRow = authentication->addWidget(keyPageRow);
    m_authentication = authentication;
    connect(m_keyPage, &QLabel::linkActivated, this, [this](const QString& link) {
        if (m_services.openURL)
            m_services.openURL(QUrl(link));
    });

    // Model
    m_refresh->setIcon(symbolIcon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::WindowText)));
    m_refresh->setAutoRaise(true);
    m_refresh->setToolTip(QStringLiteral("Refresh model list"));
    m_modelPicker->setMinimumWidth(260);
    auto* pickerRow = new QWidget;
    auto* pickerLine = new QHBoxLayout(pickerRow);
    pickerLine->setContentsMargins(0, 0, 0, 0);
    pickerLine->setSpacing(6);
    pickerLine->addWidget(m_modelPicker);
    pickerLine->addWidget(m_refresh);
    auto* model = new SettingsGroup(QStringLiteral("Model"));
    model->addRow(QStringLiteral("Default Model"), pickerRow);
    model->addWidget(m_status);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    setTextColor(m_error, QColor(230, 126, 0));
    model->addWidget(m_error);

    auto* form = new QWidget;
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(20, 16, 20, 16);
    formColumn->setSpacing(16);
    formColumn->addWidget(provider);
    formColumn->addWidget(authentication);
    formColumn->addWidget(model);
    formColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(form);

    // Footer
    m_saveError->setTextFormat(Qt::PlainText);
    m_saveError->setWordWrap(true);
    setTextColor(m_saveError, QColor(220, 53, 69));
    m_saveError->hide();
    auto* footer = new QWidget;
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 14, 20, 14);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    footerRow->addWidget(cancel);
    footerRow->addWidget(m_saveError, 1);
    footerRow->addStretch(0);
    m_save->setText(isEditing() ? QStringLiteral("Save") : QStringLiteral("Add Provider"));
    m_save->setDefault(true);
    footerRow->addWidget(m_save);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(divider());
    layout->addWidget(scroll, 1);
    layout->addWidget(divider());
    layout->addWidget(footer);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_typePicker, &QComboBox::activated, this,
            [this](int index) { setType(AIProviderType(m_typePicker->itemData(index).toInt())); });
    connect(m_name, &QLineEdit::textChanged, this, [this] { refreshLook(); });
    connect(m_baseURL, &QLineEdit::textChanged, this, [this] { refreshLook(); });
    connect(m_key, &QLineEdit::textChanged, this, [this] {
        refreshLook();
        loadModels(true);
    });
    connect(m_modelPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_updatingPicker || index < 0)
            return;
        m_defaultModel = m_modelPicker->itemData(index).toString();
        refreshLook();
    });
    connect(m_refresh, &QToolButton::clicked, this, [this] { loadModels(false); });
    connect(this, &QDialog::finished, this, [this] { cancelFetch(); });

    refreshLook();
    loadModels(false);
}

ProviderSheet::~ProviderSheet()
{
    m_services.scheduler->cancel(m_debounceID);
    if (m_stop)
        m_stop->request_stop();
}

bool ProviderSheet::canFetchModels() const
{
    return m_type == AIProviderType::ollama || m_type == AIProviderType::lmStudio || !m_key->text().isEmpty();
}

QString ProviderSheet::baseURLProblem() const
{
    if (usesFixedHost(m_type))
        return QString();
    const QUrl url(m_baseURL->text().trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty())
        return QString();
    return QStringLiteral("The Base URL must be an http:// or https:// address with a host name.");
}

QString ProviderSheet::plainHTTPWarning() const
{
    if (m_type == AIProviderType::ollama || usesFixedHost(m_type))
        return QString();
    const QUrl url(m_baseURL->text().trimmed());
    const bool hasKey = !m_key->text().isEmpty()
                        || (m_existing && m_existing->apiKeyRef
                            && m_baseURL->text().trimmed() == m_existing->baseURL.trimmed());
    if (!hasKey || url.scheme().toLower() != u"http" || url.host().isEmpty() || isLoopbackHost(url.host()))
        return QString();
    return QStringLiteral("The API key will travel unencrypted over http to %1. Use https unless you trust every "
                          "network in between.")
        .arg(url.host());
}

bool ProviderSheet::isSaveDisabled() const
{
    return (m_name->text().isEmpty() && m_defaultModel.isEmpty()) || !baseURLProblem().isEmpty();
}

void ProviderSheet::setType(AIProviderType type)
{
    if (isEditing() || type == m_type)
        return;
    m_typePicker->setCurrentIndex(int(allAIProviderTypes().indexOf(type)));
    handleTypeChange(type);
}

void ProviderSheet::handleTypeChange(AIProviderType type)
{
    m_type = type;
    m_baseURL->setText(defaultBaseURL(type, m_services.formClients.hosts));
    if (m_name->text().isEmpty())
        m_name->setText(aiProviderTypeDisplayName(type));
    m_models.clear();
    m_defaultModel.clear();
    m_fetchError.reset();
    refreshLook();
    loadModels(false);
}

std::optional<QString> ProviderSheet::resolvedKey() const
{
    if (!m_key->text().isEmpty())
        return m_key->text();
    // The stored key goes only where it was saved for: the fixed host, or the
    // address the provider was saved with.
    if (!m_existing || !m_existing->apiKeyRef || !m_services.credentials)
        return std::nullopt;
    if (!usesFixedHost(m_type) && m_baseURL->text().trimmed() != m_existing->baseURL.trimmed())
        return std::nullopt;
    auto stored = m_services.credentials->readSecret(*m_existing->apiKeyRef);
    if (!stored)
        return std::nullopt;
    return *stored;
}

void ProviderSheet::cancelFetch()
{
    ++m_generation;
    m_services.scheduler->cancel(m_debounceID);
    if (m_stop)
        m_stop->request_stop();
}

void ProviderSheet::loadModels(bool debounced)
{
    const bool wasFetching = m_fetching;
    cancelFetch();
    const bool fetch = canFetchModels() || (m_existing && m_existing->apiKeyRef);
    if (!fetch) {
        // The cancelled request's answer will never come: say so.
        if (wasFetching) {
            m_fetching = false;
            refreshLook();
        }
        return;
    }
    const quint64 generation = m_generation;
    if (debounced)
        m_services.scheduler->schedule(m_debounceID, debounceSeconds, [this, generation] { startFetch(generation); });
    else
        startFetch(generation);
}

void ProviderSheet::startFetch(quint64 generation)
{
    if (generation != m_generation)
        return;
    m_fetching = true;
    m_fetchError.reset();
    refreshLook();

    AIProviderConfig form;
    form.type = m_type;
    form.baseURL = m_baseURL->text().trimmed();
    std::optional<QString> key = m_type == AIProviderType::ollama ? std::nullopt : resolvedKey();
    m_fetchWithoutKey = (m_type == AIProviderType::ollama || m_type == AIProviderType::lmStudio)
                        && (!key || key->isEmpty());
    m_stop = std::make_shared<std::stop_source>();
    AIServiceEnvironment environment = m_services.formClients;
    environment.credentials = nullptr;
    environment.connection.stop = m_stop->get_token();
    std::shared_ptr<AIService> client = makeAIService(form, key, environment);
    // A cancelled request's answer is stale by the time it arrives: the
    // generation tells.
    m_services.reads->run(
        this,
        [client]() -> std::optional<QStringList> {
            try {
                return client->listModels();
            } catch (...) {
                return std::nullopt;
            }
        },
        [this, generation](std::optional<QStringList> models) { finishFetch(generation, std::move(models)); });
}

void ProviderSheet::finishFetch(quint64 generation, std::optional<QStringList> models)
{
    // A newer request (or a cancel) came after this one: its answer is stale.
    if (generation != m_generation)
        return;
    m_fetching = false;
    if (models) {
        m_models = *models;
        if (m_defaultModel.isEmpty() && !m_models.isEmpty())
            m_defaultModel = m_models.first();
    } else {
        m_fetchError = m_fetchWithoutKey ? serverFailedText : fetchFailedText;
        m_models.clear();
    }
    refreshLook();
}

void ProviderSheet::refreshLook()
{
    const bool hasKeySection = m_type != AIProviderType::ollama;
    m_authentication->setVisible(hasKeySection);
    m_baseURLRow->setVisible(!usesFixedHost(m_type));
    m_name->setPlaceholderText(aiProviderTypeDisplayName(m_type));
    if (isEditing())
        m_key->setPlaceholderText(QStringLiteral("Leave blank to keep existing"));
    else
        m_key->setPlaceholderText(m_type == AIProviderType::lmStudio ? QStringLiteral("Optional")
                                                                     : QStringLiteral("Required"));
    const QString page = keyPage(m_type);
    m_keyPageRow->setVisible(!page.isEmpty());
    if (!page.isEmpty())
        m_keyPage->setText(QStringLiteral("<a href=\"%1\">Get one at %2</a>")
                               .arg(page.toHtmlEscaped(), QUrl(page).host().toHtmlEscaped()));

    m_updatingPicker = true;
    m_modelPicker->clear();
    if (m_models.isEmpty()) {
        m_modelPicker->addItem(QStringLiteral("—"), QString());
    } else {
        m_modelPicker->addItem(QStringLiteral("Select…"), QString());
        for (const QString& model : m_models)
            m_modelPicker->addItem(model, model);
    }
    m_modelPicker->setCurrentIndex(m_models.isEmpty() ? 0 : m_modelPicker->findData(m_defaultModel));
    m_modelPicker->setEnabled(!m_models.isEmpty());
    m_updatingPicker = false;
    m_refresh->setEnabled(isEditing() || canFetchModels());

    QString status;
    if (m_fetching)
        status = QStringLiteral("Fetching available models…");
    else if (!isEditing() && m_type != AIProviderType::ollama && m_type != AIProviderType::lmStudio
             && m_key->text().isEmpty())
        status = QStringLiteral("Enter an API key above to load models.");
    else if (m_models.isEmpty() && !m_fetchError)
        status = QStringLiteral("No models loaded yet — click refresh to fetch.");
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
    m_error->setText(m_fetchError ? QStringLiteral("⚠ ") + *m_fetchError : QString());
    m_error->setVisible(m_fetchError.has_value());

    const QString urlProblem = baseURLProblem();
    m_urlNote->setText(urlProblem);
    m_urlNote->setVisible(!urlProblem.isEmpty());
    const QString warning = plainHTTPWarning();
    m_httpWarning->setText(warning);
    m_httpWarning->setVisible(!warning.isEmpty());
    m_save->setEnabled(!isSaveDisabled());
}

bool ProviderSheet::save()
{
    if (isSaveDisabled())
        return false;
    AIProviderManager& manager = *m_services.providers;
    const QString name = m_name->text().isEmpty() ? aiProviderTypeDisplayName(m_type) : m_name->text();
    const QString key = m_key->text();
    const auto storeKey = [this, &key](const QString& reference) {
        auto written = m_services.credentials->writeSecret(reference, key);
        if (!written) {
            m_saveError->setText(QStringLiteral("Couldn't store the API key: ") + written.error().description);
            m_saveError->show();
        }
        return written.has_value();
    };

    if (m_existing) {
        // A provider removed while the sheet was open gets no key stored for it.
        if (!manager.provider(m_existing->id)) {
            accept();
            return true;
        }
        AIProviderConfig updated = *m_existing;
        updated.name = name;
        updated.baseURL = m_baseURL->text();
        updated.defaultModel = m_defaultModel;
        if (!key.isEmpty()) {
            const QString reference = updated.apiKeyRef.value_or(keyReference(updated.id));
            if (!storeKey(reference))
                return false;
            updated.apiKeyRef = reference;
        }
        manager.updateProvider(updated);
    } else {
        AIProviderConfig added;
        added.id = QUuid::createUuid();
        added.name = name;
        added.type = m_type;
        added.baseURL = m_baseURL->text();
        added.defaultModel = m_defaultModel;
        if (!key.isEmpty()) {
            const QString reference = keyReference(added.id);
            if (!storeKey(reference))
                return false;
            added.apiKeyRef = reference;
        }
        manager.addProvider(added);
    }
    accept();
    return true;
}
