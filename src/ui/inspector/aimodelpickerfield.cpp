#include "ui/inspector/aimodelpickerfield.h"

#include "ai/aiprovidermanager.h"
#include "ui/inspector/pickerlists.h"
#include "ui/common/iconmap.h"
#include "ui/inspector-kit/fieldstyle.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/inspector/menupickerfields.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QToolButton>

AIModelPickerField::AIModelPickerField(FieldContext context, OptionalService<AIProviderManager> manager, const PickerLists& lists,
                                       QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_manager(manager), m_lists(lists)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_menu = new TextMenu(this);
    row->addWidget(m_menu, 1);
    m_spinner = new QProgressBar(this);
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(16, 4);
    m_spinner->hide();
    row->addWidget(m_spinner);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("refreshModels"));
    m_refresh->setAutoRaise(true);
    applySymbolIcon(m_refresh, QStringLiteral("arrow.clockwise"), InspectorStyle::toneOf(InspectorStyle::Tone::Secondary));
    m_refresh->setToolTip(tr("Refresh model list"));
    m_refresh->setAccessibleName(tr("Refresh model list"));
    connect(m_refresh, &QToolButton::clicked, this, &AIModelPickerField::refreshModels);
    row->addWidget(m_refresh);
    connect(m_menu, &TextMenu::chosen, this, [this](const QString& model) { m_context.write(AnyCodable(model)); });
    if (m_manager)
        connect(m_manager.get(), &AIProviderManager::changed, this, &AIModelPickerField::refresh);
    showModels();
    refresh();
}

QString AIModelPickerField::providerKey() const
{
    return m_context.schema.placeholder.value_or(QStringLiteral("provider"));
}

std::optional<QUuid> AIModelPickerField::selectedProviderID() const
{
    const QString text = m_context.node->config().value(providerKey()).stringValue().value_or(QString());
    if (text.isEmpty())
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

std::optional<QUuid> AIModelPickerField::effectiveProviderID() const
{
    if (const auto selected = selectedProviderID())
        return selected;
    if (!m_manager)
        return std::nullopt;
    const auto provider = m_manager->defaultProvider();
    return provider ? std::optional<QUuid>(provider->id) : std::nullopt;
}

QString AIModelPickerField::modelValue() const
{
    return m_context.node->config().value(m_context.schema.id).stringValue().value_or(QString());
}

void AIModelPickerField::refresh()
{
    if (!m_loadedFor || *m_loadedFor != effectiveProviderID())
        loadModels();
    m_menu->setValue(modelValue());
}

void AIModelPickerField::loadModels()
{
    const std::optional<QUuid> id = effectiveProviderID();
    m_loadedFor = id;
    const quint64 generation = ++m_generation;
    if (!id || !m_manager) {
        m_loading = false;
        m_spinner->hide();
        m_models.clear();
        showModels();
        return;
    }
    m_loading = true;
    m_spinner->show();
    const QUuid provider = *id;
    m_lists.models(this, provider, [this, provider, generation](QStringList models) {
        // Dropped when a later load started or the effective provider changed.
        if (generation != m_generation || effectiveProviderID() != provider) {
            emit staleAnswerDropped();
            return;
        }
        m_models = std::move(models);
        m_loading = false;
        m_spinner->hide();
        showModels();
    });
}

void AIModelPickerField::refreshModels()
{
    if (const auto id = effectiveProviderID(); id && m_manager)
        m_manager->invalidateModelCache(*id);
    loadModels();
}

void AIModelPickerField::showModels()
{
    QList<std::pair<QString, QString>> items{{tr("Default"), QString()}};
    for (const QString& model : std::as_const(m_models))
        items.append({model, model});
    m_menu->setItems(items);
    m_menu->setValue(modelValue());
}
