#include "triggers/photolibrarytrigger.h"

#include "catalog/nodetypeids.h"
#include "model/nodeconfig.h"
#include "platform/wallclock.h"
#include "platform/photooriginalloading.h"
#include "platform/preferences.h"
#include "platform/systemphotooriginalloader.h"
#include "platform/timeoutscheduling.h"
#include "triggers/filewatchertrigger.h"
#include "triggers/triggerservices.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(lcPhotoTrigger, "com.ferrowisps.app.photo-trigger")

namespace {

bool isImageName(const QString& name)
{
    static const QStringList extensions{"jpg", "jpeg", "png", "gif", "heic", "heif", "webp", "tiff", "tif", "bmp", "avif"};
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && extensions.contains(name.mid(dot + 1).toLower());
}

}  // namespace

// --- SystemPhotoLibraryObserver ---

SystemPhotoLibraryObserver::SystemPhotoLibraryObserver(QString libraryRoot, const WallClock& clock,
                                                       TimeoutScheduling& scheduler, Preferences& preferences,
                                                       FileWatchHub& fileWatches)
    : m_root(QDir::cleanPath(libraryRoot)), m_clock(clock), m_scheduler(scheduler), m_preferences(preferences),
      m_fileWatches(fileWatches),
      m_self(std::make_shared<SystemPhotoLibraryObserver*>(this))
{
}

SystemPhotoLibraryObserver::~SystemPhotoLibraryObserver()
{
    stopObserving();
}

std::optional<PhotoAssetRef> SystemPhotoLibraryObserver::assetFor(const QString& root, const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!info.isFile() || name.startsWith(u'.') || !isImageName(name))
        return std::nullopt;
    const QString relative = QDir(root).relativeFilePath(info.filePath());
    if (relative.startsWith(QStringLiteral("..")))
        return std::nullopt;
    PhotoAssetRef asset;
    asset.localIdentifier = relative;
    const QDateTime born = info.birthTime();
    asset.creationDate = born.isValid() ? born : info.lastModified();
    asset.isScreenshot = name.startsWith(QStringLiteral("Screenshot"), Qt::CaseInsensitive)
                         || relative.split(u'/').contains(QStringLiteral("Screenshots"), Qt::CaseInsensitive);
    asset.mediaSubtypeRawValue = asset.isScreenshot ? 4 : 0;
    return asset;
}

QList<PhotoAssetRef> SystemPhotoLibraryObserver::scan(const std::function<bool(const QDateTime&)>& accept) const
{
    QList<PhotoAssetRef> assets;
    QDirIterator files(m_root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!accept(files.fileInfo().lastModified()))
            continue;
        if (auto asset = assetFor(m_root, path))
            assets << *asset;
    }
    return assets;
}

void SystemPhotoLibraryObserver::startObserving()
{
    if (m_observing)
        return;
    if (m_root.isEmpty() || !QFileInfo(m_root).isDir() || !QFileInfo(m_root).isReadable()) {
        if (onDegradedAccess)
            onDegradedAccess(PhotoLibraryAccessState::Denied);
        return;
    }
    m_observing = true;
    // Everything already in the library counts as reported.
    m_emittedIdentifiers.clear();
    for (const PhotoAssetRef& asset : scan([](const QDateTime&) { return true; }))
        m_emittedIdentifiers.insert(asset.localIdentifier);

    // New files arrive through a recursive watch of the folder; its quiet
    // period makes sure a photo being written is complete when it is reported.
    WorkflowNode node(QUuid::createUuid(), NodeTypeID::triggerDirectoryChanged, QPointF(),
                      {{QStringLiteral("watchPath"), AnyCodable(m_root)}});
    m_watcher = std::make_unique<FileWatcherTrigger>(node, FileWatcherTrigger::Mode::Directory, m_clock, m_scheduler,
                                                     m_fileWatches);
    std::weak_ptr<SystemPhotoLibraryObserver*> weak = m_self;
    m_watcher->onFired = [weak](const Payload& payload) {
        const auto self = weak.lock();
        const auto path = payload.data.value(QStringLiteral("filePath")).stringValue();
        const auto change = payload.data.value(QStringLiteral("changeType")).stringValue();
        if (!self || !path || change == u"deleted")
            return;
        if (auto asset = assetFor((*self)->m_root, *path)) {
            (*self)->emitAssets({*asset});
            (*self)->storeToken((*self)->m_clock.now());
        }
    };
    m_watcher->start();

    bool ok = false;
    const qint64 token = m_preferences.value(tokenKey).toLongLong(&ok);
    if (m_preferences.contains(tokenKey))
        m_lastChangeToken = ok ? std::optional(QDateTime::fromMSecsSinceEpoch(token, Qt::UTC)) : std::nullopt;
    if (m_lastChangeToken) {
        const QDateTime since = *m_lastChangeToken;
        emitAssets(scan([since](const QDateTime& modified) { return modified > since; }));
    }
    schedulePoll();
    storeToken(m_clock.now());
}

void SystemPhotoLibraryObserver::stopObserving()
{
    if (!m_observing)
        return;
    m_observing = false;
    m_watcher.reset();
    m_scheduler.cancel(m_pollID);
}

void SystemPhotoLibraryObserver::storeToken(const QDateTime& time)
{
    m_preferences.setValue(tokenKey, QString::number(time.toMSecsSinceEpoch()));
}

