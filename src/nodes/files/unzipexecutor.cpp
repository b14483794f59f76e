#include "nodes/files/unzipexecutor.h"

#include "model/codepointorder.h"
#include "engine/executionerror.h"
#include "model/imagepathresolver.h"
#include "model/safepathresolver.h"
#include "model/templateresolver.h"
#include "model/uuidtext.h"
#include "nodes/files/fileexecutorsupport.h"
#include "nodes/files/fileoperations.h"
#include "platform/privatescratchfolder.h"
#include "platform/timeoutscheduling.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <sys/stat.h>

using namespace filenode;

namespace {

NodeOutput unzipMissOutput(const Payload& input, const QString& code)
{
    return NodeOutput::payload(input.merging(Payload{
        {QStringLiteral("success"), PayloadValue::boolean(false)},
        {QStringLiteral("error"), PayloadValue::string(code)},
        {QStringLiteral("files"), PayloadValue::array({})},
        {QStringLiteral("fileCount"), PayloadValue::number(0)},
    }));
}

// The regular files below `extract`, in path order. Hidden names are neither
// listed nor entered. A link, or anything that resolves outside, is refused:
// extraction already refused both, this is the second line.
QStringList collectExtractedFiles(const QString& extract, const QString& root)
{
    QStringList files;
    QStringList pending{extract};
    while (!pending.isEmpty()) {
        const QString folder = pending.takeFirst();
        const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            if (name.startsWith(QLatin1Char('.')))
                continue;
            const QString path = folder + QLatin1Char('/') + name;
            struct stat info {};
            if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
                continue;
            if (S_ISLNK(info.st_mode))
                refuse(QStringLiteral("Refused: archive contains a symbolic-link entry (zip-slip risk): ") + path);
            if (!SafePathResolver::isAtOrInside(canonicalPath(path), root))
                refuse(QStringLiteral("Refused: archive entry escapes the extraction directory (zip-slip): ") + path);
            if (S_ISDIR(info.st_mode))
                pending.append(path);
            else if (S_ISREG(info.st_mode))
                files.append(path);
        }
    }
    // Ordered by the composed form of the path; the paths themselves stay as
    // the file system spells them.
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return lessByCodePoints(a.normalized(QString::NormalizationForm_C), b.normalized(QString::NormalizationForm_C));
    });
    return files;
}

} // namespace

QStringList UnzipExecutor::scratchFolderComponents()
{
    return {QStringLiteral("Ferrowisps"), QStringLiteral("UnzipScratch")};
}

