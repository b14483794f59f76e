// Paths reach the path guard from flow files, payloads and AI tool calls, so
// its reading of them must hold for any text: whatever it accepts is an
// absolute, clean, link-free path that lies in none of the protected places
// (the temporary folder aside), is not the root or the home folder, and is
// not a folder above a protected place or the program's folder.
#include "model/safepathresolver.h"

#include <cstddef>
#include <cstdint>

namespace {

// Folders that do not exist, so each input is read the same way every time.
const SafePathResolver::Places& places()
{
    static const SafePathResolver::Places fixed{QStringLiteral("/nonexistent-fuzz/home"),
                                                QStringLiteral("/nonexistent-fuzz/tmp"),
                                                QStringLiteral("/nonexistent-fuzz/program")};
    return fixed;
}

bool isAtOrInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

bool isAbove(const QString& path, const QString& folder)
{
    return path == u"/" || folder.startsWith(path + u'/');
}

void checkAccepted(const QString& resolved)
{
    if (!resolved.startsWith(u'/'))
        __builtin_trap();
    if (resolved.contains(QChar(0)))
        __builtin_trap(); // the system would stop reading the path there, short of what was checked
    const QStringList pieces = resolved.split(u'/');
    for (qsizetype i = 1; i < pieces.size(); ++i)
        if (pieces[i].isEmpty() || pieces[i] == u"." || pieces[i] == u"..")
            __builtin_trap();
    if (SafePathResolver::resolveSymbolicLinks(resolved) != resolved)
        __builtin_trap(); // the caller's operation must land where the check looked
    if (isAtOrInside(resolved, places().temp))
        return;
    const QString& home = places().home;
    QStringList guarded = SafePathResolver::protectedPrefixes(home);
    guarded << places().bundle;
    for (const QString& place : guarded)
        if (isAtOrInside(resolved, place) || isAbove(resolved, place))
            __builtin_trap();
    if (resolved == home || isAbove(resolved, home))
        __builtin_trap();
    const qsizetype slash = resolved.lastIndexOf(u'/');
    if (resolved.left(slash) == home && SafePathResolver::protectedHomeFiles().contains(resolved.mid(slash + 1)))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto resolved = SafePathResolver::resolve(text, places()))
        checkAccepted(*resolved);
    if (SafePathResolver::sanitizedFileName(text).contains(u':'))
        __builtin_trap();
    return 0;
}
