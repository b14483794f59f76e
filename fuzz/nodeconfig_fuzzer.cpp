// Node configurations are read from the database by a quick reader that hands
// anything unusual to Qt's JSON parser. For any bytes both routes must give the
// same configuration.
#include "store/nodeconfigjson.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
    const AnyCodable quick(nodeConfigFromJson(text));
    const AnyCodable full(nodeConfigFromJsonWithQt(text));
    if (!quick.structurallyEquals(full))
        std::abort();
    return 0;
}
