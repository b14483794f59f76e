#pragma once

#include "platform/optionalservice.h"
#include "platform/required.h"
#include "ui/common/uiclock.h"
#include "ui/menubar/menubarflowfilter.h"
#include "ui/menubar/menubarflowrow.h"

#include <QDateTime>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class CategoryFilterButton;
class CollapsibleHeader;
class DottedGridBackground;
class MenuBarElidedLabel;
class FNodeMark;
class MenuBarControlButton;
class MenuBarFlowList;
class MenuBarPopoverModel;
class MenuPill;
class NodeTypeRegistry;
class NotificationCenter;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QToolButton;
class ReduceMotionProvider;
class RunRegistry;
class StatusChip;
class ToggleSwitch;

// What the tray popover's view works with, handed in by the application's
// root (tests hand in their own) beside its model: required references, and
// no clock of its own.
struct MenuBarPopoverServices {
    Required<RunRegistry> runs;
    Required<const NodeTypeRegistry> types;
    Required<ReduceMotionProvider> motion;
    // Where "KeepAwakeManagerDidChange" is posted.
    Required<NotificationCenter> notifications;
    // The once-a-second refresh and the logo's pulse.
    UiClock clock;
    // The present moment of the rows' "changed … ago".
    RequiredCall<QDateTime()> now;
};

// The tray popover: the logo, the counts and the category filters; the search
// field and status chips; the flows in their sections; the quick controls for
// agent access, the webhook server, keep-awake holds; and the footer with
// Open, Settings and the trigger switch. Made anew at every opening, with a
// new model (made by the root) that loads once: the model holds the flows,
// the filters and the sections and reads the quick controls' state; the view
// shows what it announces and forwards the user's intents to it.
class MenuBarPopoverView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 460;

    // The commands that need the application. Each is optional by design:
    // without it its button does nothing.
    struct Actions {
        OptionalCall<void()> openApp;
        OptionalCall<void()> openSettings;
    };

    MenuBarPopoverView(std::unique_ptr<MenuBarPopoverModel> model, MenuBarPopoverServices services, Actions actions,
                       bool dark, QWidget* parent = nullptr);
    ~MenuBarPopoverView() override;

    // Starts the model's load (done once, when the popup first shows).
    void load();
    // The most the popover may be high (the free area of its screen; 0: no
    // bound). Past it the flow list gives up height and scrolls, so the
    // controls below it stay on the screen.
    void setHeightLimit(int height);
    int heightLimit() const { return m_heightLimit; }
    MenuBarPopoverModel& model() const { return *m_model; }

    // --- flow list state ---
    void setSearchText(const QString& text);
    QString searchText() const;
    MenuBarFlowFilter::StatusFilter statusFilter() const;
    const std::set<NodeCategory>& categoryFilters() const;
    // Flips one section id in "menuBarToggledSections".
    void toggleSection(const QString& id);
    // The flows that pass the filters, in the model's order.
    QList<const Workflow*> filteredFlows() const;

    // --- pieces, for the application and tests ---
    QString summaryText() const;
    FNodeMark* logo() const { return m_logo; }
    QLineEdit* searchField() const { return m_search; }
    QToolButton* clearSearchButton() const { return m_clearSearch; }
    StatusChip* chip(MenuBarFlowFilter::StatusFilter filter) const;
    CategoryFilterButton* categoryButton(NodeCategory category) const;
    MenuBarFlowList* flowList() const { return m_list; }
    // "loading", "list" or "empty".
    QString listState() const;
    QString emptyTitle() const;
    QString emptyMessage() const;

    CollapsibleHeader* agentsHeader() const { return m_agentsHeader; }
    ToggleSwitch* agentAccessSwitch() const { return m_agentAccess; }
    ToggleSwitch* runInBackgroundSwitch() const { return m_runInBackground; }
    QWidget* runInBackgroundRow() const { return m_runInBackgroundRow; }
    QWidget* providerRows() const { return m_providerRows; }
    MenuPill* providerPill() const { return m_providerPill; }
    MenuPill* modelPill() const { return m_modelPill; }
    const QStringList& availableModels() const;

    CollapsibleHeader* webhooksHeader() const { return m_webhooksHeader; }
    ToggleSwitch* webhookSwitch() const { return m_webhookSwitch; }
    QWidget* acceptFromRow() const { return m_acceptFromRow; }
    MenuPill* acceptFromPill() const { return m_acceptFromPill; }
    QWidget* portRow() const { return m_portRow; }
    QLabel* portLabel() const { return m_portLabel; }

    QWidget* keepAwakeRow() const { return m_keepAwakeRow; }
    QLabel* keepAwakeDetail() const { return m_keepAwakeDetail; }
    ToggleSwitch* keepAwakeSwitch() const { return m_keepAwakeSwitch; }

    MenuBarControlButton* openButton() const { return m_openButton; }
    MenuBarControlButton* settingsButton() const { return m_settingsButton; }
    MenuBarControlButton* triggerSwitch() const { return m_triggerSwitch; }
    void toggleAllTriggers();

    // Fill the quick-control menus (done as each menu opens).
    void fillProviderMenu();
    void fillModelMenu();
    void fillAcceptFromMenu();

    // The keep-awake row's detail: the time left as the duration text, else
    // "N holds" for two or more holds without a deadline, else nothing.
    static QString keepAwakeDetailText(int holdCount, std::optional<double> remainingSeconds);
    // Reads every quick control again (the timer, the keep-awake change, a
    // preference change).
    void refreshQuickControls();

