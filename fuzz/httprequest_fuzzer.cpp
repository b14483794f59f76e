// Feeds arbitrary bytes to the loopback HTTP request framing and parser: they
// must never crash, the framing verdict must agree with what the parser
// accepts, a parsed body never exceeds a valid declared length, and the
// reader's running assessor agrees with assessing the whole buffer.
#include "platform/httprequest.h"
#include "platform/loopbackhttp.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto outcome = HttpRequestReader::assess(bytes);
    const auto request = HTTPRequest::parse(bytes);
    if (request && LoopbackHttp::headerTerminatorIndex(bytes) < 0)
        std::abort();
    if (request && outcome == HttpRequestReader::Outcome::Complete) {
        const auto length = request->headers.value(QStringLiteral("content-length"));
        bool ok = false;
        const qint64 declared = length.toLongLong(&ok);
        if (ok && declared >= 0 && request->body && request->body->size() > declared)
            std::abort();
    }
    // The reader's running assessor, fed the bytes in two pieces, agrees.
    HttpRequestReader::Assessor assessor;
    const QByteArray firstPiece = bytes.left(bytes.size() / 2);
    const auto early = assessor.update(firstPiece);
    if (early != HttpRequestReader::assess(firstPiece))
        std::abort();
    if (!early && assessor.update(bytes) != outcome)
        std::abort();
    (void)reasonPhrase(int(size));
    return 0;
}
