#pragma once

#include "ai/aiservicefactory.h"
#include "mcp/mcptokenstore.h"

#include <QDateTime>
#include <QUrl>
#include <QUuid>

#include <functional>

class AIProviderManager;
class AmbientUpdateState;
class AppearanceController;
class ClipboardWriter;
class CopyToastManager;
class CredentialStore;
class DatabaseManager;
class IconController;
class MCPAccessRoutine;
class MCPServer;
class NodeTypeRegistry;
class Preferences;
class TimeoutScheduling;
class Updater;
class WebhookServer;

// What the settings window works with, handed in by the application (tests
// hand in their own). Every pointer must be set.
struct SettingsServices {
    Preferences* preferences = nullptr;
    TimeoutScheduling* scheduler = nullptr;  // the webhook poll, the model-list debounce
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    // General
    AppearanceController* appearance = nullptr;
    IconController* icons = nullptr;
    Updater* updater = nullptr;
    AmbientUpdateState* updateState = nullptr;
    QUrl releaseNotesURL;
    std::function<void(const QUrl&)> openURL;

    // Webhooks
    WebhookServer* webhooks = nullptr;

    // AI providers
    AIProviderManager* providers = nullptr;
    CredentialStore* credentials = nullptr;     // the providers' API keys
    AIServiceEnvironment formClients;           // hosts and connection of the sheet's model lists
    std::function<bool()> keysInFallbackFile = [] { return false; };

    // AI agents
    MCPServer* mcp = nullptr;
    MCPAccessRoutine* access = nullptr;
    std::function<void(bool)> updateLoginItem;
    MCPTokenStore tokens{QString()};
    QString claudeConfigPath;
    QString shimPath;
    std::function<bool()> claudeDesktopPresent = [] { return false; };
    // The flows' database, read and written from worker threads that may
    // outlive the pane: it must live as long as the process (or the test).
    DatabaseManager* database = nullptr;
    const NodeTypeRegistry* types = nullptr;    // destructive hints, read on that worker
    // After an exposure change is stored: the library's (and so the open
    // editor's) live flow takes the same flag.
    std::function<void(const QUuid&, bool)> exposureApplied;

    ClipboardWriter* clipboard = nullptr;
    CopyToastManager* toasts = nullptr;
};
