#include "nodes/files/writedrafts.h"

#include "platform/appdatadirectory.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcDrafts, "com.ferrowisps.nodes.files.drafts")

const QString kNoteSuffix = QStringLiteral(".draft");

// The name fileops::helperPathBeside gives a Write File draft.
bool isWriteDraftName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..*\\.ferrowisps-write-[0-9a-z]+$"));
    return pattern.match(name).hasMatch();
}

}  // namespace

namespace WriteDrafts {

QString notesFolder()
{
    return appDataFolder() + QStringLiteral("/drafts");
}

Note::Note(const QString& draftPath, const QString& folder)
{
    if (!makePrivateFolder(folder).isEmpty())
        return;
    const QString path = folder + QLatin1Char('/') + QString::number(QRandomGenerator::global()->generate64(), 36)
                         + kNoteSuffix;
    QFile note(path);
    if (!note.open(QIODevice::WriteOnly | QIODevice::NewOnly) || note.write(draftPath.toUtf8()) < 0) {
        qCWarning(lcDrafts).noquote() << "A draft could not be noted in" << folder;
        return;
    }
    m_notePath = path;
}

Note::~Note()
{
    if (!m_notePath.isEmpty())
        QFile::remove(m_notePath);
}

int removeLeftovers(const QString& folder)
{
    int removed = 0;
    const QDir notes(folder);
    for (const QString& name : notes.entryList({QLatin1Char('*') + kNoteSuffix}, QDir::Files | QDir::Hidden)) {
        QFile note(notes.filePath(name));
        QString draft;
        if (note.open(QIODevice::ReadOnly))
            draft = QString::fromUtf8(note.readAll());
        note.close();
        struct stat status {};
        const QByteArray encoded = QFile::encodeName(draft);
        if (QDir::isAbsolutePath(draft) && isWriteDraftName(QFileInfo(draft).fileName())
            && ::lstat(encoded.constData(), &status) == 0 && (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))) {
            if (::unlink(encoded.constData()) == 0) {
                ++removed;
                qCInfo(lcDrafts).noquote() << "Removed a draft left by an earlier session:" << draft;
            } else {
                qCWarning(lcDrafts).noquote() << "A draft left by an earlier session could not be removed:" << draft;
            }
        }
        QFile::remove(note.fileName());
    }
    return removed;
}

}  // namespace WriteDrafts