NodeOutput UnzipExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const QString archiveText = ImagePathResolver::pathFromFileURL(
        ImagePathResolver::resolveImagePath(nodeconfig::text(node.config, QStringLiteral("archivePath")), input)).trimmed();
    if (archiveText.isEmpty())
        return unzipMissOutput(input, QStringLiteral("no_archive_path"));
    const auto archive = SafePathResolver::resolve(archiveText);
    if (!archive)
        refuse(QStringLiteral("This archive is in a protected location and can't be extracted directly."));
    const QString archivePath = *archive;
    if (!fileops::exists(archivePath))
        return unzipMissOutput(input, QStringLiteral("archive_not_found"));

    const QString destinationTemplate = nodeconfig::text(node.config, QStringLiteral("destination")).value_or(QString());
    const QString destinationText = destinationTemplate.isEmpty()
                                        ? childPath(parentPath(archivePath),
                                                    fileops::splitName(lastPathComponent(archivePath)).base)
                                        : resolveTemplate(destinationTemplate, input);
    if (SafePathResolver::normalizedPath(destinationText).isEmpty())
        refuse(QStringLiteral("Refused unsafe extraction destination: no destination folder"));
    const auto resolvedDestination = SafePathResolver::resolve(destinationText);
    if (!resolvedDestination)
        refuse(QStringLiteral("Refused unsafe extraction destination: ") + resolvedDestination.error().description());
    const QString destination = *resolvedDestination;
    const QString rule = nodeconfig::text(node.config, QStringLiteral("overwrite")).value_or(QStringLiteral("overwrite"));

    // Scratch: <private cache>/Ferrowisps/UnzipScratch/<UUID>/extract.
    const auto scratchBase = privateScratchFolder(scratchFolderComponents());
    if (!scratchBase)
        throw FileSystemError(FileError{0, scratchBase.error()});
    // Links resolved once: the files are later moved out by descriptors of
    // folders opened without following any link.
    const QString unit = canonicalPath(*scratchBase) + QLatin1Char('/') + uuidText(QUuid::createUuid());
    const QString extract = unit + QStringLiteral("/extract");
    fileops::orThrow(fileops::makeFolders(extract));
    ::chmod(QFile::encodeName(unit).constData(), 0700);
    const auto discardScratch = [&] { (void)fileops::removeItem(unit); };

    QStringList tooLong;
    QStringList madeFolders;
    try {
        tooLong = m_runner->unzip(archivePath, extract, destination);
    } catch (const ExecutionError&) {
        discardScratch();
        return unzipMissOutput(input, QStringLiteral("not_a_zip"));
    } catch (const UnsafeArchiveEntry& refused) {
        discardScratch();
        refuse(refused.message());
    } catch (...) {
        discardScratch();
        throw;
    }

    QStringList files;
    try {
        QStringList beside = QDir(unit).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        beside.removeAll(QStringLiteral("extract"));
        if (!beside.isEmpty()) {
            std::sort(beside.begin(), beside.end(), [](const QString& a, const QString& b) { return lessByCodePoints(a, b); });
            QStringList quoted;
            for (const QString& name : beside)
                quoted << QLatin1Char('"') + name + QLatin1Char('"');
            refuse(QStringLiteral("Refused: archive entry escaped the extraction directory (zip-slip): [")
                   + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'));
        }
        files = collectExtractedFiles(extract, canonicalPath(extract));
        madeFolders = fileops::orThrow(fileops::makeFolders(destination));
    } catch (...) {
        discardScratch();
        throw;
    }

    const QString canonicalDestination = canonicalPath(destination);
    const QString prefix = extract + QLatin1Char('/');
    PayloadList placedFiles;
    PayloadList failedFiles;
    QList<Payload> items;
    QStringList written;
    for (const QString& name : std::as_const(tooLong))
        failedFiles.append(PayloadValue::string(destination + QLatin1Char('/') + name));
    for (const QString& file : files) {
        const QString relative = file.startsWith(prefix) ? file.mid(prefix.size()) : lastPathComponent(file);
        const QString target = destination + QLatin1Char('/') + relative;
        // A folder inside the destination that is a link could carry a file
        // elsewhere: every target must stay below the destination.
        const auto checked = SafePathResolver::resolveItem(target);
        if (!checked || !SafePathResolver::isAtOrInside(canonicalPath(parentPath(checked->itemPath)), canonicalDestination)) {
            failedFiles.append(PayloadValue::string(target));
            continue;
        }
        if (fileops::exists(target) && rule == QLatin1String("skip"))
            continue;
        madeFolders += fileops::makeFolders(parentPath(target)).value_or(QStringList());
        const auto collision = rule == QLatin1String("suffix") ? fileops::Collision::Number : fileops::Collision::Replace;
        const auto moved = fileops::moveItem(file, target, collision);
        if (!moved) {
            failedFiles.append(PayloadValue::string(target));
            continue;
        }
        const QString placed = *moved;
        written.append(placed);
        placedFiles.append(PayloadValue::file(placed));
        items.append(input.merging(Payload{
            {QStringLiteral("filePath"), PayloadValue::file(placed)},
            {QStringLiteral("fileName"), PayloadValue::string(lastPathComponent(placed))},
            {QStringLiteral("index"), PayloadValue::number(double(items.size()))},
            {QStringLiteral("success"), PayloadValue::boolean(true)},
        }));
    }

    recordChanges(m_suppressor, context, QStringList{destination} + madeFolders + written);
    m_scheduler.schedule(QUuid::createUuid(), kScratchLifetimeSeconds, [unit] { (void)fileops::removeItem(unit); });

    Payload added{
        {QStringLiteral("destination"), PayloadValue::string(destination)},
        {QStringLiteral("files"), PayloadValue::array(placedFiles)},
        {QStringLiteral("fileCount"), PayloadValue::number(double(placedFiles.size()))},
        {QStringLiteral("success"), PayloadValue::boolean(true)},
    };
    // Only when something was left behind: flows read the usual shape otherwise.
    if (!failedFiles.isEmpty())
        added.data.insert(QStringLiteral("failedFiles"), PayloadValue::array(failedFiles));
    const Payload contents = input.merging(added);
    return NodeOutput::forEachWithScalar(items, QStringLiteral("outlet_contents"), contents, QStringLiteral("outlet_file"));
}
