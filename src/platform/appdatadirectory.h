#pragma once

#include <QString>

#include <expected>
#include <memory>

class QSettings;

// Where the application keeps its files and preferences. Everything that writes
// files of its own (the database, spilled run values, credential files) derives
// its location from these functions; under the test flag they all point into a
// private folder of the running process, so test processes never touch the
// user's real data and can run side by side.

// Where this process keeps its files. The entry point chooses once, from the
// test flag it read, before anything asks for a folder (the application's
// main, the tests' and benchmarks' mains, the test helper programs). A
// process that never chooses (a tool, a fuzzer) gets the throw-away folder:
// only an entry point that says so reaches the user's real data.
enum class DataFolders { user, throwAway };
void chooseDataFolders(DataFolders folders);

// True when the process keeps its files in its throw-away test folder.
bool isRunningTests();

// The running test process's own scratch folder: a fresh, uniquely named,
// owner-only folder in the temporary-files folder, made on first use and
// removed when the process exits normally. A process that cannot make it stops
// with a fatal message rather than fall back to a shared place.
QString testDataDirectory();

// The base folder under which the application's data folder lies: the test
// folder under the test flag, else $XDG_DATA_HOME (default ~/.local/share),
// created owner-only when missing. There is no fallback to a shared place: when
// the folder cannot be made, writes beneath it fail and say where (and
// prepareAppDataFolder() refuses the start). Never appends the application's
// folder name.
QString appDataDirectory();

// "Ferrowisps", or "Ferrowisps-debug" for a debug build, so a development
// build never mixes its data with the installed application's.
QString appDataFolderName();

// appDataDirectory() joined with appDataFolderName(). Components create their
// own files and sub-folders beneath it.
QString appDataFolder();

// Creates `path` and any missing parents, each new folder owner-only (0700).
// An existing folder keeps its permissions. Gives an empty text on success,
// otherwise a readable reason.
QString makePrivateFolder(const QString& path);

// Makes `path` a folder of this user's alone: created owner-only when missing;
// an existing one must be a folder owned by this user (a link to one must be
// this user's link too) and loses every right of group and others, which is
// logged. Gives an empty text on success, otherwise a readable reason.
QString securePrivateFolder(const QString& path);

// Takes every right of group and others away from the file or folder `path`
// when it belongs to this user; links are left alone. True when it changed
// anything (the caller logs what it tightened).
bool tightenOwnEntry(const QString& path);

// Makes the existing folder `path` (this user's, not a link) owner-only, and
// when it was open to group or others, also every file and folder this user
// owns below it (0700 folders, 0600 files): a folder closed to others keeps
// its contents from them already, so a private one is not walked. A missing
// folder stays missing. Logs and gives how many entries it tightened.
int tightenPrivateTree(const QString& path);

// Readies the application data folder at start-up: the base folder is made,
// the data folder is made or checked to be this user's, and it and everything
// in it that this user owns become owner-only (0700 folders, 0600 files), so a
// folder left readable by an older version, a backup restore or a wide umask
// is private from then on; what was tightened is logged. Gives the folder, or
// a message naming the folder that cannot be used: the application then
// refuses to start rather than keep its data somewhere shared.
std::expected<QString, QString> prepareAppDataFolder();

// The preferences store: one INI file in the configuration folder, or a file in
// the test folder under the test flag (gone with that folder at exit). Every
// QSettings made here for the same file shares its data within the process.
std::unique_ptr<QSettings> appUserDefaults();
