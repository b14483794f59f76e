// The fetch guard reads URL texts a model writes. For any text: the check
// either admits it or refuses it with one of its own errors; what it admits,
// the redirect check admits too; and an admitted host is neither a loopback
// name nor a blocked address literal in any of the forms the address parsers
// accept.
#include "agent/webfetchtool.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    bool admitted = false;
    std::optional<GuardedURL> url;
    try {
        url = WebFetchTool::validate(text);
        admitted = true;
    } catch (const AgentToolError&) {
    }
    if (admitted != WebFetchTool::isAllowedRedirect(text))
        __builtin_trap();
    if (!admitted)
        return 0;
    if (!url->host || url->host->isEmpty())
        __builtin_trap();
    if (url->scheme != QLatin1String("http") && url->scheme != QLatin1String("https"))
        __builtin_trap();
    const QString key = WebFetchTool::hostKey(*url->host);
    if (key == QLatin1String("localhost") || key.endsWith(QLatin1String(".localhost")))
        __builtin_trap();
    if (const auto v4 = WebFetchTool::ipv4Bytes(key); v4 && WebFetchTool::isBlockedIPv4(*v4))
        __builtin_trap();
    if (const auto v6 = WebFetchTool::ipv6Bytes(key); v6 && WebFetchTool::isBlockedIPv6(*v6))
        __builtin_trap();
    return 0;
}
