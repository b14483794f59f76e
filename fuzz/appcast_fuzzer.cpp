// The update feed is outside input: any bytes must parse to an answer or a
// refusal, and the version order must stay a consistent order.
#include "ui/common/updateavailability.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto item = parseAppcastFirstItem(bytes);
    if (item && item->version) {
        for (const char* other : {"", "1.0", "1.10", "2.0.1", "9", "010"}) {
            const int forward = compareVersions(*item->version, QString::fromLatin1(other));
            const int backward = compareVersions(QString::fromLatin1(other), *item->version);
            if (forward != -backward)
                std::abort();
        }
        if (compareVersions(*item->version, *item->version) != 0)
            std::abort();
    }
    // The raw bytes as two versions, split in the middle.
    const QString text = QString::fromUtf8(bytes);
    const QString a = text.left(text.size() / 2), b = text.mid(text.size() / 2);
    if (compareVersions(a, b) != -compareVersions(b, a))
        std::abort();
    return 0;
}
