#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <array>
#include <optional>

class QWidget;

// The elements the guided tour points at, in the order of the tour's steps
// (the tour looks an anchor up by its step's position).
enum class CoachAnchorID {
    NewFlowButton,
    SidebarDirectoryChangedRow,
    SidebarNotificationRow,
    TriggerNodeOutput,
    InspectorPane,
    RunButton,
};

inline constexpr std::array<CoachAnchorID, 6> allCoachAnchorIDs = {
    CoachAnchorID::NewFlowButton,     CoachAnchorID::SidebarDirectoryChangedRow, CoachAnchorID::SidebarNotificationRow,
    CoachAnchorID::TriggerNodeOutput, CoachAnchorID::InspectorPane,              CoachAnchorID::RunButton,
};

// "newFlowButton", "sidebarDirectoryChangedRow", … and back; any other text
// gives none.
QString coachAnchorRawValue(CoachAnchorID id);
std::optional<CoachAnchorID> coachAnchorFromRawValue(const QString& raw);

// The palette entries the tour talks about: "trigger.directory_changed" and
// "action.notification"; any other node type has no anchor.
std::optional<CoachAnchorID> coachAnchorForNodeType(const QString& nodeTypeID);

// Publishing. A marked widget is the element the tour rings for that id while
// it is visible; its bounds are followed in its window's coordinates (moves
// and resizes of it or any ancestor, showing, hiding, reparenting), and the
// mark goes with the widget. Marking again replaces the id.
void setCoachAnchor(QWidget* widget, CoachAnchorID id);
// Marks a node palette card by its node type; other types stay unmarked (a
// mark left from an earlier type is removed). True when the card was marked.
bool setCoachAnchorForNodeType(QWidget* widget, const QString& nodeTypeID);
void clearCoachAnchor(QWidget* widget);
std::optional<CoachAnchorID> coachAnchorOf(const QWidget* widget);

// Marks a widget the tour's card stays clear of while it is visible: what
// the user reads or types into during the steps (the flow builder's bar,
// the run history). Followed like an anchor; it rings nothing.
void setCoachKeptClear(QWidget* widget);

// Reading. The marked widgets among root's descendants that are visible
// within root; an id marked on several of them resolves to the later one in
// tree order.
using CoachAnchorWidgets = QHash<CoachAnchorID, QPointer<QWidget>>;
CoachAnchorWidgets resolveCoachAnchors(QWidget* root);
// The bounds of the widgets kept clear that are visible within root, in
// root's coordinates.
QList<QRect> coachKeptClearRects(QWidget* root);
// A marked widget's bounds in root's coordinates (empty when it is not a
// descendant of root).
QRect coachAnchorRect(const QWidget* anchor, const QWidget* root);

// Tells whoever shows the tour over a window that its anchors changed: which
// widgets publish (marked, shown, hidden, reparented, gone) or where they are
// (moved, resized). Watches the window of the root it is given.
class CoachAnchorWatcher : public QObject {
    Q_OBJECT
public:
    explicit CoachAnchorWatcher(QWidget* root, QObject* parent = nullptr);

signals:
    // Resolve again: the set of publishing widgets may differ.
    void anchorsChanged();
    // Only positions or sizes changed.
    void anchorsMoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    bool m_setPending = false;
    bool m_movePending = false;
};

// The event a marked widget sends its window; public for the watcher only.
namespace CoachAnchorEvents {
int setChangedType();
int movedType();
}  // namespace CoachAnchorEvents
