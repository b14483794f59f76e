#pragma once

#include "ai/aiproviderconfig.h"
#include "ui/settings/settingsservices.h"

#include <QDialog>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <stop_token>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

// Adds a provider (no `existing`) or edits one. Nothing is stored before
// Save: then the typed key goes to the credential store and the record to the
// manager; Cancel drops everything. The model list is asked of a client made
// from the form's values, on a worker thread; typing a key asks 0.6 s after
// the last keystroke, and only the newest request's answer is shown.
class ProviderSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr double debounceSeconds = 0.6;
    static inline const QString fetchFailedText
        = QStringLiteral("Could not fetch models. Check your API key and try again.");
    // A local server asked without a key: the key cannot be what failed.
    static inline const QString serverFailedText
        = QStringLiteral("Could not fetch models. Check that the server is running at the Base URL and try again.");

    ProviderSheet(const SettingsServices& services, std::optional<AIProviderConfig> existing, QWidget* parent = nullptr);
    ~ProviderSheet() override;

    // The default address of a type (the fixed hosts for the hosted ones).
    static QString defaultBaseURL(AIProviderType type, const AIProviderHosts& hosts);
    // The page where a key is made, or empty.
    static QString keyPage(AIProviderType type);
    // "api_key_" and the id, upper-case, without braces.
    static QString keyReference(const QUuid& id);
    // Whether the type always talks to its fixed host (the Base URL row is
    // hidden).
    static bool usesFixedHost(AIProviderType type);

    bool isEditing() const { return m_existing.has_value(); }
    AIProviderType type() const { return m_type; }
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

    void setType(AIProviderType type);
    void loadModels(bool debounced);
    // Returns whether the sheet closed (a failed key write keeps it open).
    bool save();

    QComboBox* typePicker() const { return m_typePicker; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* baseURLField() const { return m_baseURL; }
    QWidget* baseURLRow() const { return m_baseURLRow; }
    QLineEdit* keyField() const { return m_key; }
    QWidget* authenticationSection() const { return m_authentication; }
    QLabel* keyPageLink() const { return m_keyPage; }
    QComboBox* modelPicker() const { return m_modelPicker; }
    QToolButton* refreshButton() const { return m_refresh; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* saveErrorLabel() const { return m_saveError; }
    QPushButton* saveButton() const { return m_save; }

private:
    void handleTypeChange(AIProviderType type);
    void startFetch(quint64 generation);
    void finishFetch(quint64 generation, std::optional<QStringList> models);
    std::optional<QString> resolvedKey() const;
    void refreshLook();
    void cancelFetch();

    SettingsServices m_services;
    std::optional<AIProviderConfig> m_existing;
    AIProviderType m_type = AIProviderType::ollama;
    QString m_defaultModel;
    QStringList m_models;
    bool m_fetching = false;
    std::optional<QString> m_fetchError;
    // The request in hand went to a local server without a key.
    bool m_fetchWithoutKey = false;
    quint64 m_generation = 0;
    std::shared_ptr<std::stop_source> m_stop;
    const QUuid m_debounceID = QUuid::createUuid();
    bool m_updatingPicker = false;

    QComboBox* m_typePicker;
    QLineEdit* m_name;
    QLineEdit* m_baseURL;
    QWidget* m_baseURLRow;
    QLineEdit* m_key;
    QWidget* m_authentication;
    QWidget* m_keyPageRow;
    QLabel* m_keyPage;
    QComboBox* m_modelPicker;
    QToolButton* m_refresh;
    QLabel* m_status;
    QLabel* m_error;
    QLabel* m_urlNote;
    QLabel* m_httpWarning;
    QLabel* m_saveError;
    QPushButton* m_save;
};