signals:
    // The content's height changed (the list grew, a section opened).
    void contentResized();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildListRegion();
    QWidget* buildQuickControls();
    QWidget* buildAgentsSection();
    QWidget* buildWebhooksSection();
    QWidget* buildKeepAwakeRow();
    QWidget* buildFooter();

    void rebuildList();
    void updateSummary();
    void updateChips();
    void updateCategoryButtons();
    void updateListRegion();
    void scheduleTick();
    void relayoutPopup();

    MenuBarPopoverServices m_services;
    Actions m_actions;
    std::unique_ptr<MenuBarPopoverModel> m_model;
    std::unique_ptr<MenuBarRowEnvironment> m_rowEnvironment;
    bool m_loadStarted = false;
    int m_heightLimit = 0;
    // The height the flow list asks for, before any limit.
    int m_listWanted = 0;
    const QUuid m_tick = QUuid::createUuid();

    DottedGridBackground* m_background = nullptr;
    FNodeMark* m_logo = nullptr;
    QLabel* m_summary = nullptr;
    QList<CategoryFilterButton*> m_categoryButtons;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clearSearch = nullptr;
    QList<StatusChip*> m_chips;
    QStackedLayout* m_listStack = nullptr;
    QWidget* m_loading = nullptr;
    MenuBarFlowList* m_list = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyMessage = nullptr;

    CollapsibleHeader* m_agentsHeader = nullptr;
    QWidget* m_agentsBlock = nullptr;
    ToggleSwitch* m_agentAccess = nullptr;
    QWidget* m_runInBackgroundRow = nullptr;
    ToggleSwitch* m_runInBackground = nullptr;
    QWidget* m_providerRows = nullptr;
    MenuPill* m_providerPill = nullptr;
    MenuPill* m_modelPill = nullptr;

    CollapsibleHeader* m_webhooksHeader = nullptr;
    QWidget* m_webhooksBlock = nullptr;
    ToggleSwitch* m_webhookSwitch = nullptr;
    QWidget* m_acceptFromRow = nullptr;
    MenuPill* m_acceptFromPill = nullptr;
    QWidget* m_portRow = nullptr;
    QLabel* m_portLabel = nullptr;

    QWidget* m_keepAwakeRow = nullptr;
    QLabel* m_keepAwakeDetail = nullptr;
    ToggleSwitch* m_keepAwakeSwitch = nullptr;

    MenuBarControlButton* m_openButton = nullptr;
    MenuBarControlButton* m_settingsButton = nullptr;
    MenuBarControlButton* m_triggerSwitch = nullptr;
};
