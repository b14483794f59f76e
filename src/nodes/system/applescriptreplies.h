#pragma once

#include "model/payloadvalue.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// Readers of what the Notes, Reminders and Music scripts print. Each takes
// the raw standard output and never fails on any text.

// Records end with ASCII 30 and their fields are split by ASCII 31; the text
// is trimmed first and empty records are dropped.
QList<QStringList> appleScriptRecords(const QString& output);

// Notes search: records of title, snippet, folder and id; shorter records are
// dropped, extra fields ignored.
PayloadList parseNoteSearchResults(const QString& output);

// Reminders list: title, then due date (empty when missing), then priority
// ("0" when missing).
PayloadList parseReminderListResults(const QString& output);

// Reminders list names: one per line, empty lines dropped.
QStringList parseReminderListNames(const QString& output);

// Music status: "name\tartist\talbum\ttrue" while playing.
struct MusicStatus {
    QString trackName;
    QString artistName;
    QString albumName;
    bool playing = false;
    bool operator==(const MusicStatus&) const = default;
};
MusicStatus parseMusicStatus(const QString& output);

// A start position: seconds, "mm:ss" or "h:mm:ss" (pieces unbounded, empty
// pieces dropped). Errors are the user-facing messages.
std::expected<double, QString> parseStartPosition(const QString& text);

// A configured count truncated toward zero and kept inside the 64-bit range.
qint64 truncatedCount(double value);
