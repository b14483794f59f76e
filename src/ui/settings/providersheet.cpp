#include "ui/settings/providersheet.h"

#include "ai/aiproviderconfig.h"
#include "ui/common/iconmap.h"
#include "ui/settings/providersheetpresenter.h"
#include "ui/settings/settingswidgets.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QWidget* divider()
{
    return new HairlineDivider;
}

}  // namespace

ProviderSheet::ProviderSheet(ProviderSheetPresenter& presenter, QWidget* parent)
    : QDialog(parent), m_presenter(presenter), m_typePicker(new QComboBox),
      m_name(new QLineEdit), m_baseURL(new QLineEdit), m_key(new QLineEdit), m_keyPage(new QLabel),
      m_modelPicker(new QComboBox), m_refresh(new QToolButton), m_status(captionLabel(QString())),
      m_error(new QLabel), m_urlNote(captionLabel(QString())), m_httpWarning(new QLabel), m_saveError(new QLabel),
      m_save(new QPushButton)
{
    setModal(true);
    setFixedSize(560, 560);
    const bool isEditing = presenter.isEditing();
    setWindowTitle(isEditing ? QStringLiteral("Edit AI Provider") : QStringLiteral("Add AI Provider"));
    m_name->setText(presenter.name());
    m_baseURL->setText(presenter.baseURL());

    // Header
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 14, 20, 14);
    auto* symbol = new QLabel;
    symbol->setPixmap(symbolPixmap(isEditing ? QStringLiteral("square.and.pencil") : QStringLiteral("plus.circle"),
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
    m_typePicker->setCurrentIndex(int(allAIProviderTypes().indexOf(presenter.type())));
    m_typePicker->setEnabled(!isEditing);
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
    connect(m_keyPage, &QLabel::linkActivated, &presenter,
            [&presenter](const QString& link) { presenter.openLink(QUrl(link)); });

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
    m_save->setText(isEditing ? QStringLiteral("Save") : QStringLiteral("Add Provider"));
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
    connect(m_typePicker, &QComboBox::activated, &presenter,
            [this](int index) { m_presenter.setType(AIProviderType(m_typePicker->itemData(index).toInt())); });
    connect(m_name, &QLineEdit::textChanged, &presenter, &ProviderSheetPresenter::setName);
    connect(m_baseURL, &QLineEdit::textChanged, &presenter, &ProviderSheetPresenter::setBaseURL);
    connect(m_key, &QLineEdit::textChanged, &presenter, &ProviderSheetPresenter::setKey);
    connect(m_modelPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_updatingPicker || index < 0)
            return;
        m_presenter.chooseModel(m_modelPicker->itemData(index).toString());
    });
    connect(m_refresh, &QToolButton::clicked, &presenter, [&presenter] { presenter.loadModels(false); });
    connect(this, &QDialog::finished, &presenter, &ProviderSheetPresenter::cancel);

    // What the presenter changes itself (a new type's address and name) and
    // everything else it announces.
    connect(&presenter, &ProviderSheetPresenter::typeChanged, this, [this](AIProviderType type) {
        m_typePicker->setCurrentIndex(int(allAIProviderTypes().indexOf(type)));
    });
    connect(&presenter, &ProviderSheetPresenter::nameChanged, this, [this](const QString& name) {
        if (m_name->text() != name)
            m_name->setText(name);
    });
    connect(&presenter, &ProviderSheetPresenter::baseURLChanged, this, [this](const QString& url) {
        if (m_baseURL->text() != url)
            m_baseURL->setText(url);
    });
    connect(&presenter, &ProviderSheetPresenter::stateChanged, this, &ProviderSheet::refreshLook);
    connect(&presenter, &ProviderSheetPresenter::saved, this, &QDialog::accept);
    connect(&presenter, &ProviderSheetPresenter::saveFailed, this, [this](const QString& message) {
        m_saveError->setText(message);
        m_saveError->show();
    });
    refreshLook();
}

bool ProviderSheet::save()
{
    return m_presenter.save();
}

void ProviderSheet::refreshLook()
{
    const ProviderSheetPresenter& form = m_presenter;
    const AIProviderType type = form.type();
    const bool isEditing = form.isEditing();
    m_authentication->setVisible(type != AIProviderType::ollama);
    m_baseURLRow->setVisible(!ProviderSheetPresenter::usesFixedHost(type));
    m_name->setPlaceholderText(aiProviderTypeDisplayName(type));
    if (isEditing)
        m_key->setPlaceholderText(QStringLiteral("Leave blank to keep existing"));
    else
        m_key->setPlaceholderText(type == AIProviderType::lmStudio ? QStringLiteral("Optional")
                                                                   : QStringLiteral("Required"));
    const QString page = ProviderSheetPresenter::keyPage(type);
    m_keyPageRow->setVisible(!page.isEmpty());
    if (!page.isEmpty())
        m_keyPage->setText(QStringLiteral("<a href=\"%1\">Get one at %2</a>")
                               .arg(page.toHtmlEscaped(), QUrl(page).host().toHtmlEscaped()));

    const QStringList models = form.availableModels();
    m_updatingPicker = true;
    m_modelPicker->clear();
    if (models.isEmpty()) {
        m_modelPicker->addItem(QStringLiteral("—"), QString());
    } else {
        m_modelPicker->addItem(QStringLiteral("Select…"), QString());
        for (const QString& model : models)
            m_modelPicker->addItem(model, model);
    }
    m_modelPicker->setCurrentIndex(models.isEmpty() ? 0 : m_modelPicker->findData(form.defaultModel()));
    m_modelPicker->setEnabled(!models.isEmpty());
    m_updatingPicker = false;
    m_refresh->setEnabled(isEditing || form.canFetchModels());

    QString status;
    if (form.isFetchingModels())
        status = QStringLiteral("Fetching available models…");
    else if (!isEditing && type != AIProviderType::ollama && type != AIProviderType::lmStudio && form.key().isEmpty())
        status = QStringLiteral("Enter an API key above to load models.");
    else if (models.isEmpty() && !form.fetchError())
        status = QStringLiteral("No models loaded yet — click refresh to fetch.");
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
    m_error->setText(form.fetchError() ? QStringLiteral("⚠ ") + *form.fetchError() : QString());
    m_error->setVisible(form.fetchError().has_value());

    const QString urlProblem = form.baseURLProblem();
    m_urlNote->setText(urlProblem);
    m_urlNote->setVisible(!urlProblem.isEmpty());
    const QString warning = form.plainHTTPWarning();
    m_httpWarning->setText(warning);
    m_httpWarning->setVisible(!warning.isEmpty());
    m_save->setEnabled(!form.isSaveDisabled());
}
