#include "platform/loadablemodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLoadableModule, "com.ferrowisps.app.modules")

namespace {

using ModuleEntry = const void* (*)();

QString moduleExecutableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists (or in a program without one).
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

LoadableModule::LoadableModule(QString name, QStringList folders) : m_name(std::move(name)), m_folders(std::move(folders))
{
}

QString LoadableModule::fileName() const
{
    return QStringLiteral("libferrowisps_%1.so").arg(m_name);
}

QStringList LoadableModule::defaultFolders()
{
    return {QDir::cleanPath(moduleExecutableFolder() + QStringLiteral("/../lib/ferrowisps"))};
}

std::expected<const void*, QString> LoadableModule::entry()
{
    std::call_once(m_once, [this] {
        QString path;
        for (const QString& folder : m_folders) {
            const QString candidate = folder + QLatin1Char('/') + fileName();
            if (QFileInfo(candidate).isFile()) {
                path = candidate;
                break;
            }
        }
        if (path.isEmpty()) {
            m_entry = std::unexpected(QStringLiteral("%1 was not found in %2")
                                          .arg(fileName(), m_folders.join(QStringLiteral(", "))));
        } else {
            // Never unloaded: the objects it handed out live as long as the
            // process.
            QLibrary library(path);
            if (!library.load()) {
                m_entry = std::unexpected(library.errorString());
            } else if (auto function = reinterpret_cast<ModuleEntry>(library.resolve("ferrowisps_module_entry"));
                       !function) {
                m_entry = std::unexpected(QStringLiteral("%1 has no module entry point").arg(path));
            } else if (const void* object = function(); !object) {
                m_entry = std::unexpected(QStringLiteral("%1 could not start").arg(path));
            } else {
                m_entry = object;
            }
        }
        if (!*m_entry)
            qCWarning(lcLoadableModule).noquote() << "The module" << m_name << "could not be loaded:" << m_entry->error();
    });
    return *m_entry;
}
