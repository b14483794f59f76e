#pragma once

#include "ui/settings/settingsservices.h"

#include <QWidget>

class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

// The sections of the settings window, in sidebar order.
enum class SettingsSection { General, Webhooks, AIProviders, AIAgents, Experimental };

// The settings window's content: a sidebar of sections under two group
// titles beside the selected section's pane. Each selection builds its pane
// afresh from the current settings and deletes the one before (which stops
// whatever it was polling); the selection lives as long as the view.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarMinimum = 200;
    static constexpr int sidebarIdeal = 220;
    static constexpr int sidebarMaximum = 280;

    explicit SettingsView(SettingsServices services, QWidget* parent = nullptr);

    SettingsSection selection() const { return m_selection; }
    void select(SettingsSection section);
    // The pane shown now.
    QWidget* pane() const { return m_pane; }
    QSplitter* splitter() const { return m_splitter; }
    QTreeWidget* sidebar() const { return m_sidebar; }
    QTreeWidgetItem* item(SettingsSection section) const;

signals:
    void selectionChanged(SettingsSection section);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshSidebarLook();
    QWidget* makePane(SettingsSection section);

    SettingsServices m_services;
    QSplitter* m_splitter;
    QTreeWidget* m_sidebar;
    QWidget* m_detail;
    QWidget* m_pane = nullptr;
    SettingsSection m_selection = SettingsSection::General;
};
