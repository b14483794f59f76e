#include "nodes/files/deletefileexecutor.h"
#include "nodes/files/movetotrashexecutor.h"
#include "nodes/files/filetestkit.h"

#include <QUrl>

namespace {

// The home, data and configuration folders all point into the test's own
// folder, so the freedesktop trash and the Documents folder are the test's.
struct PrivateHome : FileFixture {
    ScopedEnvironment environment{{"HOME", root}, {"XDG_DATA_HOME", root}, {"XDG_CONFIG_HOME", root + "/config"}};
    MoveToTrashExecutor trash{suppressor};
    DeleteFileExecutor remove{suppressor};

    Payload trashing(const AnyCodable::Map& config, const Payload& input)
    {
        return outputPayload(trash.execute(fileNode("action.move_trash", config), input, context));
    }
    Payload deleting(const AnyCodable::Map& config, const Payload& input)
    {
        return outputPayload(remove.execute(fileNode("action.delete_file", config), input, context));
    }
};

} // namespace

TEST_F(PrivateHome, TrashPutsTheItemAndItsInfoInTheHomeTrash)
{
    const QString item = write("notes.txt", "n");
    const Payload out = trashing({}, pathPayload(item));
    const QString trashed = path("Trash/files/notes.txt");
    EXPECT_FALSE(exists(item));
    EXPECT_EQ(read(trashed), QByteArray("n"));
    EXPECT_TRUE(exists("Trash/info/notes.txt.trashinfo"));
    EXPECT_TRUE(read("Trash/info/notes.txt.trashinfo").contains("Path="));
    EXPECT_EQ(out.data.value("originalPath"), PayloadValue::string(item));
    EXPECT_EQ(out.data.value("trashedPath"), PayloadValue::string(trashed));
    EXPECT_EQ(out.data.value("success"), PayloadValue::boolean(true));
    EXPECT_EQ(out.data.value("permanent"), PayloadValue::boolean(false));
    EXPECT_FALSE(out.data.contains("dryRun"));
    EXPECT_TRUE(suppressed(item));
    EXPECT_TRUE(suppressed(trashed));
}

TEST_F(PrivateHome, TrashingALinkTrashesTheLink)
{
    const QString target = write("target.txt", "keep");
    ASSERT_TRUE(QFile::link(target, path("link.txt")));
    const Payload out = trashing({}, pathPayload(path("link.txt")));
    EXPECT_FALSE(QFileInfo(path("link.txt")).isSymLink());
    EXPECT_TRUE(QFileInfo(path("Trash/files/link.txt")).isSymLink());
    EXPECT_EQ(read("target.txt"), QByteArray("keep"));
    EXPECT_EQ(out.data.value("originalPath"), PayloadValue::string(path("link.txt")));

    // A link whose target is gone is still an item of its own.
    ASSERT_TRUE(QFile::link(path("gone.txt"), path("dangling.txt")));
    const Payload dangling = trashing({}, pathPayload(path("dangling.txt")));
    EXPECT_FALSE(QFileInfo(path("dangling.txt")).isSymLink());
    EXPECT_TRUE(QFileInfo(path("Trash/files/dangling.txt")).isSymLink());
    EXPECT_EQ(dangling.data.value("trashedPath"), PayloadValue::string(path("Trash/files/dangling.txt")));
    EXPECT_TRUE(read("Trash/info/dangling.txt.trashinfo").startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(path("dangling.txt"), "/") + "\nDeletionDate="));
    EXPECT_TRUE(suppressed(path("dangling.txt")));
    EXPECT_TRUE(suppressed(path("Trash/files/dangling.txt")));

    // A second link of that name takes the next free name in the trash.
    ASSERT_TRUE(QFile::link(path("gone.txt"), path("dangling.txt")));
    EXPECT_EQ(trashing({}, pathPayload(path("dangling.txt"))).data.value("trashedPath"),
              PayloadValue::string(path("Trash/files/dangling-1.txt")));
    EXPECT_TRUE(exists("Trash/info/dangling-1.txt.trashinfo"));
}

TEST_F(PrivateHome, PermanentAndDryRunTrash)
{
    write("folder/inner/a.txt");
    const QString item = path("folder");
    // The configured path wins over the payload's and has its placeholders filled.
    Payload input = pathPayload(path("elsewhere"));
    input.data.insert("name", PayloadValue::string("folder"));
    const AnyCodable::Map config{{"filePath", AnyCodable(root + "/{{name}}")}};

    AnyCodable::Map dry = config;
    dry.insert("dryRun", true);
    dry.insert("permanent", true);
    const Payload dryOut = trashing(dry, input);
    EXPECT_TRUE(exists(item));
    EXPECT_EQ(dryOut.data.value("dryRun"), PayloadValue::boolean(true));
    EXPECT_EQ(dryOut.data.value("permanent"), PayloadValue::boolean(true));
    EXPECT_EQ(dryOut.data.value("trashedPath"), PayloadValue::string(""));
    EXPECT_FALSE(suppressed(item));

    AnyCodable::Map permanent = config;
    permanent.insert("permanent", true);
    const Payload out = trashing(permanent, input);
    EXPECT_FALSE(exists(item));
    EXPECT_FALSE(exists("Trash"));
    EXPECT_EQ(out.data.value("permanent"), PayloadValue::boolean(true));
    EXPECT_EQ(out.data.value("trashedPath"), PayloadValue::string(""));
    EXPECT_TRUE(suppressed(item));
    EXPECT_FALSE(suppressed(item + "/inner/a.txt"));
}

