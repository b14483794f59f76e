#pragma once
#include <utility>

#include <QObject>

// Counts the emissions of one signal, for tests that check when an observable
// record announces a change.
class SignalCounter {
public:
    template <typename Object, typename Signal>
    SignalCounter(const Object* sender, Signal signal)
    {
        m_connection = QObject::connect(sender, signal, &m_context, [this] { ++m_count; });
    }
    ~SignalCounter() { QObject::disconnect(m_connection); }
    SignalCounter(const SignalCounter&) = delete;
    SignalCounter& operator=(const SignalCounter&) = delete;

    int count() const { return m_count; }
    // The emissions since the last call.
    int take() { return std::exchange(m_count, 0); }

private:
    QObject m_context;
    QMetaObject::Connection m_connection;
    int m_count = 0;
};
