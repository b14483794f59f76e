#include "model/safepathresolver.h"

#include "platform/filenames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// True when `folder` lies strictly below `path`: deleting or replacing `path`
// would take `folder` with it.
bool isStrictAncestorOf(const QString& path, const QString& folder)
{
    if (path == QLatin1String("/"))
        return folder.startsWith(QLatin1Char('/')) && folder != path;
    return folder.startsWith(path + QLatin1Char('/'));
}

QString linkFreePath(const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    return SafePathResolver::resolveSymbolicLinks(cleaned);
}

QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString readLink(const QString& path)
{
    const QByteArray encoded = encodeFileName(path);
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(encoded.constData(), buffer.data(), size_t(buffer.size()));
    if (length < 0)
        return {};
    buffer.truncate(length);
    return decodeFileName(buffer);
}

} // namespace

QString SafePathError::description() const
{
    switch (kind) {
    case Kind::parentTraversal:
        return QStringLiteral("Path contains '..' traversal which is not allowed: ") + path;
    case Kind::deniedLocation:
        return QStringLiteral("Path is in a protected location: ") + path;
    case Kind::nulCharacter:
        return QStringLiteral("Path contains a NUL character, which no file name can hold: ")
               + QString(path).replace(QChar(0), QStringLiteral("\\0"));
    }
    return {};
}

SafePathResolver::Places SafePathResolver::Places::system()
{
    Places places;
    places.home = linkFreePath(QDir::homePath());
    places.temp = linkFreePath(QDir::tempPath());
    // The executable does not move while the process runs; work it out once
    // (thread-safe static), not on every call from every executor thread.
    static const QString bundle = [] {
        const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        QString folder = !exe.isEmpty() ? QFileInfo(exe).path()
                         : QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                        : QString();
        return folder.isEmpty() ? QString() : linkFreePath(folder);
    }();
    places.bundle = bundle;
    return places;
}

QStringList SafePathResolver::protectedPrefixes(const QString& home)
{
    // The data folder lives in ~/.local; launch agents and services live under
    // /etc and ~/.config; keys and tokens of other tools in the hidden folders
    // of the home folder; the system's own files under the root folders below,
    // and sockets of running services (the container daemon's among them)
    // under /run.
    return {
        home + QStringLiteral("/.local"),
        home + QStringLiteral("/.ssh"),
        home + QStringLiteral("/.config"),
        home + QStringLiteral("/.aws"),
        home + QStringLiteral("/.gnupg"),
        home + QStringLiteral("/.docker"),
        home + QStringLiteral("/.kube"),
        home + QStringLiteral("/.password-store"),
        QStringLiteral("/etc"),
        QStringLiteral("/var"),
        QStringLiteral("/usr"),
        QStringLiteral("/bin"),
        QStringLiteral("/sbin"),
        QStringLiteral("/lib"),
        QStringLiteral("/lib32"),
        QStringLiteral("/lib64"),
        QStringLiteral("/boot"),
        QStringLiteral("/proc"),
        QStringLiteral("/sys"),
        QStringLiteral("/dev"),
        QStringLiteral("/run"),
    };
}

const QSet<QString>& SafePathResolver::protectedHomeFiles()
{
    static const QSet<QString> files = {
        QStringLiteral(".zshrc"),   QStringLiteral(".bashrc"),       QStringLiteral(".profile"),
        QStringLiteral(".zprofile"), QStringLiteral(".bash_profile"), QStringLiteral(".gitconfig"),
        QStringLiteral(".npmrc"),   QStringLiteral(".pypirc"),       QStringLiteral(".zshenv"),
        QStringLiteral(".bash_login"), QStringLiteral(".netrc"),    QStringLiteral(".git-credentials"),
    };
    return files;
}

QString SafePathResolver::normalizedPath(const QString& text)
{
    static const QChar pairs[][2] = {
        {QChar(0x0022), QChar(0x0022)},
        {QChar(0x0027), QChar(0x0027)},
        {QChar(0x201C), QChar(0x201D)},
        {QChar(0x2018), QChar(0x2019)},
    };
    QString result = text.trimmed();
    for (;;) {
        if (result.size() < 2)
            return result;
        bool stripped = false;
        for (const auto& pair : pairs) {
            if (result.front() == pair[0] && result.back() == pair[1]) {
                result = result.mid(1, result.size() - 2).trimmed();
                stripped = true;
                break;
            }
        }
        if (!stripped)
            return result;
    }
}

QString SafePathResolver::sanitizedFileName(const QString& proposed)
{
    static const char* const labels[] = {"filename", "file name", "name", "slug", "output", "answer"};
    QString name = normalizedPath(proposed);
    for (const char* label : labels) {
        const QString text = QString::fromLatin1(label);
        if (name.size() > text.size() && name.startsWith(text, Qt::CaseInsensitive)
            && name.at(text.size()) == QLatin1Char(':')) {
            name = normalizedPath(trimmedSpacesAndTabs(name.mid(text.size() + 1)));
            break;
        }
    }
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    return name;
}

