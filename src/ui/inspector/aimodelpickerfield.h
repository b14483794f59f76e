#pragma once

#include "ui/inspector/fieldslots.h"

#include <QWidget>

#include <optional>

class AIProviderManager;
class BackgroundQueue;
class QToolButton;
class QProgressBar;
class TextMenu;

// The model field of an AI node: "Default" and the model ids of the node's
// effective provider (its chosen one, else the default provider). Listing
// models asks the provider over the network, so it runs on the read pool and
// its answer comes back queued; an answer for a provider that is no longer the
// effective one (the user chose another meanwhile) is dropped.
class AIModelPickerField final : public QWidget {
    Q_OBJECT
public:
    AIModelPickerField(FieldContext context, AIProviderManager* manager, BackgroundQueue& reads,
                       QWidget* parent = nullptr);

    QString providerKey() const;
    std::optional<QUuid> selectedProviderID() const;
    std::optional<QUuid> effectiveProviderID() const;
    QString modelValue() const;
    const QStringList& availableModels() const { return m_models; }
    bool isLoading() const { return m_loading; }
    TextMenu* menu() const { return m_menu; }

    // Loads the list when the effective provider differs from the one loaded.
    void refresh();
    void loadModels();
    void refreshModels();

signals:
    void modelsLoaded();
    // An answer came back for a load that a later one replaced.
    void staleAnswerDropped();

private:
    void showModels();

    FieldContext m_context;
    AIProviderManager* m_manager;
    BackgroundQueue& m_reads;
    QStringList m_models;
    bool m_loading = false;
    quint64 m_generation = 0;
    std::optional<std::optional<QUuid>> m_loadedFor;
    TextMenu* m_menu = nullptr;
    QProgressBar* m_spinner = nullptr;
    QToolButton* m_refresh = nullptr;
};
