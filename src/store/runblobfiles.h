#pragma once

#include "model/payload.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <optional>

// Large run values live in files beside the database: one folder per run
// (named by the run id) under the blob root, one file per spilled value
// holding exactly the value's measured JSON form.

// A value whose JSON form is longer than this many bytes leaves the stored
// record for a file of its own.
inline constexpr std::int64_t kRunBlobSpillLimit = 65536;

// <blobRoot>/<run id text>.
QString runBlobFolder(const QString& blobRoot, const QUuid& runID);

// The file name of one spilled value: prefix + "-" + key + ".blob". "/" and
// ":" become "_" when the file is written (the key in the record stays as it
// is); RunBlobNames keeps names that then coincide apart.
QString runBlobFileName(const QString& prefix, const QString& key);

// The file names already given to the values spilled from one record (or
// one execution). A name whose "/" and ":" became "_" and which another value
// already took gets "-2", "-3", ... before ".blob"; every other name stays
// exactly as the rule gives it.
class RunBlobNames {
public:
    // The name a value spilled under `name` would be written to now.
    QString available(const QString& name) const;
    void claim(const QString& fileName) { m_taken.insert(fileName); }

private:
    QSet<QString> m_taken;
};

// The value, or a blob reference to the file it was moved to when its JSON
// form is longer than `limit` bytes (then `fileName` is claimed in `names`).
// Blob references stay as they are. Never fails: a value that cannot be
// written stays inline.
PayloadValue spillValue(const PayloadValue& value, std::int64_t limit, const QString& folder, const QString& fileName,
                        RunBlobNames& names);

// The payload with every top-level value longer than the limit moved into a
// file of `folder` (named from `prefix` and the key) and replaced by a blob
// reference. Keys without "/" and ":" claim their names first, so they keep
// them whatever other keys look like. Never fails.
std::optional<Payload> spillLargeValues(const std::optional<Payload>& payload, const QString& folder,
                                        const QString& prefix, RunBlobNames& names);

// The payload with its top-level blob references replaced by the values read
// from their files. Only files that lie inside `runFolder` are read: a
// reference that points elsewhere (an imported or edited record), a missing
// file or content that is not a value stays a reference.
std::optional<Payload> resolveBlobRefs(const std::optional<Payload>& payload, const QString& runFolder);

// When the entry in a run folder's place was last changed (a link's own time,
// not its target's), or none when there is no such entry.
std::optional<std::chrono::system_clock::time_point> runBlobFolderModified(const QString& blobRoot,
                                                                           const QUuid& runID);

// Removes a run's folder with everything in it; a missing folder is no error
// and a failure is passed over.
void removeRunBlobFolder(const QString& blobRoot, const QUuid& runID);
