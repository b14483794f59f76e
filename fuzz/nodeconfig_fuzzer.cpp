// Node configurations are read from the database by a quick reader that hands
// anything unusual to Qt's JSON parser. For any bytes both routes must give the
// same configuration, and writing it must give text that reads back the same.
#include "store/nodeconfigjson.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
    const AnyCodable quick(nodeConfigFromJson(text));
    const AnyCodable full(nodeConfigFromJsonWithQt(text));
    if (!(quick == full))
        std::abort();
    // What was read is saved again on the next save, so it must read back unchanged.
    const AnyCodable again(nodeConfigFromJson(nodeConfigJson(nodeConfigFromJson(text))));
    if (!(again == quick))
        std::abort();
    return 0;
}
