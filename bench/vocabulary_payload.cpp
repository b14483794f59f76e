#include "model/payload.h"
#include "model/templateresolver.h"

#include <benchmark/benchmark.h>

namespace {

// A payload of 1,000 keys of mixed kinds, with nested maps and lists, like the
// output of an API request node over a sizeable reply.
Payload thousandKeyPayload()
{
    Payload p;
    for (int i = 0; i < 1000; ++i) {
        const QString key = QStringLiteral("key%1").arg(i);
        switch (i % 4) {
        case 0: p.data.insert(key, PayloadValue::string(QStringLiteral("value/%1").arg(i))); break;
        case 1: p.data.insert(key, PayloadValue::number(i * 1.5)); break;
        case 2: {
            PayloadMap m;
            m.insert(QStringLiteral("name"), PayloadValue::string(QStringLiteral("n%1").arg(i)));
            m.insert(QStringLiteral("items"), PayloadValue::array({PayloadValue::number(1), PayloadValue::boolean(true)}));
            p.data.insert(key, PayloadValue::json(m));
            break;
        }
        default: p.data.insert(key, PayloadValue::file(QStringLiteral("/tmp/file%1.txt").arg(i)));
        }
    }
    return p;
}

void BM_PayloadMerge1000(benchmark::State& state)
{
    const Payload base = thousandKeyPayload();
    Payload outputs;
    for (int i = 0; i < 1000; i += 2)
        outputs.data.insert(QStringLiteral("key%1").arg(i), PayloadValue::boolean(false));
    for (auto _ : state) {
        Payload merged = base.merging(outputs);
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(BM_PayloadMerge1000);

void BM_PayloadPathLookup(benchmark::State& state)
{
    const Payload p = thousandKeyPayload();
    const QString path = QStringLiteral("key502.items.1");
    for (auto _ : state) {
        auto v = p.valueAtPath(path);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_PayloadPathLookup);

void BM_PayloadPathLookupAccessor(benchmark::State& state)
{
    const Payload p = thousandKeyPayload();
    const QString path = QStringLiteral("key998.name.uppercase");
    for (auto _ : state) {
        auto v = p.valueAtPath(path);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_PayloadPathLookupAccessor);

void BM_PayloadJsonText1000(benchmark::State& state)
{
    const Payload p = thousandKeyPayload();
    for (auto _ : state) {
        QString text = p.jsonText();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_PayloadJsonText1000);

void BM_PayloadEncodedJson1000(benchmark::State& state)
{
    const Payload p = thousandKeyPayload();
    for (auto _ : state) {
        auto bytes = p.encodedJson();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_PayloadEncodedJson1000);

void BM_ResolveTemplate(benchmark::State& state)
{
    const Payload p = thousandKeyPayload();
    const QString text = QStringLiteral("Moved {{key0}} to {{key502.name}} ({{key1}}, {{missing}}) x{{key502.items.count}}");
    for (auto _ : state) {
        QString out = resolveTemplate(text, p);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ResolveTemplate);

} // namespace
