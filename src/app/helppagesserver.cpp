#include "app/helppagesserver.h"

#include "app/docsrequest.h"
#include "model/docsserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

Q_LOGGING_CATEGORY(lcDocs, "com.ferrowisps.app.docs")

void serve(QTcpSocket* socket, const QString& docsRoot)
{
    auto* reader = new DocsRequestReader;
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
    deadline->start(HelpPagesServer::readDeadlineMs);

    auto finish = [socket](const DocsResponse& response) {
        socket->write(response.serialize());
        socket->disconnectFromHost();
    };
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, reader, docsRoot, finish, deadline] {
        if (reader->state() != DocsRequestReader::State::NeedMore) {
            socket->readAll();
            return;
        }
        switch (reader->append(socket->readAll())) {
        case DocsRequestReader::State::NeedMore:
            return;
        case DocsRequestReader::State::TooLarge:
            deadline->stop();
            finish(DocsResponse{400, "text/plain", "Bad Request"});
            return;
        case DocsRequestReader::State::Complete:
            deadline->stop();
            finish(handleDocsRequest(reader->head(), docsRoot));
            return;
        }
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, reader] {
        delete reader;
        socket->deleteLater();
    });
}

}  // namespace

HelpPagesServer::HelpPagesServer(QString docsRoot, QObject* parent) : QObject(parent), m_docsRoot(std::move(docsRoot))
{
    m_thread.setObjectName(QStringLiteral("com.ferrowisps.docsserver"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
}

HelpPagesServer::~HelpPagesServer()
{
    if (m_thread.isRunning()) {
        QMetaObject::invokeMethod(
            m_context, [this] { delete m_server; delete m_context; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    } else {
        delete m_context;
    }
}

quint16 HelpPagesServer::configuredPort(const QVariant& stored)
{
    bool ok = false;
    const qlonglong value = stored.toLongLong(&ok);
    if (!ok || value < 1 || value > 65535)
        return defaultPort;
    return quint16(value);
}

QString HelpPagesServer::defaultDocsRoot()
{
    const QString fromEnvironment = qEnvironmentVariable("FERROWISPS_DOCS_DIR");
    QStringList candidates;
    if (!fromEnvironment.isEmpty())
        candidates << fromEnvironment;
    const QString here = QCoreApplication::applicationDirPath();
    candidates << here + QStringLiteral("/docs") << here + QStringLiteral("/../share/ferrowisps/docs");
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return QDir(candidate).canonicalPath();
    }
    return {};
}

quint16 HelpPagesServer::start(quint16 port)
{
    if (m_port.load() != 0)
        return m_port.load();
    if (!m_thread.isRunning())
        m_thread.start();
    quint16 bound = 0;
    const QString docsRoot = m_docsRoot;
    QMetaObject::invokeMethod(
        m_context,
        [this, port, docsRoot, &bound] {
            auto* server = new QTcpServer;
            if (!server->listen(QHostAddress::LocalHost, port) && !server->listen(QHostAddress::LocalHost, 0)) {
                qCCritical(lcDocs) << "Failed to create listener on any port";
                delete server;
                return;
            }
            QObject::connect(server, &QTcpServer::newConnection, server, [server, docsRoot] {
                while (QTcpSocket* socket = server->nextPendingConnection())
                    serve(socket, docsRoot);
            });
            QObject::connect(server, &QTcpServer::acceptError, server, [server](QAbstractSocket::SocketError) {
                qCCritical(lcDocs) << "Listener failed:" << server->errorString();
            });
            m_server = server;
            bound = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    if (bound != 0) {
        m_port.store(bound);
        DocsServer::shared().setPort(bound);
        qCInfo(lcDocs).noquote() << "Serving docs at" << DocsServer::shared().baseURL().toString();
    }
    return bound;
}
