#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>

// Why a path was refused. The description is the text callers report as the
// failure of their node or tool.
struct SafePathError {
    enum class Kind { parentTraversal, deniedLocation, nulCharacter };

    Kind kind = Kind::parentTraversal;
    QString path;   // the offending input (traversal, NUL) or the resolved path (denied)

    QString description() const;
    bool operator==(const SafePathError&) const = default;
};

// The guard every executor and tool passes a path through before it writes,
// moves, renames, unzips, deletes or lists on disk. It resolves the path to an
// absolute, link-free location and refuses ".." climbs and places whose change
// could damage the system, the user's shell or credentials, or the application.
//
// Stateless; safe to call from any thread.
class SafePathResolver {
public:
    // The places the rules are written against. `system()` reads them from the
    // running process; tests may build their own.
    struct Places {
        QString home;     // the user's home folder, absolute, links resolved
        QString temp;     // the temporary folder, absolute, links resolved
        QString bundle;   // the folder of the running executable, links resolved
        static Places system();
    };

    // The resolved absolute path, or why it is refused. Callers must use the
    // returned path, not their input, for the file operation.
    [[nodiscard]] static std::expected<QString, SafePathError> resolve(const QString& path);
    [[nodiscard]] static std::expected<QString, SafePathError> resolve(const QString& path,
                                                                       const Places& places);

    // An item named by a path, for callers that act on the item itself (move,
    // rename, trash, delete): `itemPath` has the links of its folders resolved
    // but not its own last component, so a symbolic link stays the link;
    // `targetPath` is resolve()'s fully resolved path. Refused when either the
    // place of the item or where it leads is refused.
    struct ResolvedItem {
        QString itemPath;
        QString targetPath;
        bool operator==(const ResolvedItem&) const = default;
    };
    [[nodiscard]] static std::expected<ResolvedItem, SafePathError> resolveItem(const QString& path);
    [[nodiscard]] static std::expected<ResolvedItem, SafePathError> resolveItem(const QString& path,
                                                                                const Places& places);

    // Trims blanks and line breaks and strips wrapping quote pairs (straight
    // or curly, double or single), layer by layer.
    static QString normalizedPath(const QString& text);
    // Whether `path` is `folder` or lies below it (both normalized absolute
    // paths; an empty folder contains nothing).
    static bool isAtOrInside(const QString& path, const QString& folder);

    // Cleans a file name proposed by an AI model: drops a leading label such
    // as "filename:" and turns every remaining ":" into "-".
    static QString sanitizedFileName(const QString& proposed);

    // Protected locations for the given home folder, in checking order.
    static QStringList protectedPrefixes(const QString& home);
    // Shell and credential files directly in the home folder.
    static const QSet<QString>& protectedHomeFiles();

    // Resolves symbolic links in an absolute, cleaned path. Components that do
    // not exist are kept as written, so a link anywhere in the existing part
    // (also a dangling one) is followed.
    static QString resolveSymbolicLinks(const QString& absolutePath);

private:
    // The location rules for an absolute, cleaned path whose links are
    // already resolved (or which is taken as it stands).
    static std::expected<QString, SafePathError> checkedLocation(const QString& resolved, const Places& places);
};
