// The update feed is outside input: any bytes must parse to an answer or a
// refusal, and the version order must stay a consistent order.
#include "model/numericorder.h"
#include "ui/common/updateavailability.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The order's sign: the comparison promises only <0, 0 or >0.
int versionOrder(const QString& a, const QString& b)
{
    const int order = numericStringCompare(a, b);
    return (order > 0) - (order < 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto item = parseAppcastFirstItem(bytes);
    if (item && item->version) {
        for (const char* other : {"", "1.0", "1.10", "2.0.1", "9", "010"}) {
            const int forward = versionOrder(*item->version, QString::fromLatin1(other));
            const int backward = versionOrder(QString::fromLatin1(other), *item->version);
            if (forward != -backward)
                std::abort();
        }
        if (versionOrder(*item->version, *item->version) != 0)
            std::abort();
    }
    // The raw bytes as two versions, split in the middle.
    const QString text = QString::fromUtf8(bytes);
    const QString a = text.left(text.size() / 2), b = text.mid(text.size() / 2);
    if (versionOrder(a, b) != -versionOrder(b, a))
        std::abort();
    return 0;
}
