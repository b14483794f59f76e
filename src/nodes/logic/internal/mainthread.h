#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

// Hands `work` to the main thread's event loop without waiting for it: the
// viewer stores belong to the main thread, and workers never block on it.
template <typename Work>
void postToMainThread(Work&& work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<Work>(work), Qt::QueuedConnection);
}
