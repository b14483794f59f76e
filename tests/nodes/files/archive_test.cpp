#include "nodes/files/fileoperations.h"
#include "nodes/files/libarchiverunner.h"
#include "nodes/files/unzipexecutor.h"
#include "nodes/files/zipexecutor.h"
#include "nodes/files/filetestkit.h"
#include "platform/appdatadirectory.h"
#include "platform/privatescratchfolder.h"
#include "support/manualtimeoutscheduler.h"

#include <QDirIterator>

#include <archive.h>
#include <archive_entry.h>
#include <sys/mount.h>

namespace {

// Entry names of an archive, in stored order, with the content of files.
QList<QPair<QString, QByteArray>> archiveEntries(const QString& path)
{
    QList<QPair<QString, QByteArray>> entries;
    archive* reader = archive_read_new();
    archive_read_support_format_zip(reader);
    if (archive_read_open_filename(reader, QFile::encodeName(path).constData(), 1 << 16) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
            QByteArray content;
            char buffer[4096];
            for (la_ssize_t n; (n = archive_read_data(reader, buffer, sizeof buffer)) > 0;)
                content.append(buffer, n);
            entries.append({QString::fromUtf8(archive_entry_pathname(entry)), content});
        }
    }
    archive_read_free(reader);
    return entries;
}

QStringList entryNames(const QString& path)
{
    QStringList names;
    for (const auto& [name, content] : archiveEntries(path))
        names << name;
    return names;
}

// Writes a zip whose entries are given raw, links and hostile names included.
struct RawEntry {
    QByteArray name;
    QByteArray content;
    QByteArray symlink;  // non-empty: a link entry
    bool hardlink = false;
};
void writeRawZip(const QString& path, const QList<RawEntry>& entries)
{
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    ASSERT_EQ(archive_write_open_filename(writer, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const RawEntry& raw : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, raw.name.constData());
        archive_entry_set_perm(entry, 0644);
        if (!raw.symlink.isEmpty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, raw.symlink.constData());
            archive_entry_set_size(entry, 0);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, raw.content.size());
        }
        archive_write_header(writer, entry);
        if (raw.symlink.isEmpty())
            archive_write_data(writer, raw.content.constData(), size_t(raw.content.size()));
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

struct Archives : FileFixture {
    std::shared_ptr<LibArchiveRunner> runner = std::make_shared<LibArchiveRunner>(withAmpleRoom({}, path("small")));
    ManualTimeoutScheduler scheduler;
    ZipExecutor zipper{runner, suppressor};
    UnzipExecutor unzipper{runner, suppressor, scheduler};

