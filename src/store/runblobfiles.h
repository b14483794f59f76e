#pragma once

#include "model/payload.h"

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

// The file name of one spilled value: prefix + "-" + key + ".blob". "%", "/"
// and ":" in the key are written as "%25", "%2F" and "%3A", so two keys that
// differ only there (or against "_") never share a file.
QString runBlobFileName(const QString& prefix, const QString& key);

// The payload with every top-level value longer than the limit moved into a
// file of `folder` (named from `prefix` and the key) and replaced by a blob
// reference. Values that already are references stay as they are. Never
// fails: a value that cannot be written stays inline.
std::optional<Payload> spillLargeValues(const std::optional<Payload>& payload, const QString& folder,
                                        const QString& prefix);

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
