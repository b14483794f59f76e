#include "nodes/system/copytoclipboardexecutor.h"

#include "nodes/system/systemtestsupport.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The node against the application's real (offscreen) clipboard.
struct ClipboardNode {
    ClipboardNode() { QGuiApplication::clipboard()->setText(QStringLiteral("before")); }

    Payload run(const AnyCodable::Map& config, const Payload& input)
    {
        return *executor.execute(systemNode("action.copy_to_clipboard", config), input, *context.context).as<Payload>();
    }
    static const QMimeData* content() { return QGuiApplication::clipboard()->mimeData(); }

    CopyToClipboardExecutor executor { std::make_shared<SystemClipboard>() };
    TestRunContext context;
};

Payload result(bool copied, const QString& type)
{
    return { { "copied", PayloadValue::boolean(copied) }, { "contentType", PayloadValue::string(type) } };
}

} // namespace

TEST(CopyToClipboard, CopiesTextFilesAndImagesByMode)
{
    QTemporaryDir dir;
    const QString image = dir.filePath("shot.PNG");
    QImage pixels(4, 3, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    ASSERT_TRUE(pixels.save(image, "PNG"));
    const QString notes = dir.filePath("notes.txt");
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    const QString broken = dir.filePath("broken.jpg");
    QFile brokenFile(broken);
    ASSERT_TRUE(brokenFile.open(QIODevice::WriteOnly));
    brokenFile.write("not an image");
    brokenFile.close();

    struct Case {
        const char* name;
        AnyCodable::Map config;
        Payload input;
        Payload expected;        // the node's two keys
        QString text;            // clipboard text afterwards ("before": untouched)
        QString url;             // clipboard file URL afterwards
        bool image = false;
    };
    const Case cases[] = {
        { "text template, trimmed", { { "mode", AnyCodable("text") }, { "text", AnyCodable("  hi {{who}}\n") } },
          { { "who", PayloadValue::string("you") } }, result(true, "text"), "hi you" },
        { "text of a missing placeholder", { { "mode", AnyCodable("text") }, { "text", AnyCodable("{{missing}}") } }, {},
          result(false, "text"), "before" },
        { "file mode without a path key uses the payload's", { { "mode", AnyCodable("file") } },
          { { "filePath", PayloadValue::file(notes) } }, result(true, "file"), "", QUrl::fromLocalFile(notes).toString() },
        { "a folder is a file reference", { { "mode", AnyCodable("file") }, { "filePath", AnyCodable(dir.path()) } }, {},
          result(true, "file"), "", QUrl::fromLocalFile(dir.path()).toString() },
        { "an image with a capital extension", { { "mode", AnyCodable("file") }, { "filePath", AnyCodable(image) } }, {},
          result(true, "image"), "", "", true },
        { "an unreadable image", { { "mode", AnyCodable("file") }, { "filePath", AnyCodable(broken) } }, {},
          result(false, "image"), "before" },
        { "a missing file", { { "mode", AnyCodable("file") }, { "filePath", AnyCodable(dir.filePath("gone")) } }, {},
          result(false, "file"), "before" },
        { "auto: missing file, then text", { { "mode", AnyCodable("Text") } },
          { { "filePath", PayloadValue::string(dir.filePath("gone")) }, { "text", PayloadValue::string("words") } },
          result(true, "text"), "words" },
        { "auto: a number at text", {}, { { "text", PayloadValue::number(2.5) } }, result(true, "text"), "2.5" },
        { "auto: empty payload", {}, {}, result(true, "text"), "(empty)" },
        { "auto: the entries", {}, { { "a", PayloadValue::string("x") }, { "copied", PayloadValue::string("old") } },
          result(true, "text"), "" },
    };
    for (const Case& c : cases) {
        ClipboardNode node;
        const Payload out = node.run(c.config, c.input);
        EXPECT_EQ(out.data.value("copied"), c.expected.data.value("copied")) << c.name;
        EXPECT_EQ(out.data.value("contentType"), c.expected.data.value("contentType")) << c.name;
        const QMimeData* content = ClipboardNode::content();
        ASSERT_NE(content, nullptr);
        if (!c.text.isEmpty())
            EXPECT_EQ(content->text(), c.text) << c.name;
        if (!c.url.isEmpty()) {
            ASSERT_EQ(content->urls().size(), 1) << c.name;
            EXPECT_EQ(content->urls().constFirst().toString(), c.url) << c.name;
            EXPECT_EQ(content->data("x-special/gnome-copied-files"), "copy\n" + QUrl(c.url).toEncoded()) << c.name;
        }
        if (c.image)
            EXPECT_EQ(qvariant_cast<QImage>(content->imageData()).size(), QSize(4, 3)) << c.name;
    }
}

TEST(CopyToClipboard, CopiesThePayloadsEntriesInItsOwnOrder)
{
    ClipboardNode node;
    const Payload input { { "b", PayloadValue::string("y") }, { "a", PayloadValue::number(1) } };
    node.run({}, input);
    EXPECT_EQ(ClipboardNode::content()->text(), input.keyValueLines().join(", "));
}
