#pragma once

#include <QString>
#include <QStringList>

#include <expected>
#include <mutex>
#include <optional>

// A library only some nodes need (text recognition, PDF, HEIF, EXIF), built
// as a module of its own and loaded the first time it is asked for, so a start
// does not map it and the libraries behind it. A module exports one C
// function, "ferrowisps_module_entry", that answers a pointer to an object
// living as long as the process, of the interface its owner declares (for
// example HeifModule). Modules are looked for in "lib/ferrowisps" beside the
// folder of the running executable: build/lib/ferrowisps for the programs
// under build/, /usr/lib/ferrowisps for /usr/bin/ferrowisps. A loaded module
// stays loaded.
class LoadableModule {
public:
    // `name` "heif" is the file libferrowisps_heif.so.
    explicit LoadableModule(QString name, QStringList folders = defaultFolders());

    // The module's object, or why it could not be loaded (no such file in the
    // folders, a file that is no library, a library without the entry point).
    // Loaded once, on the first call; safe to call from several threads.
    std::expected<const void*, QString> entry();

    QString fileName() const;
    static QStringList defaultFolders();

private:
    QString m_name;
    QStringList m_folders;
    std::once_flag m_once;
    std::optional<std::expected<const void*, QString>> m_entry;
};

// The module's object as the interface its owner declares.
template <typename Interface>
std::expected<const Interface*, QString> loadedModule(LoadableModule& module)
{
    auto entry = module.entry();
    if (!entry)
        return std::unexpected(entry.error());
    return static_cast<const Interface*>(*entry);
}
