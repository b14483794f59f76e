#include "app/desktopintegration.h"

#include "platform/appdatadirectory.h"
#include "ui/common/appearance.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace DesktopIntegration {

namespace {

Q_LOGGING_CATEGORY(lcDesktop, "com.ferrowisps.app.desktop")
Q_LOGGING_CATEGORY(lcLoginItem, "com.ferrowisps.app.mcp-app")

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Writes `content` unless the file already holds exactly that.
bool writeIfDifferent(const QString& path, const QByteArray& content, QString& error)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return false;
    existing.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace

QString desktopEntryPath() { return dataHome() + QStringLiteral("/applications/") + applicationID + QStringLiteral(".desktop"); }
QString mimePackagePath() { return dataHome() + QStringLiteral("/mime/packages/") + applicationID + QStringLiteral(".xml"); }
QString iconPath() { return dataHome() + QStringLiteral("/icons/hicolor/256x256/apps/") + applicationID + QStringLiteral(".png"); }
QString autostartPath() { return configHome() + QStringLiteral("/autostart/") + loginItemID + QStringLiteral(".desktop"); }

QString quotedExec(const QString& executable, const QStringList& arguments)
{
    auto quote = [](QString text) {
        QString out;
        for (QChar c : text) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                out += QLatin1Char('\\');
            out += c;
        }
        // A per cent sign is a field code unless doubled.
        out.replace(QLatin1Char('%'), QStringLiteral("%%"));
        return QLatin1Char('"') + out + QLatin1Char('"');
    };
    QStringList parts{quote(executable)};
    for (const QString& argument : arguments)
        parts << quote(argument);
    return parts.join(QLatin1Char(' '));
}

QString desktopEntryText(const QString& executable)
{
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Ferrowisps\n"
               "GenericName=Automation Flows\n"
               "Comment=Draw flows of nodes that triggers start\n"
               "Exec=%1 %F\n"
               "Icon=%2\n"
               "Terminal=false\n"
               "Categories=Utility;Development;\n"
               "MimeType=%3;\n"
               "StartupNotify=true\n"
               "StartupWMClass=ferrowisps\n")
        .arg(quotedExec(executable), applicationID, flowMimeType);
}

QString mimePackageText()
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "  <mime-type type=\"%1\">\n"
               "    <comment>Ferrowisps flow</comment>\n"
               "    <sub-class-of type=\"application/json\"/>\n"
               "    <glob pattern=\"*.ferrowisp\"/>\n"
               "    <icon name=\"%2\"/>\n"
               "  </mime-type>\n"
               "</mime-info>\n")
        .arg(flowMimeType, applicationID);
}

QString autostartText(const QString& executable)
{
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Ferrowisps (agent access)\n"
               "Comment=Keeps Ferrowisps running in the background so assistants can run flows\n"
               "Exec=%1\n"
               "Icon=%2\n"
               "Terminal=false\n"
               "NoDisplay=true\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(quotedExec(executable, {hiddenArgument}), applicationID);
}

Result install(const QString& executable, bool waitForDatabase)
{
    Result result;
    QString error;
    result.changed |= writeIfDifferent(desktopEntryPath(), desktopEntryText(executable).toUtf8(), error);
    const bool mimeChanged = writeIfDifferent(mimePackagePath(), mimePackageText().toUtf8(), error);
    result.changed |= mimeChanged;

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    namedAppImage(QStringLiteral("AppIconLight"), 256).save(&buffer, "PNG");
    result.changed |= writeIfDifferent(iconPath(), png, error);

    if (mimeChanged || !QFileInfo::exists(dataHome() + QStringLiteral("/mime/mime.cache"))) {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
        if (tool.isEmpty()) {
            qCInfo(lcDesktop) << "update-mime-database is missing; flow files are recognised by name only";
        } else if (waitForDatabase) {
            QProcess process;
            process.start(tool, {dataHome() + QStringLiteral("/mime")});
            if (!process.waitForFinished(30000) || process.exitCode() != 0)
                error = QStringLiteral("update-mime-database failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        } else {
            QProcess::startDetached(tool, {dataHome() + QStringLiteral("/mime")});
        }
    }
    result.error = error;
    if (!error.isEmpty())
        qCWarning(lcDesktop).noquote() << "Desktop integration incomplete:" << error;
    return result;
}

bool loginItemEnabled()
{
    return QFileInfo::exists(autostartPath());
}

Result updateLoginItem(bool enabled, const QString& executable)
{
    Result result;
    if (enabled) {
        QFile existing(autostartPath());
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == autostartText(executable).toUtf8())
            return result;
        existing.close();
        QString error;
        result.changed = writeIfDifferent(autostartPath(), autostartText(executable).toUtf8(), error);
        result.error = error;
        if (error.isEmpty())
            qCInfo(lcLoginItem) << "MCP login item registered";
    } else {
        if (!loginItemEnabled())
            return result;
        if (QFile::remove(autostartPath())) {
            result.changed = true;
            qCInfo(lcLoginItem) << "MCP login item unregistered";
        } else {
            result.error = QStringLiteral("could not remove ") + autostartPath();
        }
    }
    if (!result.error.isEmpty())
        qCCritical(lcLoginItem).noquote() << "MCP login item update failed:" << result.error;
    return result;
}

}  // namespace DesktopIntegration

void updateMCPLoginItem(bool enabled)
{
    DesktopIntegration::updateLoginItem(enabled, QCoreApplication::applicationFilePath());
}
