// Unzipping runs on archives from anywhere. Whatever the bytes, extraction
// either refuses or writes regular files and folders below its destination:
// nothing beside it, and no link inside it.
#include "engine/executionerror.h"
#include "nodes/files/archiverunning.h"
#include "nodes/files/fileoperations.h"
#include "nodes/files/libarchiverunner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 0;
    const QString archive = sandbox.filePath(QStringLiteral("input.zip"));
    const QString destination = sandbox.filePath(QStringLiteral("out"));
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QDir().mkpath(destination);
    try {
        // Small limits keep each input quick; bombs are refused at them.
        (void)LibArchiveRunner(ExtractionLimits{64LL << 20, 10'000}).unzip(archive, destination, QString());
    } catch (const ExecutionError&) {
    } catch (const UnsafeArchiveEntry&) {
    } catch (const FileSystemError&) {
    }
    // Only the archive and the destination folder stand in the sandbox.
    const QStringList beside = QDir(sandbox.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                             | QDir::NoDotAndDotDot);
    if (beside.size() != 2 || !beside.contains(QStringLiteral("input.zip")) || !beside.contains(QStringLiteral("out")))
        std::abort();
    QDirIterator it(destination, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (entry.isSymLink() || !(entry.isFile() || entry.isDir()))
            std::abort();
    }
    return 0;
}
