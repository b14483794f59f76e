// The Notes, Reminders and Music nodes read what their scripts print, and
// that text holds whatever the user's notes and reminders hold. The readers
// take any text; start positions are either an error or a finite number.
#include "nodes/system/applescriptreplies.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QStringList& record : appleScriptRecords(text)) {
        if (record.isEmpty())
            std::abort();
    }
    (void)parseNoteSearchResults(text);
    (void)parseReminderListResults(text);
    for (const QString& name : parseReminderListNames(text)) {
        if (name.isEmpty())
            std::abort();
    }
    (void)parseMusicStatus(text);
    if (const auto position = parseStartPosition(text); position && !std::isfinite(*position))
        std::abort();
    return 0;
}
