#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>

class DocsServer;
class LocalHttpServer;
class TimeoutScheduling;

// Serves the help pages over plain HTTP on 127.0.0.1 so the help menu and the
// node inspector can open them in the browser. The listener and every
// connection live on a thread of their own, where the files are read, so a
// slow client never holds up the windows. The bound port goes to the
// application's DocsServer, which builds the pages' addresses.
class HelpPagesServer : public QObject {
    Q_OBJECT
public:
    static inline constexpr quint16 defaultPort = 52830;
    // A request's head (with its blank line) may have this many bytes.
    static inline constexpr qsizetype maxHeadBytes = 8192;
    // A request whose head has not arrived by then is dropped.
    static inline constexpr double readDeadlineSeconds = 5;
    // Connections open at once at most: a browser opens a handful.
    static inline constexpr int maxOpenConnections = 64;

    // `scheduler` keeps the read deadlines; `docs` learns the bound port.
    // Both must outlive the server.
    HelpPagesServer(QString docsRoot, TimeoutScheduling& scheduler, DocsServer& docs, QObject* parent = nullptr);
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
    // Open connections, and lowering their bound, for tests (any thread).
    int openConnections() const;
    void setMaxOpenConnections(int count);

private:
    QString m_docsRoot;
    TimeoutScheduling& m_scheduler;
    DocsServer& m_docs;
    QThread m_thread;
    QObject* m_context;                   // lives on m_thread; calls onto it go through this
    LocalHttpServer* m_http = nullptr; // lives on m_thread
    std::atomic<quint16> m_port{0};
};
