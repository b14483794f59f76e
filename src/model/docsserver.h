#pragma once

#include <QString>
#include <QUrl>

#include <atomic>

// The local help-pages server, as far as the flow model needs it: where its
// pages are. The application's services own it; the help-pages server records
// the port it is bound to, until then the port is 0.
class DocsServer {
public:

    quint16 port() const { return m_port.load(std::memory_order_acquire); }
    void setPort(quint16 port) { m_port.store(port, std::memory_order_release); }

    // "http://127.0.0.1:<port>", no path. The numeric loopback address rather
    // than "localhost": the server listens on IPv4 loopback only, and a
    // browser that resolves localhost to ::1 first would miss it.
    QUrl baseURL() const;
    // A page below the base URL ("nodes/trigger/file_changed.html").
    QUrl pageURL(const QString& relativePath) const;

private:
    std::atomic<quint16> m_port{0};
};