    Payload zip(const AnyCodable::Map& config, const Payload& input = {})
    {
        return outputPayload(zipper.execute(fileNode("action.zip", config), input, context));
    }
    NodeOutput unzip(const AnyCodable::Map& config, const Payload& input = {})
    {
        return unzipper.execute(fileNode("action.unzip", config), input, context);
    }
    static QString scratchBase()
    {
        return userCacheDirectory() + QStringLiteral("/Ferrowisps/UnzipScratch");
    }
    static QStringList scratchUnits()
    {
        return QDir(scratchBase()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    void TearDown() override { (void)fileops::removeItem(scratchBase()); }
};

} // namespace

TEST_F(Archives, ZipRoundTripKeepsTheNameAndHiddenFiles)
{
    write("Photos/a.txt", "alpha");
    write("Photos/.hidden", "secret");
    write("Photos/sub/b.txt", "beta");
    QDir().mkpath(path("Photos/empty"));
    const Payload out = zip({{"source", AnyCodable("{{filePath}}")}}, pathPayload(path("Photos")));
    const QString archive = path("Photos.zip");
    EXPECT_EQ(out.data.value("archivePath"), PayloadValue::file(archive));
    EXPECT_EQ(out.data.value("filePath"), PayloadValue::file(archive));
    EXPECT_EQ(out.data.value("fileName"), PayloadValue::string("Photos.zip"));
    EXPECT_EQ(out.data.value("itemCount"), PayloadValue::number(3));
    EXPECT_EQ(out.data.value("byteCount"), PayloadValue::number(double(QFileInfo(archive).size())));
    EXPECT_EQ(out.data.value("success"), PayloadValue::boolean(true));
    EXPECT_TRUE(suppressed(archive));
    EXPECT_FALSE(suppressed(path("Photos")));
    const QStringList names = entryNames(archive);
    for (const char* expected : {"Photos/", "Photos/.hidden", "Photos/a.txt", "Photos/empty/", "Photos/sub/", "Photos/sub/b.txt"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(expected))) << expected << " in " << names.join(' ').toStdString();

    // And back: the default destination is the sibling folder named after the archive.
    QDir(path("Photos")).removeRecursively();
    write("elsewhere.txt");
    const NodeOutput extracted = unzip({}, pathPayload(archive));
    const auto* both = extracted.as<NodeOutput::ForEachWithScalar>();
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(read("Photos/Photos/a.txt"), QByteArray("alpha"));
    EXPECT_EQ(read("Photos/Photos/sub/b.txt"), QByteArray("beta"));
    EXPECT_EQ(both->scalarOutlet, "outlet_contents");
    EXPECT_EQ(both->loopOutlet, "outlet_file");
    // Hidden files are not placed; they stay in the scratch folder until it goes.
    EXPECT_FALSE(exists("Photos/Photos/.hidden"));
    EXPECT_EQ(both->scalarPayload.data.value("fileCount"), PayloadValue::number(2));
    EXPECT_EQ(both->scalarPayload.data.value("destination"), PayloadValue::string(path("Photos")));
    // Everything placed: the Contents payload has no failedFiles key at all.
    EXPECT_EQ(both->scalarPayload.data.keys(),
              QStringList({"destination", "fileCount", "filePath", "files", "success"}));
}

TEST_F(Archives, ZipSingleFileAndTheExistingArchiveRules)
{
    write("report.txt", QByteArray(4000, 'r'));
    const AnyCodable::Map base{{"source", AnyCodable(path("report.txt"))}, {"destination", AnyCodable(path("out.zip"))}};
    Payload out = zip(base);
    EXPECT_EQ(out.data.value("itemCount"), PayloadValue::number(1));
    EXPECT_EQ(entryNames(path("out.zip")), QStringList{"report.txt"});

    // overwrite (the default) replaces; the old archive is never left half-written.
    write("report.txt", "second");
    zip(base);
    EXPECT_EQ(archiveEntries(path("out.zip")).value(0).second, QByteArray("second"));

    struct Case { AnyCodable::Map extra; QString expected; };
    const Case cases[] = {
        {{{"onExisting", AnyCodable("suffix")}}, path("out-1.zip")},
        {{{"overwrite", false}}, path("out-2.zip")},
        {{{"onExisting", AnyCodable("Overwrite")}}, path("out-3.zip")},
        {{{"onExisting", AnyCodable("overwrite")}, {"overwrite", false}}, path("out.zip")},
    };
    for (const Case& c : cases) {
        AnyCodable::Map config = base;
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            config.insert(it.key(), it.value());
        out = zip(config);
        EXPECT_EQ(out.data.value("archivePath"), PayloadValue::file(c.expected));
    }

    // append: same names replaced, others kept.
    write("bundle/report.txt", "old");
    write("other.txt", "other");
    zip({{"source", AnyCodable(path("bundle"))}, {"destination", AnyCodable(path("bundle.zip"))}});
    zip({{"source", AnyCodable(path("other.txt"))}, {"destination", AnyCodable(path("bundle.zip"))}, {"onExisting", AnyCodable("append")}});
    write("bundle/report.txt", "new");
    write("bundle/added.txt", "added");
    out = zip({{"source", AnyCodable(path("bundle"))}, {"destination", AnyCodable(path("bundle.zip"))}, {"onExisting", AnyCodable("append")}});
    EXPECT_EQ(out.data.value("itemCount"), PayloadValue::number(2));
    QMap<QString, QByteArray> contents;
    for (const auto& [name, content] : archiveEntries(path("bundle.zip")))
        contents.insert(name, content);
    EXPECT_EQ(contents.value("bundle/report.txt"), QByteArray("new"));
    EXPECT_EQ(contents.value("bundle/added.txt"), QByteArray("added"));
    EXPECT_EQ(contents.value("other.txt"), QByteArray("other"));
    EXPECT_EQ(entryNames(path("bundle.zip")).count("bundle/report.txt"), 1);
    EXPECT_EQ(QDir(root).entryList(QDir::Hidden | QDir::Files).filter(".ferrowisps-").size(), 0);
}

// A destination written as a folder ("archives/") takes the archive under
// the source's name, the folder made when missing; it never becomes a file
// named after the folder that the next archive replaces.
TEST_F(Archives, ZipIntoADestinationWrittenAsAFolder)
{
    write("a.txt", "a");
    write("b.txt", "b");
    for (const char* name : {"a.txt", "b.txt"}) {
        const Payload out = zip({{"source", AnyCodable(path(name))}, {"destination", AnyCodable(path("archives/"))}});
        EXPECT_EQ(out.data.value("archivePath"), PayloadValue::file(path(QStringLiteral("archives/%1.zip").arg(name))));
    }
    EXPECT_TRUE(QFileInfo(path("archives")).isDir());
    EXPECT_EQ(entryNames(path("archives/a.txt.zip")), QStringList{"a.txt"});
    EXPECT_EQ(entryNames(path("archives/b.txt.zip")), QStringList{"b.txt"});
}

TEST_F(Archives, CompressionLevels)
{
    write("big.txt", QByteArray(200000, 'z'));
    zip({{"source", AnyCodable(path("big.txt"))}, {"destination", AnyCodable(path("none.zip"))}, {"compressionLevel", AnyCodable("none")}});
    zip({{"source", AnyCodable(path("big.txt"))}, {"destination", AnyCodable(path("best.zip"))}, {"compressionLevel", AnyCodable("best")}});
    EXPECT_GT(QFileInfo(path("none.zip")).size(), 200000);
    EXPECT_LT(QFileInfo(path("best.zip")).size(), 10000);
    EXPECT_EQ(archiveEntries(path("none.zip")).value(0).second.size(), 200000);
}

TEST_F(Archives, ZipMissesAndRefusals)
{
    Payload out = zip({});
    EXPECT_EQ(out.data.value("error"), PayloadValue::string("no_input_path"));
    EXPECT_EQ(out.data.value("success"), PayloadValue::boolean(false));
    EXPECT_EQ(out.data.value("itemCount"), PayloadValue::number(0));
    out = zip({}, pathPayload(path("missing.txt")));
    EXPECT_EQ(out.data.value("error"), PayloadValue::string("source_not_found"));

    write("folder/a.txt");
    write("file.txt");
    QDir().mkpath(path("taken"));
    struct Case { QString source; QString destination; QString text; };
    const Case cases[] = {
        {path("folder"), path("taken"), "Script failed (exit 1): Refused archive destination: " + path("taken") + " is a folder"},
        {path("file.txt"), path("file.txt"), "Script failed (exit 1): Refused archive destination: " + path("file.txt") + " is the source itself"},
        {path("folder"), path("folder/inside.zip"),
         "Script failed (exit 1): Refused archive destination: " + path("folder/inside.zip") + " lies inside the source"},
        {path("folder"), "/etc/x.zip", "Script failed (exit 1): Refused unsafe archive destination: Path is in a protected location: /etc/x.zip"},
        {"/etc/hosts", path("x.zip"),
         "Script failed (exit 1): This source is in a protected location and can't be zipped directly. If it came from a "
         "Photo Added node, connect this action to that node's filePath output (a temporary working copy)."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(thrownText([&] { zip({{"source", AnyCodable(c.source)}, {"destination", AnyCodable(c.destination)}}); }), c.text);
    }
    EXPECT_EQ(read("file.txt"), QByteArray("x"));
    EXPECT_FALSE(exists("folder/inside.zip"));
}

TEST_F(Archives, HostileArchivesWriteNothingOutsideTheScratchFolder)
{
    QDir().mkpath(path("outside"));
    struct Case { const char* name; QList<RawEntry> entries; QString refusal; };
    const Case cases[] = {
        {"dotdot", {{"ok.txt", "ok", {}}, {"../../../../escaped.txt", "evil", {}}},
         "Refused: archive entry escapes the extraction directory (zip-slip): ../../../../escaped.txt"},
        {"absolute", {{(root + "/outside/abs.txt").toUtf8(), "evil", {}}},
         "Refused: archive entry escapes the extraction directory (zip-slip): " + root + "/outside/abs.txt"},
        {"stored link", {{"link", {}, (root + "/outside").toUtf8()}}, "Refused: archive contains a symbolic-link entry"},
        {"through a link", {{"ln", {}, (root + "/outside").toUtf8()}, {"ln/through.txt", "evil", {}}},
         "Refused: archive contains a symbolic-link entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = path(QString::fromLatin1(c.name) + ".zip");
        writeRawZip(archive, c.entries);
        const QString text = thrownText([&] { unzip({{"destination", AnyCodable(path("dest"))}}, pathPayload(archive)); });
        EXPECT_TRUE(text.startsWith("Script failed (exit 1): " + c.refusal)) << text.toStdString();
        EXPECT_FALSE(exists("dest"));
        EXPECT_TRUE(QDir(path("outside")).isEmpty());
        EXPECT_TRUE(scratchUnits().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(scratchBase()).path() + "/escaped.txt"));
        EXPECT_FALSE(QFileInfo::exists(scratchBase() + "/escaped.txt"));
    }
}

TEST_F(Archives, UnzipMisses)
{
    struct Case { AnyCodable::Map config; Payload input; const char* error; };
    write("x.zip", "this is text, not a zip");
    const Case cases[] = {
        {{}, Payload{}, "no_archive_path"},
        {{}, pathPayload(path("gone.zip")), "archive_not_found"},
        {{}, pathPayload(path("x.zip")), "not_a_zip"},
    };
    for (const Case& c : cases) {
        const NodeOutput output = unzip(c.config, c.input);
        const Payload* miss = output.as<Payload>();
        ASSERT_NE(miss, nullptr);
        EXPECT_EQ(miss->data.value("error"), PayloadValue::string(QString::fromLatin1(c.error)));
        EXPECT_EQ(miss->data.value("success"), PayloadValue::boolean(false));
        EXPECT_EQ(miss->data.value("files"), PayloadValue::array({}));
        EXPECT_EQ(miss->data.value("fileCount"), PayloadValue::number(0));
        EXPECT_TRUE(scratchUnits().isEmpty());
    }
    EXPECT_FALSE(exists("x"));
    EXPECT_EQ(thrownText([&] { unzip({{"archivePath", AnyCodable("/etc/a.zip")}}); }),
              "Script failed (exit 1): This archive is in a protected location and can't be extracted directly.");
}

TEST_F(Archives, PlacementInPathOrderWithEachCollisionRule)
{
    writeRawZip(path("set.zip"), {{"b.txt", "new-b", {}}, {"a.txt", "new-a", {}}, {"C.txt", "new-C", {}}, {"x/y.txt", "y", {}}});
    struct Case { const char* rule; QStringList placed; QByteArray aContent; };
    const Case cases[] = {
        {"overwrite", {"C.txt", "a.txt", "b.txt"}, "new-a"},
        {"skip", {"C.txt", "b.txt"}, "old-a"},
        {"suffix", {"C.txt", "a-1.txt", "b.txt"}, "old-a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const QString dest = path(QStringLiteral("dest-") + c.rule);
        write(QStringLiteral("dest-%1/a.txt").arg(c.rule), "old-a");
        write(QStringLiteral("dest-%1/x").arg(c.rule), "a file where the archive has a folder");
        const NodeOutput output = unzip({{"destination", AnyCodable(dest)}, {"overwrite", AnyCodable(c.rule)}},
                                        pathPayload(path("set.zip")));
        const auto* both = output.as<NodeOutput::ForEachWithScalar>();
        ASSERT_NE(both, nullptr);
        PayloadList files;
        for (int i = 0; i < c.placed.size(); ++i) {
            files.append(PayloadValue::file(dest + "/" + c.placed[i]));
            ASSERT_LT(i, both->items.size());
            EXPECT_EQ(both->items[i].data.value("index"), PayloadValue::number(i));
            EXPECT_EQ(both->items[i].data.value("fileName"), PayloadValue::string(c.placed[i]));
            EXPECT_EQ(both->items[i].data.value("filePath"), PayloadValue::file(dest + "/" + c.placed[i]));
            EXPECT_TRUE(suppressed(dest + "/" + c.placed[i]));
        }
        EXPECT_EQ(both->items.size(), c.placed.size());
        EXPECT_EQ(both->scalarPayload.data.value("files"), PayloadValue::array(files));
        EXPECT_EQ(both->scalarPayload.data.value("fileCount"), PayloadValue::number(c.placed.size()));
        // x/y.txt cannot be placed under a file named x: listed, not lost silently.
        EXPECT_EQ(both->scalarPayload.data.value("failedFiles"), PayloadValue::array({PayloadValue::string(dest + "/x/y.txt")}));
        EXPECT_EQ(read(dest + "/a.txt"), c.aContent);
        EXPECT_TRUE(suppressed(dest));
    }
}

TEST_F(Archives, ScratchGoesAfterTwoMinutesOnTheScheduler)
{
    writeRawZip(path("one.zip"), {{"one.txt", "1", {}}, {".hidden", "h", {}}});
    unzip({}, pathPayload(path("one.zip")));
    EXPECT_EQ(read("one/one.txt"), QByteArray("1"));
    const QStringList units = scratchUnits();
    ASSERT_EQ(units.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(scratchBase() + "/" + units[0] + "/extract/.hidden"));
    EXPECT_EQ(QFileInfo(scratchBase()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    scheduler.advance(119);
    EXPECT_EQ(scratchUnits().size(), 1);
    scheduler.advance(1);
    EXPECT_TRUE(scratchUnits().isEmpty());
    EXPECT_TRUE(scratchBase().startsWith(testDataDirectory()));
}

TEST_F(Archives, ARunWithoutAFlowRecordsNothing)
{
    writeRawZip(path("one.zip"), {{"one.txt", "1", {}}});
    unzipper.execute(fileNode("action.unzip", {}), pathPayload(path("one.zip")), flowless);
    EXPECT_TRUE(exists("one/one.txt"));
    EXPECT_FALSE(suppressed(path("one/one.txt")));
    EXPECT_FALSE(suppressed(path("one")));
}

namespace {

// Unzip with small limits, so a bomb and an archive of too many entries are
// quick to make and to refuse.
struct BoundedArchives : Archives {
    std::shared_ptr<LibArchiveRunner> bounded = std::make_shared<LibArchiveRunner>(withAmpleRoom({64 * 1024, 50}));
    UnzipExecutor boundedUnzipper{bounded, suppressor, scheduler};

    NodeOutput unzipBounded(const QString& archive)
    {
        return boundedUnzipper.execute(fileNode("action.unzip", {{"destination", AnyCodable(path("dest"))}}),
                                       pathPayload(archive), context);
    }
};

} // namespace

TEST_F(BoundedArchives, ExtractionStopsAtItsLimitsAndLeavesNothing)
{
    QList<RawEntry> many;
    for (int i = 0; i < 51; ++i)
        many.append({QStringLiteral("e%1.txt").arg(i).toUtf8(), {}, {}});
    QList<RawEntry> fifty = many.mid(0, 50);
    struct Case { const char* name; QList<RawEntry> entries; QString refusal; };
    const Case cases[] = {
        // Deflated zeros: a few hundred bytes that expand to a mebibyte.
        {"bomb", {{"small.txt", "tiny", {}}, {"zeros.bin", QByteArray(1 << 20, '\0'), {}}},
         "Refused: the archive expands to more than the limit of 65536 bytes for one extraction"},
        {"bytes spread over entries", {{"a.bin", QByteArray(40 * 1024, 'a'), {}}, {"b.bin", QByteArray(40 * 1024, 'b'), {}}},
         "Refused: the archive expands to more than the limit of 65536 bytes for one extraction"},
        {"entries", many, "Refused: the archive has more than 50 entries, the limit for one extraction"},
        {"entries at the limit", fifty, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = path(QString::fromLatin1(c.name) + ".zip");
        writeRawZip(archive, c.entries);
        EXPECT_LT(QFileInfo(archive).size(), 64 * 1024);
        const QString text = thrownText([&] { unzipBounded(archive); });
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(text, QString());
            EXPECT_EQ(QDir(path("dest")).entryList(QDir::Files).size(), 50);
        } else {
            EXPECT_EQ(text, "Script failed (exit 1): " + c.refusal);
            EXPECT_FALSE(exists("dest"));
            EXPECT_TRUE(scratchUnits().isEmpty()) << "the partial extraction is gone";
        }
    }
}

TEST_F(BoundedArchives, ANameLongerThanTheSystemAllowsIsAFailedFile)
{
    const QByteArray longName = QByteArray(300, 'n') + ".txt";
    writeRawZip(path("long.zip"), {{"ok.txt", "ok", {}}, {"deep/" + longName, "lost?", {}}});
    const NodeOutput output = unzipBounded(path("long.zip"));
    const auto* both = output.as<NodeOutput::ForEachWithScalar>();
    ASSERT_NE(both, nullptr);
    const Payload* contents = &both->scalarPayload;
    EXPECT_EQ(contents->data.value("success"), PayloadValue::boolean(true));
    EXPECT_EQ(contents->data.value("failedFiles"),
              PayloadValue::array({PayloadValue::string(path("dest/deep/") + QString::fromLatin1(longName))}));
    EXPECT_EQ(read("dest/ok.txt"), QByteArray("ok"));
}

namespace {

// A small disk made up over the real one: the free space the reader reports
// is a fixed amount less what the extraction has really written so far (the
// scratch folder, the destinations). Paths under "elsewhere" lie on a second
// disk. The most ever seen used is kept, to show extraction stopped in time.
struct SmallDisks : Archives {
    static constexpr qint64 kMiB = qint64(1) << 20;
    static constexpr qint64 kTotal = qint64(10) << 30;   // its margin is 1 GiB
    qint64 roomHere = (qint64(1) << 30) + 3 * kMiB;        // above the margin
    qint64 roomElsewhere = (qint64(1) << 30) + 3 * kMiB;
    qint64 mostUsedHere = 0;
    std::function<void()> onReading;

    static qint64 bytesUnder(const QString& folder)
    {
        qint64 bytes = 0;
        QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext())
            bytes += QFileInfo(files.next()).size();
        return bytes;
    }
    std::optional<FileSystemSpace> space(const QString& folder)
    {
        if (onReading)
            std::exchange(onReading, nullptr)();
        if (folder.startsWith(path("elsewhere")))
            return FileSystemSpace{roomElsewhere - bytesUnder(path("elsewhere")), kTotal, 2};
        const qint64 used = bytesUnder(scratchBase()) + bytesUnder(path("dest"));
        mostUsedHere = std::max(mostUsedHere, used);
        return FileSystemSpace{roomHere - used, kTotal, 1};
    }
    std::shared_ptr<LibArchiveRunner> runner = std::make_shared<LibArchiveRunner>(ExtractionLimits{
        qint64(6) << 20, 100, 256 * 1024, [this](const QString& folder) { return space(folder); }});
    UnzipExecutor small{runner, suppressor, scheduler};

    QString unzipInto(const QString& archive, const QString& destination)
    {
        return thrownText([&] {
            small.execute(fileNode("action.unzip", {{"destination", AnyCodable(path(destination))}}),
                          pathPayload(path(archive)), context);
        });
    }
};

QByteArray zeros(qint64 bytes)
{
    return QByteArray(bytes, '\0');
}

} // namespace

// A bomb used to be measured against the free space read once at the start,
// so it took the disk to zero before it was refused and every other writer
// failed meanwhile. Now a margin stays free, read again as the bytes come.
TEST_F(SmallDisks, ExtractionLeavesAMarginFreeWhereItWritesAndWhereTheFilesGo)
{
    writeRawZip(path("fits.zip"), {{"a.bin", zeros(2 * kMiB), {}}});
    writeRawZip(path("bomb.zip"), {{"a.bin", zeros(1 * kMiB), {}}, {"b.bin", zeros(4 * kMiB), {}}});
    struct Case { const char* archive; const char* destination; QString refusedAt; };
    const Case cases[] = {
        {"fits.zip", "dest", {}},
        {"bomb.zip", "dest", "scratch"},
        // The scratch disk has room, the destination's not: the files would
        // fill it when they move over.
        {"fits.zip", "elsewhere/out", path("elsewhere/out")},
    };
    roomElsewhere = (qint64(1) << 30) + kMiB;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive + std::string(" to ") + c.destination);
        (void)fileops::removeItem(path("dest"));
        (void)fileops::removeItem(scratchBase());  // a placed extraction's scratch waits for the scheduler
        mostUsedHere = 0;
        const QString text = unzipInto(c.archive, c.destination);
        if (c.refusedAt.isEmpty()) {
            EXPECT_EQ(text, QString());
            EXPECT_EQ(QFileInfo(path(c.destination) + "/a.bin").size(), 2 * kMiB);
            continue;
        }
        const QString refusal = "Script failed (exit 1): Refused: extracting the archive would leave less than "
                                "1073741824 bytes free on the disk of ";
        EXPECT_TRUE(text.startsWith(refusal)) << text.toStdString();
        if (c.refusedAt == "scratch") {
            EXPECT_TRUE(text.mid(refusal.size()).startsWith(scratchBase())) << text.toStdString();
        } else {
            EXPECT_EQ(text.mid(refusal.size()), c.refusedAt);
        }
        EXPECT_FALSE(exists(c.destination));
        EXPECT_TRUE(scratchUnits().isEmpty());
        // Stopped within one reading's worth of bytes of the margin.
        EXPECT_LE(mostUsedHere, 3 * kMiB + 256 * 1024);
    }
}

// Two bombs at once must not each take the whole budget: what one has
// written counts against the other's.
TEST_F(SmallDisks, ExtractionsRunningAtOnceShareOneByteBudget)
{
    roomHere = roomElsewhere = qint64(1) << 40;
    writeRawZip(path("first.zip"), {{"a.bin", zeros(4 * kMiB), {}}});
    writeRawZip(path("second.zip"), {{"b.bin", zeros(4 * kMiB), {}}});
    QString whileFirstRuns = "<not run>";
    // The second extraction starts while the first has written a little
    // over 2 MiB (each of its readings asks for two places, every 256 KiB).
    int readings = 0;
    std::function<void()> armed;
    armed = [&] {
        if (++readings < 20) {
            onReading = armed;
            return;
        }
        whileFirstRuns = unzipInto("second.zip", "elsewhere/second");
    };
    onReading = armed;
    EXPECT_EQ(unzipInto("first.zip", "dest"), QString());
    EXPECT_EQ(whileFirstRuns, "Script failed (exit 1): Refused: the archive expands to more than the limit of "
                              "6291456 bytes for the extractions running at once");
    EXPECT_EQ(QFileInfo(path("dest/a.bin")).size(), 4 * kMiB);
    // The first gave its bytes back as it ended.
    EXPECT_EQ(unzipInto("second.zip", "elsewhere/second"), QString());
    EXPECT_EQ(QFileInfo(path("elsewhere/second/b.bin")).size(), 4 * kMiB);
}

// On a real small file system (where this process may mount one): a 40 MiB
// archive onto a 64 MiB disk used to be extracted, filling it.
TEST_F(Archives, ABombIsRefusedBeforeItFillsASmallDisk)
{
    QDir().mkpath(path("small"));
    const QByteArray mountPoint = QFile::encodeName(path("small"));
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    writeRawZip(path("bomb.zip"), {{"zeros.bin", QByteArray(40 << 20, '\0'), {}}});
    const QString text = thrownText([&] {
        unzipper.execute(fileNode("action.unzip", {{"destination", AnyCodable(path("small/out"))}}),
                         pathPayload(path("bomb.zip")), context);
    });
    const QStringList left = QDir(path("small")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    ::umount2(mountPoint.constData(), MNT_DETACH);
    EXPECT_EQ(text, "Script failed (exit 1): Refused: extracting the archive would leave less than 1073741824 bytes "
                    "free on the disk of " + path("small/out"));
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
}

TEST(ExtractionLimits, Defaults)
{
    const LibArchiveRunner runner;
    EXPECT_EQ(runner.limits().maxBytes, qint64(8) * 1024 * 1024 * 1024);
    EXPECT_EQ(runner.limits().maxEntries, 100'000);
}
