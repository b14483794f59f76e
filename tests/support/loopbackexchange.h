#pragma once

#include "support/eventwait.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>


struct HttpReply {
    int status = 0;
    QByteArray head; // status line and headers
    QByteArray body;
    QByteArray raw;  // the whole reply as sent
};

// Sends raw bytes to 127.0.0.1:`port` and reads the reply until the server
// closes the connection, running the event loop meanwhile.
inline HttpReply exchange(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(processEventsUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(request);
    QByteArray raw;
    processEventsUntil([&] {
        raw += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    raw += socket.readAll();
    HttpReply reply;
    reply.raw = raw;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    reply.head = raw.left(end);
    const QList<QByteArray> statusLine = raw.left(raw.indexOf("\r\n")).split(' ');
    reply.status = statusLine.size() > 1 ? statusLine.at(1).toInt() : 0;
    reply.body = end < 0 ? QByteArray() : raw.mid(end + 4);
    return reply;
}
