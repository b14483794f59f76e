#include "model/jsonobject.h"

#include <benchmark/benchmark.h>

namespace {

// A run result of about 12 MB: 80,000 small records, as a listing or a
// scraped table might give.
PayloadValue largeResult()
{
    PayloadList records;
    records.reserve(80000);
    for (int i = 0; i < 80000; ++i) {
        PayloadMap record;
        record.insert(QStringLiteral("id"), PayloadValue::number(i));
        record.insert(QStringLiteral("name"), PayloadValue::string(QStringLiteral("Record number %1 of the listing").arg(i)));
        record.insert(QStringLiteral("path"), PayloadValue::string(QStringLiteral("/home/user/Documents/archive/item_%1.txt").arg(i)));
        record.insert(QStringLiteral("score"), PayloadValue::number(i * 0.125));
        record.insert(QStringLiteral("active"), PayloadValue::boolean(i % 2 == 0));
        record.insert(QStringLiteral("tags"), PayloadValue::array({PayloadValue::string(QStringLiteral("alpha")),
                                                                   PayloadValue::string(QStringLiteral("beta"))}));
        records.append(PayloadValue::json(record));
    }
    return PayloadValue::array(records);
}

void BM_CappedJSONValue12MB(benchmark::State& state)
{
    const PayloadValue value = largeResult();
    const auto size = writeJson(jsonObject(value)).value().size();
    for (auto _ : state) {
        JsonValue capped = cappedJSONValue(value, 16384);
        benchmark::DoNotOptimize(capped);
    }
    state.counters["json_bytes"] = double(size);
}
BENCHMARK(BM_CappedJSONValue12MB)->Unit(benchmark::kMillisecond);

} // namespace
