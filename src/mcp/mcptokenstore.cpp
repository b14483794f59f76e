#include "mcp/mcptokenstore.h"

#include "platform/appdatadirectory.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText(const QString& what, const QString& path)
{
    return what + QStringLiteral(" ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

MCPTokenStore::MCPTokenStore(QString baseDirectory) : m_base(std::move(baseDirectory)) { }

MCPTokenStore MCPTokenStore::application()
{
    return MCPTokenStore(appDataFolder());
}

QString MCPTokenStore::tokenPath() const
{
    return QDir(m_base).filePath(QStringLiteral("mcp-token"));
}

QString MCPTokenStore::portPath() const
{
    return QDir(m_base).filePath(QStringLiteral("mcp-port"));
}

std::expected<void, QString> MCPTokenStore::ensureDirectory() const
{
    const QString problem = makePrivateFolder(m_base);
    if (!problem.isEmpty())
        return std::unexpected(problem);
    return {};
}

std::expected<void, QString> MCPTokenStore::writeFile(const QString& path, const QByteArray& bytes) const
{
    if (auto ready = ensureDirectory(); !ready)
        return ready;
    // The content never exists with wider rights: the temporary file is
    // created exclusively as 0600, filled, synced and renamed over the old
    // one, so a reader sees the old or the new content, never a mix.
    QByteArray suffix(8, '\0');
    if (getrandom(suffix.data(), size_t(suffix.size()), 0) != suffix.size())
        return std::unexpected(errnoText(QStringLiteral("Cannot name a temporary file for"), path));
    const QString temporary = path + QStringLiteral(".tmp-") + QString::fromLatin1(suffix.toHex());
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::unexpected(errnoText(QStringLiteral("Cannot create"), temporary));
    auto fail = [&](const QString& what) {
        const QString message = errnoText(what, temporary);
        ::close(fd);
        ::unlink(temporaryName.constData());
        return std::unexpected(message);
    };
    // A restrictive umask could have taken the owner's rights too.
    if (::fchmod(fd, 0600) != 0)
        return fail(QStringLiteral("Cannot set the rights of"));
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(QStringLiteral("Cannot write"));
        written += n;
    }
    if (::fsync(fd) != 0)
        return fail(QStringLiteral("Cannot sync"));
    if (::close(fd) != 0) {
        ::unlink(temporaryName.constData());
        return std::unexpected(errnoText(QStringLiteral("Cannot close"), temporary));
    }
    if (::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString message = errnoText(QStringLiteral("Cannot replace"), path);
        ::unlink(temporaryName.constData());
        return std::unexpected(message);
    }
    return {};
}

std::expected<void, QString> MCPTokenStore::writeToken(const QString& token) const
{
    return writeFile(tokenPath(), token.toUtf8());
}

std::expected<void, QString> MCPTokenStore::writePort(quint16 port) const
{
    return writeFile(portPath(), QByteArray::number(port));
}

std::optional<QString> MCPTokenStore::readText(const QString& path, qint64 limit) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> MCPTokenStore::readToken() const
{
    return readText(tokenPath(), maxTokenBytes);
}

std::optional<qint64> MCPTokenStore::readPort() const
{
    const auto text = readText(portPath(), maxPortBytes);
    if (!text)
        return std::nullopt;
    QString digits = *text;
    bool negative = false;
    if (digits.startsWith(u'+') || digits.startsWith(u'-')) {
        negative = digits.startsWith(u'-');
        digits.remove(0, 1);
    }
    if (digits.isEmpty() || !std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return negative ? -value : value;
}

std::expected<QString, QString> generateMCPToken()
{
    QByteArray bytes(32, '\0');
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + filled, size_t(bytes.size() - filled), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::unexpected(QStringLiteral("The system's secure random source failed: ")
                                   + QString::fromLocal8Bit(std::strerror(errno)));
        filled += n;
    }
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
