#pragma once

#include "ai/aiproviderconfig.h"
#include "ui/settings/settingsservices.h"

#include <QObject>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <stop_token>

// The provider sheet's form, without widgets: adds a provider (no
// `existing`) or edits one. Nothing is stored before save(): then the typed
// key goes to the credential store and the record to the manager. The model
// list is asked of a client made from the form's values, on the read pool;
// typing a key asks 0.6 s after the last keystroke, and only the newest
// request's answer is taken.
class ProviderSheetPresenter : public QObject {
    Q_OBJECT
public:
    static constexpr double debounceSeconds = 0.6;
    static inline const QString fetchFailedText
        = QStringLiteral("Could not fetch models. Check your API key and try again.");
    // A local server asked without a key: the key cannot be what failed.
    static inline const QString serverFailedText
        = QStringLiteral("Could not fetch models. Check that the server is running at the Base URL and try again.");

    // The default address of a type (the fixed hosts for the hosted ones).
    static QString defaultBaseURL(AIProviderType type, const AIProviderHosts& hosts);
    // The page where a key is made, or empty.
    static QString keyPage(AIProviderType type);
    // "api_key_" and the id, upper-case, without braces.
    static QString keyReference(const QUuid& id);
    // Whether the type always talks to its fixed host (the Base URL row is
    // hidden).
    static bool usesFixedHost(AIProviderType type);

    // Asks for the models at once when it can.
    ProviderSheetPresenter(const SettingsServices& services, std::optional<AIProviderConfig> existing,
                           QObject* parent = nullptr);
    ~ProviderSheetPresenter() override;

    bool isEditing() const { return m_existing.has_value(); }
    AIProviderType type() const { return m_type; }
    QString name() const { return m_name; }
    QString baseURL() const { return m_baseURL; }
    QString key() const { return m_key; }
    bool canFetchModels() const;
    bool isSaveDisabled() const;
    bool isFetchingModels() const { return m_fetching; }
    std::optional<QString> fetchError() const { return m_fetchError; }
    QStringList availableModels() const { return m_models; }
    QString defaultModel() const { return m_defaultModel; }
    // Why the Base URL cannot be saved, or empty.
    QString baseURLProblem() const;
    // The warning about a key over plain http, or empty.
    QString plainHTTPWarning() const;
    // Why the last save failed, or empty.
    QString saveError() const { return m_saveError; }

    // --- the user's intents ---
    void setType(AIProviderType type);
    void setName(const QString& name);
    void setBaseURL(const QString& url);
    // A typed key asks for the models once typing pauses.
    void setKey(const QString& key);
    void chooseModel(const QString& model);
    void loadModels(bool debounced);
    // Stores the form; `saved` says when it is stored, `saveFailed` why not
    // (the sheet stays open). True when it was stored at once: a typed key
    // is written on the read pool first, and Save stays closed meanwhile.
    bool save();
    bool isSaving() const { return m_saving; }
    // The sheet closed: a request in hand is dropped.
    void cancel();
    // The "Get one at …" link.
    void openLink(const QUrl& link);

signals:
    // The type changed, and with it the address and maybe the name.
    void typeChanged(AIProviderType type);
    void nameChanged(const QString& name);
    void baseURLChanged(const QString& url);
    // The models, the request's state, the notes and whether Save is open.
    void stateChanged();
    void saveFailed(const QString& message);
    void saved();

private:
    // What a model-list request brought back: the models, whether it went
    // to a local server without a key, and the keyring's reason when the
    // stored key could not be read (then nothing was asked).
    struct FetchAnswer {
        std::optional<QStringList> models;
        bool withoutKey = false;
        std::optional<QString> keyUnreadable;
    };
    void startFetch(quint64 generation);
    void finishFetch(quint64 generation, std::optional<QStringList> models, std::optional<QString> keyUnreadable);
    // The stored key's reference when it may go with the form's request.
    std::optional<QString> storedKeyReference() const;
    // Hands the record to the manager, with the key stored under
    // `keyReference` if one was typed; a new record gets `addedID`.
    bool keep(const std::optional<QUuid>& addedID, const std::optional<QString>& keyReference);
    void failSave(const QString& message);

    SettingsServices m_services;
    std::optional<AIProviderConfig> m_existing;
    AIProviderType m_type = AIProviderType::ollama;
    QString m_name;
    QString m_baseURL;
    QString m_key;
    QString m_defaultModel;
    QStringList m_models;
    bool m_fetching = false;
    std::optional<QString> m_fetchError;
    // The request in hand went to a local server without a key.
    bool m_fetchWithoutKey = false;
    QString m_saveError;
    bool m_saving = false;
    quint64 m_generation = 0;
    std::shared_ptr<std::stop_source> m_stop;
    const QUuid m_debounceID = QUuid::createUuid();
};
