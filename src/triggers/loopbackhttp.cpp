#include "triggers/loopbackhttp.h"

#include "platform/timeoutscheduling.h"
#include "triggers/httprequest.h"

#include <QHostAddress>
#include <QStringConverter>
#include <QStringDecoder>

std::unique_ptr<QTcpServer> makeLoopbackListener(quint16 port, QObject* parent)
{
    auto server = std::make_unique<QTcpServer>(parent);
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), port))
        return nullptr;
    return server;
}

namespace {

using Outcome = HttpRequestReader::Outcome;
using LoopbackHttp::BodyFraming;

// The framing a header block (the bytes before CR LF CR LF) declares. A block
// that is not text declares nothing; the parser refuses it.
BodyFraming framingOfHead(QByteArrayView head)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(head);
    return decoder.hasError() ? BodyFraming{} : LoopbackHttp::bodyFraming(text);
}

std::optional<Outcome> outcomeFor(const BodyFraming& framing, qsizetype bodyBytes)
{
    switch (framing.kind) {
    case BodyFraming::Kind::Invalid:
        return Outcome::BadLength;
    case BodyFraming::Kind::None:
        // Bytes after the header block with no length to frame them.
        return bodyBytes > 0 ? Outcome::BadLength : Outcome::Complete;
    case BodyFraming::Kind::Length:
        if (framing.length > LoopbackHttp::maximumRequestBytes)
            return Outcome::TooLarge;
        if (bodyBytes >= framing.length)
            return Outcome::Complete;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<HttpRequestReader::Outcome> HttpRequestReader::assess(const QByteArray& bytes)
{
    using namespace LoopbackHttp;
    if (bytes.size() > maximumRequestBytes)
        return Outcome::TooLarge;
    const qsizetype terminator = headerTerminatorIndex(bytes);
    if (terminator < 0)
        return std::nullopt;
    return outcomeFor(framingOfHead(QByteArrayView(bytes).first(terminator)), bytes.size() - (terminator + 4));
}

std::optional<HttpRequestReader::Outcome> HttpRequestReader::Assessor::update(const QByteArray& bytes)
{
    using namespace LoopbackHttp;
    if (bytes.size() > maximumRequestBytes)
        return Outcome::TooLarge;
    if (m_headerEnd < 0) {
        // A terminator may straddle the old and the new bytes.
        const qsizetype from = std::max<qsizetype>(0, m_scanned - 3);
        m_scanned = bytes.size();
        const qsizetype terminator = bytes.indexOf(QByteArrayLiteral("\r\n\r\n"), from);
        if (terminator < 0)
            return std::nullopt;
        m_headerEnd = terminator;
        m_framing = framingOfHead(QByteArrayView(bytes).first(terminator));
    }
    return outcomeFor(m_framing, bytes.size() - (m_headerEnd + 4));
}

void HttpRequestReader::acceptAll(QTcpServer& listener, QObject& owner, TimeoutScheduling& scheduler,
                                  const Handler& handle, ConnectionBudget* budget)
{
    while (QTcpSocket* socket = listener.nextPendingConnection()) {
        if (budget) {
            if (budget->open >= budget->maximum) {
                socket->abort();
                delete socket;
                continue;
            }
            ++budget->open;
            QObject::connect(socket, &QObject::destroyed, &owner, [budget] { --budget->open; });
        }
        socket->setParent(&owner);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QObject> guard(&owner);
        read(socket, scheduler, [guard, socket, handle](const QByteArray& bytes, Outcome outcome) {
            if (!guard || outcome == Outcome::TimedOut) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            handle(socket, bytes, outcome);
        });
    }
}

void HttpRequestReader::read(QTcpSocket* socket, TimeoutScheduling& scheduler, Completion completion,
                             double deadlineSeconds)
{
    auto* reader = new HttpRequestReader(socket, scheduler, std::move(completion));
    QPointer<HttpRequestReader> guard(reader);
    scheduler.schedule(reader->m_deadlineID, deadlineSeconds, [guard] {
        if (guard)
            guard->finish(Outcome::TimedOut);
    });
    connect(socket, &QTcpSocket::readyRead, reader, &HttpRequestReader::take);
    connect(socket, &QTcpSocket::disconnected, reader, [reader] {
        reader->take();
        reader->finish(Outcome::PeerFinished);
    });
    connect(socket, &QTcpSocket::errorOccurred, reader, [reader](QAbstractSocket::SocketError) {
        reader->take();
        reader->finish(Outcome::PeerFinished);
    });
    // Bytes that arrived before the reader was attached.
    reader->take();
    if (!reader->m_done && socket->state() != QAbstractSocket::ConnectedState)
        reader->finish(Outcome::PeerFinished);
}

HttpRequestReader::HttpRequestReader(QTcpSocket* socket, TimeoutScheduling& scheduler, Completion completion)
    : QObject(socket), m_socket(socket), m_scheduler(scheduler), m_completion(std::move(completion))
{
}

HttpRequestReader::~HttpRequestReader()
{
    if (!m_done)
        m_scheduler.cancel(m_deadlineID);
}

void HttpRequestReader::take()
{
    if (m_done || !m_socket)
        return;
    while (m_socket->bytesAvailable() > 0) {
        m_bytes += m_socket->read(LoopbackHttp::chunkBytes);
        if (const auto outcome = m_assessor.update(m_bytes)) {
            finish(*outcome);
            return;
        }
    }
}

void HttpRequestReader::finish(Outcome outcome)
{
    if (m_done)
        return;
    m_done = true;
    m_scheduler.cancel(m_deadlineID);
    if (m_socket)
        disconnect(m_socket, nullptr, this, nullptr);
    // The completion may close or delete the socket (and so this reader).
    Completion completion = std::move(m_completion);
    QByteArray bytes = std::move(m_bytes);
    deleteLater();
    completion(bytes, outcome);
}
