#include "ui/inspector/apppickerfield.h"

#include "ui/inspector/pickerlists.h"
#include "triggers/appeventtrigger.h"
#include "ui/inspector-kit/fieldstyle.h"
#include "ui/inspector-kit/inspectorstyle.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// The [Desktop Entry] keys the picker needs beyond the trigger's parse.
QHash<QString, QString> entryKeys(const QByteArray& text)
{
    QHash<QString, QString> values;
    bool inEntry = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inEntry && equals > 0)
            values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return values;
}

}  // namespace

QStringList defaultApplicationFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

QList<InstalledApp> scanInstalledApps(const QStringList& folders, const QString& localeName)
{
    QList<InstalledApp> apps;
    QSet<QString> seenIDs;
    for (const QString& folder : folders) {
        const QDir root(folder);
        if (!root.exists())
            continue;
        QStringList files;
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString& path : std::as_const(files)) {
            QString id = root.relativeFilePath(path);
            id.chop(int(qstrlen(".desktop")));
            id.replace(u'/', u'-');
            if (seenIDs.contains(id))
                continue;  // a folder of higher precedence has this id
            seenIDs.insert(id);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = file.read(256 * 1024);
            const std::optional<DesktopEntry> entry = parseDesktopEntry(text, id, localeName);
            if (!entry)
                continue;
            const QHash<QString, QString> keys = entryKeys(text);
            if (keys.value(QStringLiteral("NoDisplay")) == u"true")
                continue;
            apps.append({path, id, entry->name, keys.value(QStringLiteral("Icon"))});
        }
    }
    QCollator collator{QLocale(localeName)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(apps.begin(), apps.end(),
                     [&](const InstalledApp& a, const InstalledApp& b) { return collator.compare(a.name, b.name) < 0; });
    return apps;
}

AppPickerField::AppPickerField(const QString& placeholder, const PickerLists& lists, QWidget* parent)
    : QWidget(parent), m_placeholder(placeholder), m_lists(lists)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("appField"));
    m_button->setCursor(Qt::PointingHandCursor);
    applyFieldLook(m_button, "QPushButton", FieldLook{InspectorStyle::fieldRadius, 0, 0, {}});
    auto* inner = new QHBoxLayout(m_button);
    inner->setContentsMargins(10, 7, 10, 7);
    inner->setSpacing(6);
    m_icon = new QLabel(m_button);
    m_icon->setFixedSize(16, 16);
    m_label = new ToneLabel(QString(), InspectorStyle::Tone::Primary, InspectorStyle::font(13), m_button);
    inner->addWidget(m_icon);
    inner->addWidget(m_label, 1);
    inner->addWidget(new SymbolView(QStringLiteral("chevron.up.chevron.down"), 10, InspectorStyle::Tone::Secondary, m_button));
    for (QWidget* child : m_button->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_button->setMinimumHeight(m_label->sizeHint().height() + 16);
    connect(m_button, &QPushButton::clicked, this, &AppPickerField::openMenu);
    layout->addWidget(m_button);
    refreshLabel();
}

AppPickerField::~AppPickerField() = default;

void AppPickerField::setSelectedApp(const QString& name)
{
    if (name == m_selected)
        return;
    m_selected = name;
    refreshLabel();
}

void AppPickerField::setSearchText(const QString& text)
{
    m_search = text;
    if (m_searchField && m_searchField->text() != text)
        m_searchField->setText(text);
    refreshList();
}

QList<InstalledApp> AppPickerField::filteredApps() const
{
    if (m_search.isEmpty())
        return m_apps;
    const QString needle = m_search.toLower();
    QList<InstalledApp> kept;
    for (const InstalledApp& app : m_apps) {
        if (app.name.toLower().contains(needle))
            kept.append(app);
    }
    return kept;
}

void AppPickerField::loadApps()
{
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_lists.installedApps(this, [this, generation](QList<InstalledApp> apps) {
        if (generation != m_generation)
            return;
        m_loading = false;
        m_apps = std::move(apps);
        // Theme icons are looked up here, on the main thread, once each.
        for (const InstalledApp& app : std::as_const(m_apps)) {
            if (!m_icons.contains(app.id))
                m_icons.insert(app.id, app.iconName.startsWith(u'/') ? QIcon(app.iconName) : QIcon::fromTheme(app.iconName));
        }
        refreshLabel();
        refreshList();
        emit loaded();
    });
}

void AppPickerField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadApps();
}

QString AppPickerField::shownText() const
{
    return m_selected.isEmpty() ? m_placeholder : m_selected;
}

bool AppPickerField::showsIcon() const
{
    return !m_icon->isHidden();
}

void AppPickerField::refreshLabel()
{
    m_label->setText(shownText());
    m_label->setTone(m_selected.isEmpty() ? InspectorStyle::Tone::Tertiary : InspectorStyle::Tone::Primary);
    QIcon icon;
    for (const InstalledApp& app : std::as_const(m_apps)) {
        if (app.name == m_selected) {
            icon = m_icons.value(app.id);
            break;
        }
    }
    const bool hasIcon = !m_selected.isEmpty() && !icon.isNull();
    m_icon->setPixmap(hasIcon ? icon.pixmap(16, 16) : QPixmap());
    m_icon->setVisible(hasIcon);
}

void AppPickerField::openMenu()
{
    if (!m_menu) {
        m_menu = new QFrame(this, Qt::Popup);
        m_menu->setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(m_menu);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(4);
        m_searchField = new QLineEdit(m_menu);
        m_searchField->setPlaceholderText(tr("Search apps..."));
        m_searchField->setClearButtonEnabled(true);
        connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& text) { setSearchText(text); });
        column->addWidget(m_searchField);
        m_list = new QListWidget(m_menu);
        m_list->setIconSize(QSize(16, 16));
        m_list->setUniformItemSizes(true);
        connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
            const QList<InstalledApp> apps = filteredApps();
            const int row = m_list->row(item);
            if (row >= 0 && row < apps.size())
                choose(apps.at(row));
        });
        connect(m_list, &QListWidget::itemClicked, m_list, &QListWidget::itemActivated);
        column->addWidget(m_list);
        m_none = new QLabel(tr("No apps found"), m_menu);
        m_none->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(m_none);
        m_menu->resize(std::max(width(), 260), 320);
    }
    refreshList();
    m_menu->move(mapToGlobal(QPoint(0, height())));
    m_menu->show();
    m_searchField->setFocus();
}

void AppPickerField::refreshList()
{
    if (!m_list)
        return;
    const QList<InstalledApp> apps = filteredApps();
    m_list->clear();
    for (const InstalledApp& app : apps)
        m_list->addItem(new QListWidgetItem(m_icons.value(app.id), app.name));
    m_list->setVisible(!apps.isEmpty());
    m_none->setVisible(apps.isEmpty());
}

void AppPickerField::choose(const InstalledApp& app)
{
    setSelectedApp(app.name);
    setSearchText(QString());
    if (m_menu)
        m_menu->hide();
    emit appChosen(app.name);
}
