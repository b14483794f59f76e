#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>

class QTcpServer;

// Serves the help pages over plain HTTP on 127.0.0.1 so the help menu and the
// node inspector can open them in the browser. The listener and every
// connection live on a thread of their own, where the files are read, so a
// slow client never holds up the windows. The bound port goes to
// DocsServer::shared(), which builds the pages' addresses.
class HelpPagesServer : public QObject {
    Q_OBJECT
public:
    static inline constexpr quint16 defaultPort = 52830;
    // A request whose head has not arrived by then is dropped.
    static inline constexpr int readDeadlineMs = 5000;

    explicit HelpPagesServer(QString docsRoot, QObject* parent = nullptr);
    ~HelpPagesServer() override;

    // The port from the `docsServerPort` preference: below 1 or above 65535
    // (or missing, or not a number) gives the default.
    static quint16 configuredPort(const QVariant& stored);

    // The folder the application's pages are in: FERROWISPS_DOCS_DIR when set,
    // else "docs" beside the executable, else share/ferrowisps/docs beside its
    // folder. Empty when none exists.
    static QString defaultDocsRoot();

    // Listens unless already listening; tries `port`, then a port the system
    // chooses. Returns the bound port, 0 when no listener could be made (logged).
    quint16 start(quint16 port);
    bool isListening() const { return m_port.load() != 0; }
    quint16 port() const { return m_port.load(); }

private:
    QString m_docsRoot;
    QThread m_thread;
    QObject* m_context;              // lives on m_thread; calls onto it go through this
    QTcpServer* m_server = nullptr;  // lives on m_thread
    std::atomic<quint16> m_port{0};
};
