#pragma once

#include "model/workflownode.h"
#include "triggers/triggerprotocol.h"

#include <QDateTime>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class FileWatcherTrigger;
class FileWatchHub;
class PhotoOriginalLoading;
class Preferences;
class TimeoutScheduling;
class WallClock;

// One asset of the photo library.
struct PhotoAssetRef {
    QString localIdentifier;
    std::optional<QDateTime> creationDate;
    bool isScreenshot = false;
    quint64 mediaSubtypeRawValue = 0;  // bit 4: screenshot
    bool operator==(const PhotoAssetRef&) const = default;
};

struct PhotoChangeDelta {
    QList<PhotoAssetRef> insertedAssets;
    bool operator==(const PhotoChangeDelta&) const = default;
};

enum class PhotoLibraryAccessState { Limited, Denied };

// Tells its owner of assets that arrive in the photo library, each at most
// once per observation period; assets present at start are never reported.
class PhotoLibraryObserving {
public:
    virtual ~PhotoLibraryObserving() = default;
    std::function<void(const PhotoChangeDelta&)> onLibraryChange;
    std::function<void(PhotoLibraryAccessState)> onDegradedAccess;
    virtual void startObserving() = 0;
    virtual void stopObserving() = 0;
};

// The photo library of this system: a folder of images (SystemPhotoOriginalLoader
// names it), watched through inotify. An asset is an image file, identified by
// its path relative to the folder; screenshots are files whose name begins with
// "Screenshot" or that lie in a "Screenshots" folder. The time of the newest
// change seen is kept as the change token across restarts.
class SystemPhotoLibraryObserver final : public PhotoLibraryObserving {
public:
    static inline const QString tokenKey = QStringLiteral("ferrowisps.photoLibrary.persistentChangeToken");
    static constexpr double pollSeconds = 300;

    SystemPhotoLibraryObserver(QString libraryRoot, const WallClock& clock, TimeoutScheduling& scheduler,
                               Preferences& preferences, FileWatchHub& fileWatches);
    ~SystemPhotoLibraryObserver() override;

    void startObserving() override;
    void stopObserving() override;

    // The asset of an image file under the root; nothing for other files.
    static std::optional<PhotoAssetRef> assetFor(const QString& root, const QString& path);

private:
    void emitAssets(const QList<PhotoAssetRef>& assets);
    void storeToken(const QDateTime& time);
    void poll();
    void schedulePoll();
    QList<PhotoAssetRef> scan(const std::function<bool(const QDateTime& modified)>& accept) const;

    const QString m_root;
    const WallClock& m_clock;
    TimeoutScheduling& m_scheduler;
    Preferences& m_preferences;
    FileWatchHub& m_fileWatches;
    std::unique_ptr<FileWatcherTrigger> m_watcher;
    QSet<QString> m_emittedIdentifiers;
    std::optional<QDateTime> m_lastChangeToken;
    const QUuid m_pollID = QUuid::createUuid();
    bool m_observing = false;
    std::shared_ptr<SystemPhotoLibraryObserver*> m_self;
};

// Fires a flow once for every new photo ("trigger.photo_added"), with a
// scratch copy of its original in "filePath" (removed after the run).
class PhotoLibraryTrigger final : public TriggerProtocol {
public:
    PhotoLibraryTrigger(const WorkflowNode& node, std::unique_ptr<PhotoLibraryObserving> observer,
                        std::unique_ptr<PhotoOriginalLoading> loader, const WallClock& clock);
    ~PhotoLibraryTrigger() override;

    void start() override;
    void stop() override;

    std::optional<PhotoLibraryAccessState> degradedAccess() const { return m_degradedAccess; }

private:
    void handle(const PhotoChangeDelta& delta);
    void deliver(const PhotoAssetRef& asset, const QString& timestamp);

    const bool m_screenshotsOnly;
    const bool m_downloadOriginals;
    std::unique_ptr<PhotoLibraryObserving> m_observer;
    std::unique_ptr<PhotoOriginalLoading> m_loader;
    const WallClock& m_clock;
    QSet<QString> m_seenIdentifiers;
    bool m_isStarted = false;
    std::optional<PhotoLibraryAccessState> m_degradedAccess;
    std::shared_ptr<PhotoLibraryTrigger*> m_self;
};
