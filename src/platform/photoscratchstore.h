#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Scratch copies of photo library originals, so that a flow's payload can
// carry a real file path. Each copy lives in a UUID-named folder of its own
// under one owner-only root in the user's cache folder; runs remove theirs a
// while after they end, and start-up purges what is left over. Only such
// folders are ever removed: anything else placed in the root stays.
namespace PhotoScratchStore {

// "$XDG_CACHE_HOME/Ferrowisps/PhotoScratch" (in the test folder under the
// test flag).
QString scratchRoot();

// Writes a new copy named after the asset's local identifier ("/" becomes
// "_") with the extension the data's image format suggests ("jpg" when
// unknown). Nothing when the folder or the file cannot be written.
std::optional<QString> writeScratchCopy(const QByteArray& data, const QString& localIdentifier);

// Whether the path lies inside the scratch root (after resolving "." and "..").
bool isScratchFile(const QString& path);

// Removes a copy with its folder. A path that is not in a copy folder of the
// root is left alone. Errors are ignored.
void removeScratchFile(const QString& path);

// Removes every copy folder of the root last modified more than
// `maxAgeSeconds` before `now`.
void purgeScratchFiles(double maxAgeSeconds, const QDateTime& now);

}  // namespace PhotoScratchStore
