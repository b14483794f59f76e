#include "coordinatorfixture.h"

#include "platform/photoscratchstore.h"
#include "platform/systemphotooriginalloader.h"
#include "triggers/filewatchhub.h"
#include "triggers/photolibrarytrigger.h"

#include <QDir>
#include <QFile>

namespace {

const QByteArray kPng("\x89PNG\r\n\x1a\n-image-", 15);

void writeImage(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kPng);
}

// A fake library that reports what the test hands it.
class FakeObserver final : public PhotoLibraryObserving {
public:
    void startObserving() override { ++starts; }
    void stopObserving() override { ++stops; }
    int starts = 0;
    int stops = 0;
};

class FakeLoader final : public PhotoOriginalLoading {
public:
    std::expected<QByteArray, PhotoOriginalError> loadOriginalImageData(const QString&) const override
    {
        ++downloads;
        return kPng;
    }
    std::optional<QByteArray> loadLocalOriginalImageDataIfAvailable(const QString&) const override { return std::nullopt; }
    mutable int downloads = 0;
};

WorkflowNode photoNode(const AnyCodable::Map& config = {})
{
    return WorkflowNode(QUuid::createUuid(), QStringLiteral("trigger.photo_added"), QPointF(), config);
}

PhotoAssetRef asset(const QString& id, bool screenshot)
{
    return PhotoAssetRef{id, std::nullopt, screenshot, screenshot ? 4u : 0u};
}

using PhotoTriggerTest = CoordinatorFixture;

}  // namespace

TEST(PhotoLibraryTrigger, FiltersDuplicatesAndCloudOnlyAssets)
{
    ManualClock clock;
    auto observer = std::make_unique<FakeObserver>();
    FakeObserver* library = observer.get();
    auto loader = std::make_unique<FakeLoader>();
    FakeLoader* originals = loader.get();
    PhotoLibraryTrigger trigger(photoNode({{QStringLiteral("screenshotsOnly"), AnyCodable(true)},
                                           {QStringLiteral("downloadICloudOriginals"), AnyCodable(false)}}),
                                std::move(observer), std::move(loader), clock);
    QList<Payload> fires;
    trigger.onFired = [&](const Payload& p) { fires << p; };
    trigger.start();
    trigger.start();
    EXPECT_EQ(library->starts, 1);
    library->onLibraryChange(PhotoChangeDelta{{asset(QStringLiteral("camera.jpg"), false),
                                               asset(QStringLiteral("Screenshot 1.png"), true),
                                               asset(QStringLiteral("Screenshot 1.png"), true)}});
    ASSERT_EQ(fires.size(), 1) << "only screenshots, each once";
    EXPECT_EQ(fires.first().data.value(QStringLiteral("filePath")), PayloadValue::file(QString()));
    EXPECT_EQ(fires.first().data.value(QStringLiteral("localImageAvailable")), PayloadValue::boolean(false));
    EXPECT_EQ(fires.first().data.value(QStringLiteral("creationDate")).stringValue(), QString());
    EXPECT_EQ(originals->downloads, 0) << "downloads are off";
    trigger.stop();
    EXPECT_EQ(library->stops, 1);
    EXPECT_FALSE(library->onLibraryChange);
}

TEST_F(PhotoTriggerTest, ADroppedImageRunsTheFlowWithAScratchCopyThatIsCleanedUp)
{
    QTemporaryDir libraryFolder;
    const QString root = libraryFolder.path();
    writeImage(root + QStringLiteral("/old.png"));
    FileWatchHub hub;
    auto flow = makeFlow({QStringLiteral("trigger.photo_added"), QStringLiteral("utility.log")});
    // The real library observer and loader over the folder, on the fixture's scheduler.
    auto makePhotoTrigger = [&](const WorkflowNodePtr& node) -> std::unique_ptr<TriggerProtocol> {
        return std::make_unique<PhotoLibraryTrigger>(
            *node, std::make_unique<SystemPhotoLibraryObserver>(root, clock, scheduler, preferences, hub),
            std::make_unique<SystemPhotoOriginalLoader>(root), clock);
    };
    TriggerManager manager(makePhotoTrigger);
    manager.onTriggerFired = [&](const QUuid& nodeID, const Payload& payload) {
        coordinator->handleTriggerFired(flow->id(), flow, nodeID, payload);
    };
    manager.startTrigger(flow->node(nodeOfType(*flow, QStringLiteral("trigger.photo_added"))));
    EXPECT_TRUE(preferences.contains(SystemPhotoLibraryObserver::tokenKey)) << "the change token is stored at start";

    writeImage(root + QStringLiteral("/Screenshots/new shot.png"));
    ASSERT_TRUE(processEventsUntil([&] {
        scheduler.advance(0.1);
        return !storedRuns(flow->id()).isEmpty() && registry.activeRuns().isEmpty();
    }));
    const auto runs = storedRuns(flow->id());
    ASSERT_EQ(runs.size(), 1) << "the image already there is not reported";
    const ExecutionRun run = ExecutionStore::makeRun(runs.first());
    const auto output = run.nodeResults.value(nodeOfType(*flow, QStringLiteral("trigger.photo_added"))).outputPayload;
    ASSERT_TRUE(output);
    const QString copy = output->data.value(QStringLiteral("filePath")).stringValue().value_or(QString());
    EXPECT_TRUE(PhotoScratchStore::isScratchFile(copy));
    EXPECT_EQ(output->data.value(QStringLiteral("assetIdentifier")).stringValue(), QStringLiteral("Screenshots/new shot.png"));
    EXPECT_EQ(output->data.value(QStringLiteral("isScreenshot")), PayloadValue::boolean(true));
    QFile written(copy);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), kPng);

    scheduler.advance(120);
    EXPECT_FALSE(QFileInfo::exists(copy)) << "the scratch copy goes 120 s after the run";
    manager.stopAll();
}
