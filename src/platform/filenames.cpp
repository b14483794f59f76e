#include "platform/filenames.h"

namespace {

constexpr char16_t kFirstEscape = 0xDC80; // stands for the byte 0x80
constexpr char16_t kLastEscape = 0xDCFF;  // ... and 0xFF

// The length of the valid UTF-8 sequence starting at `at`, 0 when the byte
// there starts none (a stray continuation byte, an overlong or cut-off
// sequence, a surrogate or a code point past U+10FFFF).
qsizetype validSequenceAt(QByteArrayView bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80; // bounds of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // a surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // past U+10FFFF
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// Whether the unit at `i` is a lone surrogate standing for a byte; a low
// surrogate right after a high one is half of a character instead.
bool isEscapeAt(QStringView name, qsizetype i)
{
    const char16_t unit = name[i].unicode();
    return unit >= kFirstEscape && unit <= kLastEscape && !(i > 0 && name[i - 1].isHighSurrogate());
}

bool holdsEscapes(QStringView name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isEscapeAt(name, i))
            return true;
    }
    return false;
}

}  // namespace

QString decodeFileName(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    qsizetype run = 0; // start of the valid bytes not yet decoded
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = validSequenceAt(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        out += QString::fromUtf8(bytes.sliced(run, at - run));
        out += QChar(char16_t(0xDC00 + static_cast<unsigned char>(bytes[at])));
        run = ++at;
    }
    if (run == 0)
        return QString::fromUtf8(bytes);
    out += QString::fromUtf8(bytes.sliced(run));
    return out;
}

QByteArray encodeFileName(QStringView name)
{
    if (!holdsEscapes(name))
        return name.toUtf8();
    QByteArray out;
    out.reserve(name.size());
    qsizetype run = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isEscapeAt(name, i))
            continue;
        out += name.sliced(run, i - run).toUtf8();
        out += char(name[i].unicode() - 0xDC00);
        run = i + 1;
    }
    out += name.sliced(run).toUtf8();
    return out;
}
