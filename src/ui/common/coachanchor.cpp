#include "ui/common/coachanchor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

const char* const kAnchorProperty = "ferrowisps.coachAnchor";
const char* const kKeptClearProperty = "ferrowisps.coachKeptClear";

// Follows one marked widget: filters its own events and those of every
// ancestor up to its window, and tells the window when the element appears,
// goes, or moves. Lives as the widget's child, so it goes with it.
class CoachAnchorTracker : public QObject {
public:
    explicit CoachAnchorTracker(QWidget* widget) : QObject(widget), m_widget(widget)
    {
        setObjectName(QStringLiteral("coachAnchorTracker"));
        watchChain();
    }

    ~CoachAnchorTracker() override
    {
        // The widget is being destroyed: its window resolves without it.
        post(m_window, CoachAnchorEvents::setChangedType());
    }

    void announceSetChanged() { post(m_window, CoachAnchorEvents::setChangedType()); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            post(m_window, CoachAnchorEvents::movedType());
            break;
        case QEvent::Show:
        case QEvent::Hide:
            announceSetChanged();
            break;
        case QEvent::ParentChange:
            // Some ancestor moved to another parent: the chain and perhaps
            // the window differ; both the old and the new window resolve.
            announceSetChanged();
            watchChain();
            announceSetChanged();
            break;
        default:
            break;
        }
        return false;
    }

private:
    static void post(QWidget* window, int type)
    {
        if (window)
            QCoreApplication::postEvent(window, new QEvent(QEvent::Type(type)));
    }

    void watchChain()
    {
        for (const QPointer<QWidget>& w : std::as_const(m_chain))
            if (w)
                w->removeEventFilter(this);
        m_chain.clear();
        for (QWidget* w = m_widget; w; w = w->parentWidget()) {
            w->installEventFilter(this);
            m_chain.append(w);
        }
        m_window = m_widget->window();
    }

    QWidget* m_widget;
    QList<QPointer<QWidget>> m_chain;
    QPointer<QWidget> m_window;
};

CoachAnchorTracker* trackerOf(const QWidget* widget)
{
    return widget->findChild<CoachAnchorTracker*>(QStringLiteral("coachAnchorTracker"), Qt::FindDirectChildrenOnly);
}

}  // namespace

QString coachAnchorRawValue(CoachAnchorID id)
{
    switch (id) {
    case CoachAnchorID::NewFlowButton: return QStringLiteral("newFlowButton");
    case CoachAnchorID::SidebarDirectoryChangedRow: return QStringLiteral("sidebarDirectoryChangedRow");
    case CoachAnchorID::SidebarNotificationRow: return QStringLiteral("sidebarNotificationRow");
    case CoachAnchorID::TriggerNodeOutput: return QStringLiteral("triggerNodeOutput");
    case CoachAnchorID::InspectorPane: return QStringLiteral("inspectorPane");
    case CoachAnchorID::RunButton: return QStringLiteral("runButton");
    }
    return {};
}

std::optional<CoachAnchorID> coachAnchorFromRawValue(const QString& raw)
{
    for (CoachAnchorID id : allCoachAnchorIDs)
        if (coachAnchorRawValue(id) == raw)
            return id;
    return std::nullopt;
}

std::optional<CoachAnchorID> coachAnchorForNodeType(const QString& nodeTypeID)
{
    if (nodeTypeID == QLatin1String("trigger.directory_changed"))
        return CoachAnchorID::SidebarDirectoryChangedRow;
    if (nodeTypeID == QLatin1String("action.notification"))
        return CoachAnchorID::SidebarNotificationRow;
    return std::nullopt;
}

void setCoachAnchor(QWidget* widget, CoachAnchorID id)
{
    if (!widget)
        return;
    widget->setProperty(kAnchorProperty, coachAnchorRawValue(id));
    if (CoachAnchorTracker* tracker = trackerOf(widget))
        tracker->announceSetChanged();
    else
        (new CoachAnchorTracker(widget))->announceSetChanged();
}

