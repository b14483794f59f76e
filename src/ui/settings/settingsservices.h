#pragma once

#include "ai/aiservicefactory.h"
#include "mcp/mcptokenstore.h"
#include "platform/required.h"

#include <QDateTime>
#include <QUrl>
#include <QUuid>

#include <functional>

class AIProviderManager;
class AmbientUpdateState;
class BackgroundQueue;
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
class SharedFlowList;
class TimeoutScheduling;
class Updater;
class WebhookServer;

// What the settings window works with, handed in by the application's root
// (tests hand in their own): required references, and no clock of its own.
struct SettingsServices {
    Required<Preferences> preferences;
    Required<TimeoutScheduling> scheduler;  // the webhook poll, the model-list debounce
    // Where the panes' reads run (the root's read pool): flow lists, model
    // lists.
    Required<BackgroundQueue> reads;
    // The present moment (the General pane's "last checked").
    RequiredCall<QDateTime()> now;

    // General
    Required<AppearanceController> appearance;
    Required<IconController> icons;
    Required<Updater> updater;
    Required<AmbientUpdateState> updateState;
    QUrl releaseNotesURL;
    RequiredCall<void(const QUrl&)> openURL;  // release notes, the provider sheet's links

    // Webhooks
    Required<WebhookServer> webhooks;

    // AI providers
    Required<AIProviderManager> providers;
    Required<CredentialStore> credentials;     // the providers' API keys
    AIServiceEnvironment formClients;           // hosts and connection of the sheet's model lists
    // Whether the keys are kept in the fallback file rather than the
    // keychain (the providers' banner).
    RequiredCall<bool()> keysInFallbackFile;

    // AI agents
    Required<MCPServer> mcp;
    Required<MCPAccessRoutine> access;
    RequiredCall<void(bool)> updateLoginItem;  // adds or removes the MCP login item
    MCPTokenStore tokens;
    QString claudeConfigPath;
    QString shimPath;
    RequiredCall<bool()> claudeDesktopPresent;
    // The flows' database, written on `flowWrites`, whose owner waits for
    // them before the database goes.
    Required<DatabaseManager> database;
    // The stored flows as every screen that lists them reads them.
    Required<SharedFlowList> flowList;
    // The flow store's one ordered writer: an exposure flipped twice
    // quickly, here or in a flow's inspector, is stored in the order flipped.
    Required<BackgroundQueue> flowWrites;
    Required<const NodeTypeRegistry> types;    // destructive hints, read on `reads`
    // After an exposure change is stored: the library's (and so the open
    // editor's) live flow takes the same flag.
    RequiredCall<void(const QUuid&, bool)> exposureApplied;

    Required<ClipboardWriter> clipboard;
    Required<CopyToastManager> toasts;
};