TEST_F(PrivateHome, TrashRefusals)
{
    const QString usable = write("usable.txt");
    struct Case { AnyCodable::Map config; Payload input; QString text; };
    const Case cases[] = {
        {{}, Payload{}, "Script failed (exit 1): No source file path (expected 'filePath' in config or payload)"},
        {{{"filePath", AnyCodable("{{missing}}")}}, pathPayload(usable),
         "Script failed (exit 1): No source file path (expected 'filePath' in config or payload)"},
        // A refused configured path never falls back to the payload.
        {{{"filePath", AnyCodable(root + "/.config/x")}}, pathPayload(usable),
         "Script failed (exit 1): Refused unsafe trash path: Path is in a protected location: " + root + "/.config/x"},
        {{}, pathPayload(root + "/a/../b"),
         "Script failed (exit 1): Refused unsafe trash path: Path contains '..' traversal which is not allowed: " + root + "/a/../b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrownText([&] { trashing(c.config, c.input); }), c.text);
    EXPECT_TRUE(exists(usable));
}

TEST_F(PrivateHome, MissingItemsFailAfterThreeWaits)
{
    const QString missing = path("missing.txt");
    const QString text = runAdvancing([&] {
        return thrownText([&] { trashing({{"dryRun", true}}, pathPayload(missing)); });
    });
    EXPECT_EQ(text, "Script failed (exit 1): Source does not exist: " + missing);
    EXPECT_EQ(clock.totalSleeps(), 3);

    // One that turns up after 0.5 s is found after the second wait.
    const Payload out = runAdvancing([&] { return deleting({}, pathPayload(missing)); },
                                     [&](int wait) {
                                         if (wait == 1)
                                             write("missing.txt");
                                     });
    EXPECT_EQ(clock.totalSleeps(), 5);
    EXPECT_EQ(out.data.value("deletedPath"), PayloadValue::string(missing));
    EXPECT_FALSE(exists(missing));
}

TEST_F(PrivateHome, DeleteRemovesFoldersWholeAndLinksAsLinks)
{
    write("tree/a/b.txt");
    const Payload out = deleting({}, pathPayload(path("tree")));
    EXPECT_FALSE(exists("tree"));
    EXPECT_EQ(out.data.value("deletedPath"), PayloadValue::string(path("tree")));
    EXPECT_EQ(out.data.value("success"), PayloadValue::boolean(true));
    EXPECT_TRUE(suppressed(path("tree")));
    EXPECT_FALSE(suppressed(path("tree/a/b.txt")));

    const QString target = write("target.txt", "keep");
    ASSERT_TRUE(QFile::link(target, path("link")));
    deleting({}, pathPayload(path("link")));
    EXPECT_FALSE(QFileInfo(path("link")).isSymLink());
    EXPECT_EQ(read("target.txt"), QByteArray("keep"));

    const QString kept = write("kept.txt");
    const Payload dry = deleting({{"dryRun", true}}, pathPayload(kept));
    EXPECT_TRUE(exists(kept));
    EXPECT_EQ(dry.data.value("dryRun"), PayloadValue::boolean(true));
    EXPECT_FALSE(suppressed(kept));
}

TEST_F(PrivateHome, DeleteRefusesTheDocumentsFoldersAlsoInDryRuns)
{
    // The desktop's documents folder is "Papers"; ~/Documents is guarded as well.
    write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    write("Documents/a.txt");
    write("Papers/p.txt");
    write("DocumentsOld/c.txt");
    ASSERT_TRUE(QFile::link(path("Documents/a.txt"), path("into-documents")));
    ASSERT_TRUE(QFile::link(path("DocumentsOld/c.txt"), path("Documents/out-link")));
    ASSERT_EQ(DeleteFileExecutor::documentsFolders(), (QStringList{path("Papers"), path("Documents")}));

    struct Case { QString item; QString quoted; };
    const Case refused[] = {
        {path("Documents/a.txt"), path("Documents/a.txt")},
        {path("DOCUMENTS/a.txt"), path("DOCUMENTS/a.txt")},      // another letter case
        {path("Documents"), path("Documents")},                  // the folder itself
        {path("into-documents"), path("Documents/a.txt")},       // through a link
        {path("Documents/out-link"), path("Documents/out-link")}, // a link that lies inside
        {path("Papers/p.txt"), path("Papers/p.txt")},
    };
    for (const Case& c : refused) {
        for (bool dryRun : {false, true}) {
            SCOPED_TRACE(c.item.toStdString());
            EXPECT_EQ(thrownText([&] { deleting({{"dryRun", dryRun}}, pathPayload(c.item)); }),
                      "Script failed (exit 1): Refused unsafe delete path: " + c.quoted
                          + " is under ~/Documents/ (use Move to Trash instead)");
        }
    }
    EXPECT_TRUE(exists("Documents/a.txt"));
    EXPECT_TRUE(exists("Papers/p.txt"));
    EXPECT_TRUE(QFileInfo(path("into-documents")).isSymLink());
    // A sibling whose name only begins like the folder's.
    deleting({}, pathPayload(path("DocumentsOld/c.txt")));
    EXPECT_FALSE(exists("DocumentsOld/c.txt"));
}

TEST_F(PrivateHome, DeleteRefusesProtectedPlacesWithTheMoveText)
{
    EXPECT_EQ(thrownText([&] { deleting({{"filePath", AnyCodable("/etc/hosts")}}, pathPayload(write("u.txt"))); }),
              "Script failed (exit 1): This source is in a protected location and can't be used directly. If it came "
              "from a Photo Added node, connect this action to that node's filePath output (a temporary working copy "
              "you can move).");
    EXPECT_TRUE(exists("u.txt"));
}