void SystemPhotoLibraryObserver::schedulePoll()
{
    std::weak_ptr<SystemPhotoLibraryObserver*> weak = m_self;
    m_scheduler.schedule(m_pollID, pollSeconds, [weak] {
        if (const auto self = weak.lock(); self && (*self)->m_observing) {
            (*self)->schedulePoll();
            (*self)->poll();
        }
    });
}

void SystemPhotoLibraryObserver::poll()
{
    std::optional<PhotoAssetRef> newest;
    QDateTime newestTime;
    QDirIterator files(m_root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QDateTime modified = files.fileInfo().lastModified();
        if (newest && modified <= newestTime)
            continue;
        if (auto asset = assetFor(m_root, path)) {
            newest = asset;
            newestTime = modified;
        }
    }
    if (newest)
        emitAssets({*newest});
}

void SystemPhotoLibraryObserver::emitAssets(const QList<PhotoAssetRef>& assets)
{
    QList<PhotoAssetRef> fresh;
    for (const PhotoAssetRef& asset : assets) {
        if (m_emittedIdentifiers.contains(asset.localIdentifier))
            continue;
        m_emittedIdentifiers.insert(asset.localIdentifier);
        fresh << asset;
    }
    if (fresh.isEmpty())
        return;
    std::weak_ptr<SystemPhotoLibraryObserver*> weak = m_self;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, fresh] {
            if (const auto self = weak.lock(); self && (*self)->onLibraryChange)
                (*self)->onLibraryChange(PhotoChangeDelta{fresh});
        },
        Qt::QueuedConnection);
}

// --- PhotoLibraryTrigger ---

PhotoLibraryTrigger::PhotoLibraryTrigger(const WorkflowNode& node, std::unique_ptr<PhotoLibraryObserving> observer,
                                         std::unique_ptr<PhotoOriginalLoading> loader, const WallClock& clock)
    : m_screenshotsOnly(nodeconfig::flag(node.config(), QStringLiteral("screenshotsOnly"), false)),
      m_downloadOriginals(nodeconfig::flag(node.config(), QStringLiteral("downloadICloudOriginals"), true)),
      m_observer(std::move(observer)), m_loader(std::move(loader)), m_clock(clock),
      m_self(std::make_shared<PhotoLibraryTrigger*>(this))
{
}

PhotoLibraryTrigger::~PhotoLibraryTrigger()
{
    stop();
}

void PhotoLibraryTrigger::start()
{
    if (m_isStarted)
        return;
    m_isStarted = true;
    std::weak_ptr<PhotoLibraryTrigger*> weak = m_self;
    m_observer->onLibraryChange = [weak](const PhotoChangeDelta& delta) {
        if (const auto self = weak.lock())
            (*self)->handle(delta);
    };
    m_observer->onDegradedAccess = [weak](PhotoLibraryAccessState state) {
        if (const auto self = weak.lock())
            (*self)->m_degradedAccess = state;
    };
    m_observer->startObserving();
}

void PhotoLibraryTrigger::stop()
{
    if (!m_isStarted)
        return;
    m_isStarted = false;
    m_degradedAccess.reset();
    m_observer->onLibraryChange = nullptr;
    m_observer->onDegradedAccess = nullptr;
    m_observer->stopObserving();
}

void PhotoLibraryTrigger::handle(const PhotoChangeDelta& delta)
{
    if (!m_isStarted)
        return;
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        std::weak_ptr<PhotoLibraryTrigger*> weak = m_self;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, delta] {
                if (const auto self = weak.lock())
                    (*self)->handle(delta);
            },
            Qt::QueuedConnection);
        return;
    }
    const QString timestamp = payloadTimestamp(m_clock.now());
    for (const PhotoAssetRef& asset : delta.insertedAssets) {
        if (m_screenshotsOnly && !asset.isScreenshot)
            continue;
        if (m_seenIdentifiers.contains(asset.localIdentifier))
            continue;
        m_seenIdentifiers.insert(asset.localIdentifier);
        deliver(asset, timestamp);
    }
}

void PhotoLibraryTrigger::deliver(const PhotoAssetRef& asset, const QString& timestamp)
{
    QString filePath;
    if (m_loader) {
        if (const auto local = m_loader->loadLocalOriginalImageDataIfAvailable(asset.localIdentifier)) {
            if (const auto copy = SystemPhotoOriginalLoader::writeScratchCopy(*local, asset.localIdentifier))
                filePath = *copy;
        }
        if (filePath.isEmpty() && m_downloadOriginals) {
            if (const auto data = m_loader->loadOriginalImageData(asset.localIdentifier)) {
                if (const auto copy = SystemPhotoOriginalLoader::writeScratchCopy(*data, asset.localIdentifier))
                    filePath = *copy;
            }
        } else if (filePath.isEmpty()) {
            qCInfo(lcPhotoTrigger) << "Skipped iCloud download (disabled in node settings).";
        }
    }
    if (!m_isStarted)
        return;
    fire(Payload{{QStringLiteral("filePath"), PayloadValue::file(filePath)},
                 {QStringLiteral("fileName"), PayloadValue::string(QFileInfo(filePath).fileName())},
                 {QStringLiteral("assetIdentifier"), PayloadValue::string(asset.localIdentifier)},
                 {QStringLiteral("isScreenshot"), PayloadValue::boolean(asset.isScreenshot)},
                 {QStringLiteral("creationDate"),
                  PayloadValue::string(asset.creationDate ? payloadTimestamp(*asset.creationDate) : QString())},
                 {QStringLiteral("timestamp"), PayloadValue::string(timestamp)},
                 {QStringLiteral("localImageAvailable"), PayloadValue::boolean(!filePath.isEmpty())}});
}
