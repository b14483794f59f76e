// Framing and parsing of loopback HTTP requests: the work the webhook and MCP
// servers do for every request before anything else.
#include "platform/httprequest.h"
#include "platform/loopbackhttp.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray requestWithBody(qsizetype bodyBytes)
{
    QByteArray body(bodyBytes, 'x');
    return "POST /hooks/orders HTTP/1.1\r\nHost: 127.0.0.1:9274\r\nContent-Type: application/json\r\n"
           "Authorization: Bearer wh_0123456789abcdef01234567\r\nUser-Agent: bench\r\nContent-Length: "
           + QByteArray::number(bodyBytes) + "\r\n\r\n" + body;
}

void BM_ParseRequest(benchmark::State& state)
{
    const QByteArray bytes = requestWithBody(state.range(0));
    for (auto _ : state) {
        auto request = HTTPRequest::parse(bytes);
        benchmark::DoNotOptimize(request);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseRequest)->Arg(256)->Arg(64 * 1024)->Arg(1024 * 1024);

// The reader assesses the buffer after every chunk; a request of 1 MiB
// arrives in 16 chunks of 64 KiB.
void BM_AssessChunkedArrival(benchmark::State& state)
{
    const QByteArray bytes = requestWithBody(1024 * 1024 - 400);
    for (auto _ : state) {
        for (qsizetype end = LoopbackHttp::chunkBytes;; end += LoopbackHttp::chunkBytes) {
            const auto outcome = HttpRequestReader::assess(bytes.left(std::min(end, bytes.size())));
            if (outcome)
                break;
        }
    }
}
BENCHMARK(BM_AssessChunkedArrival);

// A peer that sends a large header block and then its body a byte at a time:
// the reader's running assessor reads the framing once, not once per byte.
void BM_AssessDrippedBody(benchmark::State& state)
{
    // range(0): 1 for the running assessor, 0 for assessing the whole buffer
    // again after every byte (as the reader did before).
    const bool running = state.range(0) == 1;
    QByteArray head = "POST /hooks/orders HTTP/1.1\r\nHost: 127.0.0.1:9274\r\n";
    while (head.size() < 256 * 1024)
        head += "X-Padding: " + QByteArray(1000, 'p') + "\r\n";
    const qsizetype bodyBytes = 2048;
    const QByteArray bytes = head + "Content-Length: " + QByteArray::number(bodyBytes) + "\r\n\r\n"
                             + QByteArray(bodyBytes, 'x');
    for (auto _ : state) {
        HttpRequestReader::Assessor assessor;
        auto assess = [&](const QByteArray& arrived) {
            return running ? assessor.update(arrived) : HttpRequestReader::assess(arrived);
        };
        QByteArray arrived = bytes.left(bytes.size() - bodyBytes);
        std::optional<HttpRequestReader::Outcome> outcome = assess(arrived);
        for (qsizetype i = bytes.size() - bodyBytes; !outcome && i < bytes.size(); ++i) {
            arrived += bytes.at(i);
            outcome = assess(arrived);
        }
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(BM_AssessDrippedBody)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AssessDrippedBody)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
