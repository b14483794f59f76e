// Feeds arbitrary bytes to the reader of stored results documents (a database
// file may come from an older version, a backup or another machine), then
// writes what was read and checks that it reads back the same.
#include "store/executionrecorddocument.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC);
    const auto records = decodeResultsDocument(text, std::nullopt, now);

    // A folder that cannot be made: nothing may be spilled to disk here.
    const auto written = encodeResultsDocument(records, QStringLiteral("/proc/ferrowisps-fuzz/none"));
    if (!written)
        __builtin_trap(); // every record that was read must be writable
    const auto reread = decodeResultsDocument(*written, std::nullopt, now);
    if (reread.size() != records.size())
        __builtin_trap();
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        NodeExecutionRecord again = reread.value(it.key());
        again.id = it->id; // every read gives a record a fresh id
        if (!(again == *it))
            __builtin_trap(); // nothing a record holds may change on the way
    }
    return 0;
}
