#include "app/helppagesserver.h"

#include "app/docsrequest.h"
#include "model/docsserver.h"
#include "platform/loopbackhttp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcDocs, "com.ferrowisps.app.docs")

void answer(HttpConnection* connection, const QByteArray& bytes, HttpRequestReader::Outcome outcome,
            const QString& docsRoot)
{
    using Outcome = HttpRequestReader::Outcome;
    switch (outcome) {
    case Outcome::Complete:
        connection->respond(handleDocsRequest(bytes.left(LoopbackHttp::headerTerminatorIndex(bytes)), docsRoot)
                                .serialize());
        return;
    case Outcome::TooLarge:
    case Outcome::BadLength:
        connection->respond(DocsResponse{400, "text/plain", "Bad Request"}.serialize());
        return;
    case Outcome::PeerFinished:
    case Outcome::TimedOut:
        break;
    }
    // The peer stopped sending before its head ended: what it sent is the
    // request, and nothing at all gets no answer.
    if (bytes.isEmpty()) {
        connection->drop();
        return;
    }
    connection->respond(handleDocsRequest(bytes, docsRoot).serialize());
}

}  // namespace

HelpPagesServer::HelpPagesServer(QString docsRoot, TimeoutScheduling& scheduler, DocsServer& docs, QObject* parent)
    : QObject(parent), m_docsRoot(std::move(docsRoot)), m_scheduler(scheduler), m_docs(docs)
{
    m_thread.setObjectName(QStringLiteral("com.ferrowisps.docsserver"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
}

HelpPagesServer::~HelpPagesServer()
{
    if (m_thread.isRunning()) {
        QMetaObject::invokeMethod(
            m_context, [this] { delete m_http; delete m_context; }, Qt::BlockingQueuedConnection);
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
            LocalHttpServer::Options options;
            options.limits = {maxHeadBytes, true};
            options.maximumConnections = maxOpenConnections;
            options.headerDeadlineSeconds = readDeadlineSeconds;
            options.requestDeadlineSeconds = readDeadlineSeconds;
            auto* server = new LocalHttpServer(
                m_scheduler, options,
                [docsRoot](HttpConnection* connection, const QByteArray& bytes, HttpRequestReader::Outcome outcome) {
                    answer(connection, bytes, outcome, docsRoot);
                });
            if (!server->listen(port) && !server->listen(0)) {
                qCCritical(lcDocs) << "Failed to create listener on any port";
                delete server;
                return;
            }
            QObject::connect(server, &LocalHttpServer::acceptFailed, server, [](const QString& error) {
                qCCritical(lcDocs).noquote() << "Listener failed:" << error;
            });
            m_http = server;
            bound = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    if (bound != 0) {
        m_port.store(bound);
        m_docs.setPort(bound);
        qCInfo(lcDocs).noquote() << "Serving docs at" << m_docs.baseURL().toString();
    }
    return bound;
}

int HelpPagesServer::openConnections() const
{
    if (!m_http)
        return 0;
    int count = 0;
    QMetaObject::invokeMethod(
        m_context, [this, &count] { count = m_http->openConnections(); }, Qt::BlockingQueuedConnection);
    return count;
}

void HelpPagesServer::setMaxOpenConnections(int count)
{
    if (m_http)
        QMetaObject::invokeMethod(
            m_context, [this, count] { m_http->setMaximumConnections(count); }, Qt::BlockingQueuedConnection);
}
