#include "builder/configvalue.h"

#include "model/blanktrim.h"

#include <QDir>
#include <QRegularExpression>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

std::optional<qint64> decimalInteger(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype start = (text.front() == u'+' || text.front() == u'-') ? 1 : 0;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return std::nullopt;
    }
    // from_chars takes a minus sign but no plus sign.
    const QByteArray digits = text.mid(text.front() == u'+' ? 1 : 0).toLatin1();
    qint64 value = 0;
    const auto result = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
    if (result.ec != std::errc() || result.ptr != digits.constData() + digits.size())
        return std::nullopt;
    return value;
}

// The C library's reading in the "C" locale, whole text consumed, finite only.
std::optional<double> finiteDouble(const QString& text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (text.isEmpty() || text.front().isSpace() || !cLocale)
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    if (end != bytes.constData() + bytes.size() || end == bytes.constData())
        return std::nullopt;
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

QString homeOfUser(const QString& name)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9._-]+$"));
    if (!plainName.match(name).hasMatch())
        return {};
    const QByteArray user = name.toLatin1();
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwnam_r(user.constData(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        if (buffer.size() > (1 << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
    if (!found || !found->pw_dir)
        return {};
    return QString::fromLocal8Bit(found->pw_dir);
}

} // namespace

QString expandedTilde(const QString& path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString name = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (name.isEmpty())
        return QDir::homePath() + rest;
    const QString home = homeOfUser(name);
    if (home.isEmpty())
        return path;
    return home + rest;
}

AnyCodable coerceConfigValue(const QString& value, ConfigFieldType fieldType, const QString& nodeRef,
                             const QString& key, QList<ApplyError>& warnings)
{
    if (value.contains(QStringLiteral("{{")))
        return AnyCodable(value);
    const QString trimmed = trimmedSpaceSeparators(value);
    switch (fieldType) {
    case ConfigFieldType::Number:
        if (const auto integer = decimalInteger(trimmed))
            return AnyCodable(*integer);
        if (const auto number = finiteDouble(trimmed))
            return AnyCodable(*number);
        warnings.append(ApplyError::InvalidFieldValue{nodeRef, key, value, QStringLiteral("number")});
        return AnyCodable(value);
    case ConfigFieldType::Boolean: {
        const QString lower = trimmed.toLower();
        if (lower == u"true")
            return AnyCodable(true);
        if (lower == u"false")
            return AnyCodable(false);
        warnings.append(
            ApplyError::InvalidFieldValue{nodeRef, key, value, QStringLiteral("boolean (true or false)")});
        return AnyCodable(value);
    }
    default:
        return AnyCodable(value);
    }
}

ConfigValidation validateConfigValue(const QString& value, const QString& key, const QString& nodeRef,
                                     const NodeTypeDefinition& definition)
{
    const ConfigFieldSchema* field = nullptr;
    for (const ConfigFieldSchema& candidate : definition.configSchema) {
        if (candidate.id == key) {
            field = &candidate;
            break;
        }
    }
    ConfigValidation result;
    if (!field) {
        QStringList validKeys;
        for (const ConfigFieldSchema& candidate : definition.configSchema)
            validKeys.append(candidate.id);
        result.typedValue = AnyCodable(value);
        result.warnings.append(ApplyError::UnknownConfigKey{nodeRef, key, validKeys});
        return result;
    }
    if (field->fieldType == ConfigFieldType::Dropdown && field->options) {
        QStringList allowed;
        bool listed = false;
        for (const DropdownOption& option : *field->options) {
            allowed.append(option.id);
            listed = listed || option.id == value;
        }
        if (!listed)
            result.warnings.append(ApplyError::InvalidDropdownValue{nodeRef, key, value, allowed});
    }
    QString text = value;
    if (field->fieldType == ConfigFieldType::FilePath || field->fieldType == ConfigFieldType::DirectoryPath)
        text = expandedTilde(text);
    result.typedValue = coerceConfigValue(text, field->fieldType, nodeRef, key, result.warnings);
    result.applied = true;
    return result;
}
