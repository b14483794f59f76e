#include "ui/library/librarystoreworker.h"

#include <QCoreApplication>

LibraryStoreWorker::LibraryStoreWorker(QObject* parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("LibraryStoreWorker"));
}

LibraryStoreWorker::~LibraryStoreWorker()
{
    m_pool.waitForDone();
}

void LibraryStoreWorker::run(std::function<void()> job)
{
    run<bool>(
        [job = std::move(job)] {
            job();
            return true;
        },
        {});
}

void LibraryStoreWorker::waitForIdle()
{
    while (m_pending > 0) {
        m_pool.waitForDone();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}
