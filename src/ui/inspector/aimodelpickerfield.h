#pragma once

#include "platform/optionalservice.h"

#include "ui/inspector/fieldslots.h"

#include <QWidget>

#include <optional>

class AIProviderManager;
class PickerLists;
class QToolButton;
class QProgressBar;
class TextMenu;

// The model field of an AI node: "Default" and the model ids of the node's
// effective provider (its chosen one, else the default provider). The list
// comes from the inspector's picker lists (it asks the provider over the
// network) and its answer comes back queued; an answer for a provider that is no longer the
// effective one (the user chose another meanwhile) is dropped.
class AIModelPickerField final : public QWidget {
    Q_OBJECT
public:
    AIModelPickerField(FieldContext context, OptionalService<AIProviderManager> manager, const PickerLists& lists,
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
    // An answer came back for a load that a later one replaced.
    void staleAnswerDropped();

private:
    void showModels();

    FieldContext m_context;
    OptionalService<AIProviderManager> m_manager;  // none: no provider, no models
    const PickerLists& m_lists;
    QStringList m_models;
    bool m_loading = false;
    quint64 m_generation = 0;
    std::optional<std::optional<QUuid>> m_loadedFor;
    TextMenu* m_menu = nullptr;
    QProgressBar* m_spinner = nullptr;
    QToolButton* m_refresh = nullptr;
};
