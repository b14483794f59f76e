#include "ui/common/sharedflowlist.h"

#include "platform/backgroundqueue.h"
#include "platform/notificationcenter.h"

#include <QLoggingCategory>
#include <QMetaMethod>

Q_LOGGING_CATEGORY(lcSharedFlowList, "com.ferrowisps.app.flow-list")

SharedFlowList::SharedFlowList(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_flows(std::make_shared<const QList<WorkflowSnapshot>>())
{
    m_observer = m_deps.notifications->addObserver(Notifications::workflowSaved, this,
                                                  [this](const Notification&) { storeChanged(); });
}

SharedFlowList::~SharedFlowList()
{
    m_deps.notifications->removeObserver(m_observer);
}

void SharedFlowList::refresh()
{
    if (m_reading)
        return;
    m_reading = true;
    m_readAgain = false;
    const quint64 number = ++m_readsBegun;
    const bool started = m_deps.reads->run(
        this, [read = m_deps.read] { return read(); },
        [this, number](std::expected<QList<WorkflowSnapshot>, QString> read) { finish(number, std::move(read)); });
    // The pool closes when the application quits: nothing is read then.
    if (!started)
        m_reading = false;
}

void SharedFlowList::refreshFromNow()
{
    if (m_reading)
        m_readAgain = true;
    else
        refresh();
}

void SharedFlowList::readFromNow(QObject* receiver, std::function<void(Answer)> done)
{
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(this, &SharedFlowList::loaded, receiver, [this, once, done = std::move(done)](const Flows& flows) {
        // A read begun after this one answers.
        if (isReading())
            return;
        disconnect(*once);
        if (!m_error.isEmpty())
            done(std::unexpected(m_error));
        else
            done(flows);
    });
    refreshFromNow();
}

void SharedFlowList::storeChanged()
{
    // Nobody shows the list: the next screen to open reads it anyway.
    if (!isSignalConnected(QMetaMethod::fromSignal(&SharedFlowList::loaded)))
        return;
    refreshFromNow();
}

void SharedFlowList::finish(quint64 number, std::expected<QList<WorkflowSnapshot>, QString> read)
{
    m_reading = false;
    m_listRead = number;
    if (read) {
        m_error.clear();
        m_flows = std::make_shared<const QList<WorkflowSnapshot>>(std::move(*read));
    } else {
        // The screens show an empty list, as for a library without flows.
        qCWarning(lcSharedFlowList).noquote() << "Failed to read the flows:" << read.error();
        m_error = read.error();
        m_flows = std::make_shared<const QList<WorkflowSnapshot>>();
    }
    // A save landed while this read ran: its answer may be older than the save.
    if (m_readAgain)
        refresh();
    emit loaded(m_flows);
}