QString SafePathResolver::resolveSymbolicLinks(const QString& absolutePath)
{
    // Walk component by component so that a link is followed even when what
    // lies after it (or what it points to) does not exist yet: a write through
    // a dangling link lands where the link points, so that is what gets checked.
    QStringList pending = absolutePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList resolved;
    int linksFollowed = 0;
    bool missing = false;
    while (!pending.isEmpty()) {
        const QString piece = pending.takeFirst();
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            if (!resolved.isEmpty())
                resolved.removeLast();
            continue;
        }
        if (missing) {
            resolved.append(piece);
            continue;
        }
        const QString candidate = QLatin1Char('/') + (resolved + QStringList{piece}).join(QLatin1Char('/'));
        struct stat info {};
        if (::lstat(encodeFileName(candidate).constData(), &info) != 0) {
            // Nothing below a missing folder can exist either.
            missing = true;
            resolved.append(piece);
            continue;
        }
        if (S_ISLNK(info.st_mode) && linksFollowed < 40) {
            ++linksFollowed;
            const QString target = readLink(candidate);
            if (!target.isEmpty()) {
                if (target.startsWith(QLatin1Char('/')))
                    resolved.clear();
                pending = target.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
                continue;
            }
        }
        resolved.append(piece);
    }
    return QLatin1Char('/') + resolved.join(QLatin1Char('/'));
}

std::expected<QString, SafePathError> SafePathResolver::resolve(const QString& path)
{
    return resolve(path, Places::system());
}

std::expected<QString, SafePathError> SafePathResolver::resolve(const QString& path,
                                                                const Places& places)
{
    using Kind = SafePathError::Kind;
    const QString cleaned = normalizedPath(path);
    // The system reads a path only up to its first NUL, so "/etc\0" would be
    // checked as one place and used as another.
    if (cleaned.contains(QChar(0)))
        return std::unexpected(SafePathError{Kind::nulCharacter, cleaned});
    if (cleaned.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(QLatin1String("..")))
        return std::unexpected(SafePathError{Kind::parentTraversal, cleaned});

    QString expanded = cleaned;
    if (expanded == QLatin1String("~"))
        expanded = places.home;
    else if (expanded.startsWith(QLatin1String("~/")))
        expanded = places.home + expanded.mid(1);
    if (!expanded.startsWith(QLatin1Char('/')))
        expanded = QDir::currentPath() + QLatin1Char('/') + expanded;
    const QString resolved = resolveSymbolicLinks(QDir::cleanPath(expanded));
    if (resolved.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(QLatin1String("..")))
        return std::unexpected(SafePathError{Kind::parentTraversal, resolved});
    return checkedLocation(resolved, places);
}

std::expected<SafePathResolver::ResolvedItem, SafePathError> SafePathResolver::resolveItem(const QString& path)
{
    return resolveItem(path, Places::system());
}

std::expected<SafePathResolver::ResolvedItem, SafePathError>
SafePathResolver::resolveItem(const QString& path, const Places& places)
{
    auto target = resolve(path, places);
    if (!target)
        return std::unexpected(target.error());
    // resolve() has refused "..", NUL and every protected target; what is left
    // is to find the item itself: the links in its folders followed, its own
    // name kept.
    QString expanded = normalizedPath(path);
    if (expanded == QLatin1String("~"))
        expanded = places.home;
    else if (expanded.startsWith(QLatin1String("~/")))
        expanded = places.home + expanded.mid(1);
    if (!expanded.startsWith(QLatin1Char('/')))
        expanded = QDir::currentPath() + QLatin1Char('/') + expanded;
    const QString cleaned = QDir::cleanPath(expanded);
    const qsizetype slash = cleaned.lastIndexOf(QLatin1Char('/'));
    const QString name = cleaned.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String("."))
        return ResolvedItem{*target, *target};
    const QString folder = resolveSymbolicLinks(slash <= 0 ? QStringLiteral("/") : cleaned.left(slash));
    const QString item = folder == QLatin1String("/") ? QLatin1Char('/') + name : folder + QLatin1Char('/') + name;
    if (item == *target)
        return ResolvedItem{item, item};
    // A link is judged both where it leads and where it lies: removing a link
    // inside a protected folder changes that folder.
    auto itemPlace = checkedLocation(item, places);
    if (!itemPlace)
        return std::unexpected(itemPlace.error());
    return ResolvedItem{item, *target};
}

std::expected<QString, SafePathError> SafePathResolver::checkedLocation(const QString& resolved,
                                                                        const Places& places)
{
    using Kind = SafePathError::Kind;
    const QStringList protectedPlaces = protectedPrefixes(places.home);

    // A temporary folder that is the root, the home folder or a folder above a
    // protected place (a misconfigured TMPDIR) must not open up the system.
    QString temp = places.temp;
    if (temp.size() > 1 && temp.endsWith(QLatin1Char('/')))
        temp.chop(1);
    bool tempIsSane = !temp.isEmpty() && temp != QLatin1String("/") && temp != places.home
                      && !isStrictAncestorOf(temp, places.home);
    for (const QString& place : protectedPlaces)
        tempIsSane = tempIsSane && temp != place && !isStrictAncestorOf(temp, place);
    if (tempIsSane && isAtOrInside(resolved, temp))
        return resolved;

    const auto denied = [&] { return std::unexpected(SafePathError{Kind::deniedLocation, resolved}); };
    for (const QString& place : protectedPlaces) {
        if (isAtOrInside(resolved, place))
            return denied();
    }
    const QFileInfo info(resolved);
    if (info.path() == places.home && protectedHomeFiles().contains(info.fileName()))
        return denied();
    if (!places.bundle.isEmpty() && isAtOrInside(resolved, places.bundle))
        return denied();

    // Removing or replacing a folder takes everything below it: the root, the
    // home folder and every folder above a protected place are refused too.
    if (resolved == QLatin1String("/") || resolved == places.home)
        return denied();
    for (const QString& place : protectedPlaces) {
        if (isStrictAncestorOf(resolved, place))
            return denied();
    }
    if (!places.bundle.isEmpty() && isStrictAncestorOf(resolved, places.bundle))
        return denied();
    return resolved;
}

bool SafePathResolver::isAtOrInside(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}
