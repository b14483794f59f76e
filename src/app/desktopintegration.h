#pragma once

#include <QString>
#include <QStringList>

// The application's place in the desktop: its launcher entry (which also
// tells the file manager it opens flow files), the flow-file type, its icon,
// and the login item that starts it hidden so agents can reach flows.
//
// Files go to the user's data and configuration folders; each is written
// only when its content differs, so starting the application again touches
// nothing. After the type changes the user's MIME database is rebuilt.
namespace DesktopIntegration {

inline const QString applicationID = QStringLiteral("com.ferrowisps.app");
inline const QString flowMimeType = QStringLiteral("application/x-ferrowisp");
inline const QString loginItemID = QStringLiteral("com.ferrowisps.app.mcp");
// Given to the login item: start without showing the window.
inline const QString hiddenArgument = QStringLiteral("--hidden");

QString desktopEntryPath();   // $XDG_DATA_HOME/applications/com.ferrowisps.app.desktop
QString mimePackagePath();    // $XDG_DATA_HOME/mime/packages/com.ferrowisps.app.xml
QString iconPath();           // $XDG_DATA_HOME/icons/hicolor/256x256/apps/com.ferrowisps.app.png
QString autostartPath();      // $XDG_CONFIG_HOME/autostart/com.ferrowisps.app.mcp.desktop

// A desktop-entry Exec value for `executable` and its arguments, quoted as the
// desktop-entry rules ask (double quotes; ", `, $ and \ escaped).
QString quotedExec(const QString& executable, const QStringList& arguments = {});

QString desktopEntryText(const QString& executable);
QString mimePackageText();
QString autostartText(const QString& executable);

struct Result {
    bool changed = false;  // a file was written
    QString error;         // empty when all went well
};

// Writes the launcher entry, the type and the icon; rebuilds the MIME database
// when the type was written. `waitForDatabase` waits for the rebuild (tests).
Result install(const QString& executable, bool waitForDatabase = false);

// Registers (writes) or removes the login item; unchanged when it already is
// as asked. Failures are logged.
Result updateLoginItem(bool enabled, const QString& executable);
bool loginItemEnabled();

}  // namespace DesktopIntegration

// The MCP login item for the running executable: the settings, the agent
// switch and the tray call this when agent access or the login choice changes
// (true only when both are on). Never fails to the caller; failures are logged.
void updateMCPLoginItem(bool enabled);
