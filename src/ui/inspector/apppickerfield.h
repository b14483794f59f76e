#pragma once

#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class PickerLists;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class SymbolView;
class ToneLabel;

// One installed application as the picker lists it.
struct InstalledApp {
    QString id;        // the desktop entry's file
    QString desktopID; // its desktop id ("org.gnome.Calculator")
    QString name;      // its Name, what the field stores and the app trigger compares
    QString iconName;  // its Icon, looked up in the theme on the main thread
    bool operator==(const InstalledApp&) const = default;
};

// The shown desktop entries of the applications folders, highest precedence
// first (the XDG data folders' "applications", as QStandardPaths lists
// them): an entry's id in a higher folder hides the same id below, also when
// the higher one is hidden; entries not shown (Hidden, NoDisplay, not an
// application) are left out. Sorted by name, case-insensitively, stable.
// Blocks on the file system: call it on a worker.
QList<InstalledApp> scanInstalledApps(const QStringList& folders, const QString& localeName);
QStringList defaultApplicationFolders();

// The application field: the chosen application's name (with its icon once
// the list is loaded) or the placeholder; pressed, a popup with a search
// field over the filtered list. Choosing writes the entry's name and empties
// the search. The list is asked of the inspector's picker lists each time
// the field comes on screen.
class AppPickerField final : public QWidget {
    Q_OBJECT
public:
    AppPickerField(const QString& placeholder, const PickerLists& lists, QWidget* parent = nullptr);
    ~AppPickerField() override;

    void setSelectedApp(const QString& name);
    QString selectedApp() const { return m_selected; }
    QString searchText() const { return m_search; }
    void setSearchText(const QString& text);
    const QList<InstalledApp>& installedApps() const { return m_apps; }
    QList<InstalledApp> filteredApps() const;
    bool isLoading() const { return m_loading; }
    void loadApps();
    // The popup (made when first opened).
    void openMenu();
    QFrame* menu() const { return m_menu; }
    QListWidget* menuList() const { return m_list; }
    void choose(const InstalledApp& app);
    // What the field shows: the placeholder or the name.
    QString shownText() const;
    bool showsIcon() const;

signals:
    void appChosen(const QString& name);
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshLabel();
    void refreshList();

    QString m_placeholder;
    const PickerLists& m_lists;
    QString m_selected;
    QString m_search;
    QList<InstalledApp> m_apps;
    QHash<QString, QIcon> m_icons;
    quint64 m_generation = 0;
    bool m_loading = false;
    QPushButton* m_button = nullptr;
    QLabel* m_icon = nullptr;
    ToneLabel* m_label = nullptr;
    QFrame* m_menu = nullptr;
    QLineEdit* m_searchField = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_none = nullptr;
};
