#include "../support/manualtimeoutscheduler.h"

#include "triggers/httprequest.h"
#include "triggers/loopbackhttp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

bool waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// A listener whose every connection is read by the request reader.
class LoopbackServer {
public:
    LoopbackServer() : server(makeLoopbackListener(0))
    {
        EXPECT_TRUE(server);
        QObject::connect(server.get(), &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                HttpRequestReader::read(socket, scheduler, [this, socket](const QByteArray& bytes,
                                                                          HttpRequestReader::Outcome outcome) {
                    results.append({bytes, outcome});
                    socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    quint16 port() const { return server->serverPort(); }

    ManualTimeoutScheduler scheduler;
    std::unique_ptr<QTcpServer> server;
    QList<std::pair<QByteArray, HttpRequestReader::Outcome>> results;
};

std::unique_ptr<QTcpSocket> connectTo(quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(waitFor([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
    return socket;
}

}  // namespace

TEST(LoopbackHttp, ListensOnLoopbackOnly)
{
    auto server = makeLoopbackListener(0);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->serverAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_FALSE(makeLoopbackListener(server->serverPort())) << "a port in use gives nothing";
}

TEST(LoopbackHttp, ReadsARequestSentInPieces)
{
    LoopbackServer server;
    auto client = connectTo(server.port());
    const QByteArray request = "POST /hooks/a HTTP/1.1\r\nContent-Length: 11\r\n\r\nhello world";
    for (qsizetype i = 0; i < request.size(); i += 7) {
        client->write(request.mid(i, 7));
        client->flush();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitFor([&] { return !server.results.isEmpty(); }));
    EXPECT_EQ(server.results.first().second, HttpRequestReader::Outcome::Complete);
    const auto parsed = HTTPRequest::parse(server.results.first().first);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->bodyString, QStringLiteral("hello world"));
    QByteArray reply;
    EXPECT_TRUE(waitFor([&] {
        reply += client->readAll();
        return client->state() == QAbstractSocket::UnconnectedState;
    }));
    reply += client->readAll();
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK")) << reply.toStdString();
}

TEST(LoopbackHttp, PeerThatStopsEarlyIsHandedOnWithWhatItSent)
{
    LoopbackServer server;
    auto client = connectTo(server.port());
    client->write("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabcd");
    client->flush();
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.results.isEmpty()) << "the declared body is not in yet";
    client->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return !server.results.isEmpty(); }));
    EXPECT_EQ(server.results.first().second, HttpRequestReader::Outcome::PeerFinished);
    EXPECT_TRUE(server.results.first().first.endsWith("abcd"));

    auto silent = connectTo(server.port());
    silent->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return server.results.size() == 2; }));
    EXPECT_TRUE(server.results.last().first.isEmpty());
}

TEST(LoopbackHttp, OversizedBadlyFramedAndSilentPeers)
{
    LoopbackServer server;
    auto big = connectTo(server.port());
    big->write(QByteArray(1'048'577, 'a'));
    ASSERT_TRUE(waitFor([&] { return !server.results.isEmpty(); }));
    EXPECT_EQ(server.results.first().second, HttpRequestReader::Outcome::TooLarge);
    EXPECT_GT(server.results.first().first.size(), 1'048'576);

    auto bad = connectTo(server.port());
    bad->write("POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 5\r\n\r\nx");
    ASSERT_TRUE(waitFor([&] { return server.results.size() == 2; }));
    EXPECT_EQ(server.results.last().second, HttpRequestReader::Outcome::BadLength);

    auto slow = connectTo(server.port());
    slow->write("GET / HTTP/1.1\r\nHost: a");
    slow->flush();
    ASSERT_TRUE(waitFor([&] { return server.scheduler.pendingCount() == 1; }));
    server.scheduler.advance(HttpRequestReader::defaultDeadlineSeconds - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.results.size(), 2);
    server.scheduler.advance(1);
    ASSERT_EQ(server.results.size(), 3);
    EXPECT_EQ(server.results.last().second, HttpRequestReader::Outcome::TimedOut);
}