bool setCoachAnchorForNodeType(QWidget* widget, const QString& nodeTypeID)
{
    const std::optional<CoachAnchorID> id = coachAnchorForNodeType(nodeTypeID);
    if (!id) {
        clearCoachAnchor(widget);
        return false;
    }
    setCoachAnchor(widget, *id);
    return widget != nullptr;
}

void clearCoachAnchor(QWidget* widget)
{
    if (!widget)
        return;
    widget->setProperty(kAnchorProperty, QVariant());
    if (widget->property(kKeptClearProperty).toBool()) {
        if (CoachAnchorTracker* tracker = trackerOf(widget))
            tracker->announceSetChanged();
        return;
    }
    delete trackerOf(widget);  // announces on its way out
}

void setCoachKeptClear(QWidget* widget)
{
    if (!widget)
        return;
    widget->setProperty(kKeptClearProperty, true);
    if (CoachAnchorTracker* tracker = trackerOf(widget))
        tracker->announceSetChanged();
    else
        (new CoachAnchorTracker(widget))->announceSetChanged();
}

QList<QRect> coachKeptClearRects(QWidget* root)
{
    QList<QRect> rects;
    if (!root)
        return rects;
    const QList<QObject*> trackers = root->findChildren<QObject*>(QStringLiteral("coachAnchorTracker"));
    for (QObject* tracker : trackers) {
        auto* widget = qobject_cast<QWidget*>(tracker->parent());
        if (widget && widget != root && widget->isVisibleTo(root) && widget->property(kKeptClearProperty).toBool())
            rects.append(coachAnchorRect(widget, root));
    }
    return rects;
}

std::optional<CoachAnchorID> coachAnchorOf(const QWidget* widget)
{
    if (!widget)
        return std::nullopt;
    return coachAnchorFromRawValue(widget->property(kAnchorProperty).toString());
}

CoachAnchorWidgets resolveCoachAnchors(QWidget* root)
{
    CoachAnchorWidgets found;
    if (!root)
        return found;
    // Trackers are their widgets' children, so this walk (depth first, in
    // child order) meets the marked widgets in tree order: a later one
    // replaces an earlier one under the same id.
    const QList<QObject*> trackers = root->findChildren<QObject*>(QStringLiteral("coachAnchorTracker"));
    for (QObject* tracker : trackers) {
        auto* widget = qobject_cast<QWidget*>(tracker->parent());
        if (!widget || widget == root || !widget->isVisibleTo(root))
            continue;
        if (const std::optional<CoachAnchorID> id = coachAnchorOf(widget))
            found.insert(*id, widget);
    }
    return found;
}

QRect coachAnchorRect(const QWidget* anchor, const QWidget* root)
{
    if (!anchor || !root || !root->isAncestorOf(anchor))
        return {};
    return QRect(anchor->mapTo(root, QPoint(0, 0)), anchor->size());
}

namespace CoachAnchorEvents {
int setChangedType()
{
    static const int type = QEvent::registerEventType();
    return type;
}
int movedType()
{
    static const int type = QEvent::registerEventType();
    return type;
}
}  // namespace CoachAnchorEvents

CoachAnchorWatcher::CoachAnchorWatcher(QWidget* root, QObject* parent) : QObject(parent)
{
    if (!root)
        return;
    m_window = root->window();
    m_window->installEventFilter(this);
}

bool CoachAnchorWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    const int type = event->type();
    // Bursts (a splitter drag, a page of palette cards) come as many events:
    // one signal per turn of the event loop.
    if (type == CoachAnchorEvents::setChangedType() && !m_setPending) {
        m_setPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_setPending = false;
                emit anchorsChanged();
            },
            Qt::QueuedConnection);
    } else if (type == CoachAnchorEvents::movedType() && !m_movePending) {
        m_movePending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_movePending = false;
                emit anchorsMoved();
            },
            Qt::QueuedConnection);
    }
    return false;
}
