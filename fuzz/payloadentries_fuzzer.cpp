// Applies random sequences of sets, merges, removals, takes and copies to
// payloads and to plain maps side by side, and checks after every step that
// each payload holds exactly its map's entries, in order, in a well-formed
// tree, and that no copy saw another's changes.
#include "model/payload.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct Reader {
    const uint8_t* at;
    const uint8_t* end;
    bool more() const { return at < end; }
    uint8_t next() { return at < end ? *at++ : 0; }
};

QString keyFrom(Reader& in)
{
    // Few distinct keys, so changes keep meeting the same entries; some share
    // long prefixes, some sort before or between the others.
    static const char* const stems[] = { "", "a", "b", "_", "key", "key.", "z" };
    const uint8_t byte = in.next();
    return QString::fromLatin1(stems[byte % 7]) + QString::number(byte / 7 % 24);
}

// Entries, order and tree shape; `lookups` also finds every key by lookup.
bool same(const Payload& payload, const PayloadMap& map, bool lookups)
{
    if (!payload.data.isWellFormed() || !(payload.data == map) || payload.size() != map.size())
        return false;
    if (!lookups)
        return true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const PayloadValue* found = payload.data.lookup(it.key());
        if (!found || *found != it.value())
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in { data, data + size };
    // A few live payloads (copies of each other at times), each with its map.
    std::vector<Payload> payloads(3);
    std::vector<PayloadMap> maps(3);
    int step = 0;
    while (in.more() && step < 400) {
        const uint8_t op = in.next();
        const size_t which = size_t(op >> 4) % payloads.size();
        Payload& payload = payloads[which];
        PayloadMap& map = maps[which];
        const QString key = keyFrom(in);
        const PayloadValue value = PayloadValue::number(step++);
        switch (op % 8) {
        case 0:
            payload.data.insert(key, value);
            map.insert(key, value);
            break;
        case 1: {
            // Merge a handful of entries, or a whole other payload.
            Payload other;
            const int count = in.next() % 6;
            for (int i = 0; i < count; ++i) {
                const QString k = keyFrom(in);
                other.data.insert(k, PayloadValue::string(k));
            }
            payload = payload.merging(other);
            for (auto it = other.data.cbegin(); it != other.data.cend(); ++it)
                map.insert(it.key(), it.value());
            break;
        }
        case 2: {
            const size_t from = in.next() % payloads.size();
            payload = payloads[from].merging(payload);
            PayloadMap merged = maps[from];
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                merged.insert(it.key(), it.value());
            map = merged;
            break;
        }
        case 3:
            if (payload.data.remove(key) != map.remove(key))
                __builtin_trap();
            break;
        case 4:
            if (payload.data.take(key) != map.take(key))
                __builtin_trap();
            break;
        case 5: {
            const size_t from = in.next() % payloads.size();
            payload = payloads[from];
            map = maps[from];
            break;
        }
        case 6:
            payload.data[key] = value;
            map[key] = value;
            break;
        default:
            for (auto it = payload.data.begin(); it != payload.data.end(); ++it) {
                if (it.key().startsWith(u'a'))
                    it.value() = value;
            }
            for (auto it = map.begin(); it != map.end(); ++it) {
                if (it.key().startsWith(u'a'))
                    it.value() = value;
            }
            break;
        }
        if (!same(payload, map, false))
            __builtin_trap();
        // Now and then every payload, so a change that leaked into another
        // copy shows.
        if (step % 16 == 0) {
            for (size_t i = 0; i < payloads.size(); ++i) {
                if (!same(payloads[i], maps[i], true))
                    __builtin_trap();
            }
        }
    }
    for (size_t i = 0; i < payloads.size(); ++i) {
        if (!same(payloads[i], maps[i], true))
            __builtin_trap();
    }
    // What the JSON form writes reads back equal.
    for (const Payload& payload : payloads) {
        if (const auto written = payload.encodedJson()) {
            const auto again = Payload::fromEncodedJson(*written);
            if (!again || !(*again == payload))
                __builtin_trap();
        }
    }
    return 0;
}
