#include "nodes/files/pdfpageimagestore.h"

#include "model/uuidtext.h"
#include "nodes/files/fileoperations.h"
#include "platform/appdatadirectory.h"
#include "platform/privatescratchfolder.h"

#include <QFile>

PDFPageImageStore::PDFPageImageStore(QString root)
    : m_sessionName(uuidText(QUuid::createUuid())), m_inPrivateCache(root.isEmpty())
{
    m_sessionDir = (m_inPrivateCache ? userCacheDirectory() + QLatin1Char('/') + QString::fromLatin1(kFolderName) : root)
                   + QLatin1Char('/') + m_sessionName;
}

std::expected<QString, QString> PDFPageImageStore::store(const QByteArray& pngData, qint64 pageIndex) const
{
    QString folder = m_sessionDir;
    if (m_inPrivateCache) {
        const auto made = privateScratchFolder({QString::fromLatin1(kFolderName), m_sessionName});
        if (!made)
            return std::unexpected(made.error());
        folder = *made;
    } else if (const QString failure = makePrivateFolder(folder); !failure.isEmpty()) {
        return std::unexpected(failure);
    }
    const QString path = folder + QStringLiteral("/page-%1-%2.png").arg(pageIndex).arg(uuidText(QUuid::createUuid()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(pngData) != pngData.size()) {
        const QString reason = file.errorString();
        file.remove();
        return std::unexpected(QStringLiteral("Could not write \"%1\": %2").arg(path, reason));
    }
    return path;
}

void PDFPageImageStore::purgeAll()
{
    (void)fileops::removeItem(userCacheDirectory() + QLatin1Char('/') + QString::fromLatin1(kFolderName));
}
