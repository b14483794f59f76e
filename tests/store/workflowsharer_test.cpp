// Flow files for sharing and dragging: their names, their private folder and
// modes, and what happens when nothing can show them.

#include "store/workflowsharer.h"

#include "model/uuidtext.h"

#include "store/workflowexporter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

namespace {

class FakeHandoff final : public FlowFileHandoff {
public:
    explicit FakeHandoff(bool shows) : m_shows(shows) {}
    bool reveal(const QString& filePath) override
    {
        revealed.append(filePath);
        return m_shows;
    }
    QStringList revealed;

private:
    bool m_shows;
};

mode_t linkModeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

WorkflowSnapshot flowNamed(const QString& name)
{
    WorkflowSnapshot flow;
    flow.id = QUuid::createUuid();
    flow.name = name;
    const QUuid node = QUuid::createUuid();
    flow.nodes.insert(node, WorkflowNodeData{node, QStringLiteral("utility.log"), QPointF(1, 2), {}, std::nullopt, false});
    return flow;
}

TEST(WorkflowSharerTest, FileNamesReplaceEachUnsafeCharacterWithOneHyphen)
{
    struct Case {
        const char* flowName;
        const char* fileName;
    };
    const Case cases[] = {
        {"Backup photos", "Backup photos.ferrowisp"},
        {"a/b:c\\d?e%f*g|h\"i<j>k", "a-b-c-d-e-f-g-h-i-j-k.ferrowisp"},
        {"//", "--.ferrowisp"},
        {"..", "...ferrowisp"},
        {" two\nlines. ", " two\nlines. .ferrowisp"},
        {"Grüße ✓", "Grüße ✓.ferrowisp"},
        {"", "Untitled Flow.ferrowisp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkflowSharer::fileName(QString::fromUtf8(c.flowName)), QString::fromUtf8(c.fileName)) << c.flowName;
}

// A long flow name is cut to the file system's name limit at the end of a
// character, the extension kept, so the flow can still be shared.
TEST(WorkflowSharerTest, LongNamesAreCutToTheNameLimitOnACharacterBoundary)
{
    const QString ext = QStringLiteral(".ferrowisp");
    const QString accented = QStringLiteral("e\u0301");          // one character, two code units, 3 bytes
    const QString emoji = QStringLiteral("\U0001F600");          // a surrogate pair, 4 bytes
    struct Case {
        const char* label;
        QString flowName;
        qsizetype maxBytes;
        QString expected;
    };
    const Case cases[] = {
        {"fits exactly", QString(245, u'a'), 255, QString(245, u'a') + ext},
        {"one byte over", QString(246, u'a'), 255, QString(245, u'a') + ext},
        {"two-byte letters", QString(300, QChar(0x00FC)), 255, QString(122, QChar(0x00FC)) + ext},
        {"letter with accent", QString(243, u'a') + accented + QStringLiteral("zz"), 255, QString(243, u'a') + ext},
        {"emoji not split", QString(242, u'a') + emoji, 255, QString(242, u'a') + ext},
        {"short limit", QStringLiteral("Backup photos"), 16, QStringLiteral("Backup") + ext},
    };
    for (const Case& c : cases) {
        const QString name = WorkflowSharer::fileName(c.flowName, c.maxBytes);
        EXPECT_EQ(name, c.expected) << c.label;
        EXPECT_LE(QFile::encodeName(name).size(), c.maxBytes) << c.label;
    }

    // A 300-character name shares: the file is written, named within the limit.
    const QString longName = QStringLiteral("Quarterly report \u00e9t\u00e9 ").repeated(12).left(300);
    const auto path = WorkflowSharer::writeTemporaryFile(flowNamed(longName));
    ASSERT_TRUE(path.has_value()) << path.error().message.toStdString();
    const QString fileName = QFileInfo(*path).fileName();
    EXPECT_TRUE(fileName.endsWith(ext));
    EXPECT_TRUE(longName.startsWith(fileName.chopped(ext.size())));
    EXPECT_LE(QFile::encodeName(fileName).size(), 255);
    EXPECT_GE(QFile::encodeName(fileName).size(), 250);
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto flows = WorkflowExporter().importFlows(file.readAll());
    ASSERT_TRUE(flows.has_value());
    EXPECT_EQ(flows->front()->name(), longName);
}

// A name whose first character alone passes the limit (a letter with many
// accents) is never cut down to the hidden bare extension.
TEST(WorkflowSharerTest, ANameWithNoCharacterThatFitsFallsBackToTheIdOrUntitled)
{
    const QString oneCharacter = QStringLiteral("e") + QString(200, QChar(0x0301)); // one grapheme, 401 bytes
    EXPECT_EQ(WorkflowSharer::fileName(oneCharacter), QStringLiteral("Untitled.ferrowisp"));
    EXPECT_EQ(WorkflowSharer::fileName(oneCharacter, 255, QStringLiteral("ID-1")), QStringLiteral("ID-1.ferrowisp"));
    const WorkflowSnapshot flow = flowNamed(oneCharacter);
    const auto path = WorkflowSharer::writeTemporaryFile(flow);
    ASSERT_TRUE(path.has_value()) << path.error().message.toStdString();
    EXPECT_EQ(QFileInfo(*path).fileName(), uuidText(flow.id) + QStringLiteral(".ferrowisp"));
}

TEST(WorkflowSharerTest, WritesOwnerOnlyFilesInAPrivateFolderAndReplacesSameNames)
{
    const auto folder = WorkflowSharer::shareFolder();
    ASSERT_TRUE(folder.has_value()) << folder.error().message.toStdString();
    EXPECT_EQ(linkModeOf(*folder), 0700u);
    EXPECT_FALSE(folder->startsWith(QDir::tempPath() + QStringLiteral("/shared")));

    const auto first = WorkflowSharer::writeTemporaryFile(flowNamed(QStringLiteral("Same / name")));
    ASSERT_TRUE(first.has_value()) << first.error().message.toStdString();
    EXPECT_EQ(QFileInfo(*first).fileName(), QStringLiteral("Same - name.ferrowisp"));
    EXPECT_EQ(QFileInfo(*first).absolutePath(), *folder);
    EXPECT_EQ(linkModeOf(*first), 0600u);

    WorkflowSnapshot later = flowNamed(QStringLiteral("Same / name"));
    later.nodes.clear();
    const auto second = WorkflowSharer::writeTemporaryFile(later);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, *first);
    QFile file(*second);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto flows = WorkflowExporter().importFlows(file.readAll());
    ASSERT_TRUE(flows.has_value());
    EXPECT_TRUE(flows->front()->nodes().isEmpty()) << "the later write replaced the file whole";
    EXPECT_EQ(QDir(*folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("Same")).size(), 1);
}

TEST(WorkflowSharerTest, ShareShowsTheFileOrRemovesItWhenNothingCanShowIt)
{
    auto flow = Workflow::fromSnapshot(flowNamed(QStringLiteral("Shown")));
    FakeHandoff shows(true);
    const auto shared = WorkflowSharer::share(*flow, shows);
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(shows.revealed, QStringList{*shared});
    EXPECT_TRUE(QFile::exists(*shared));

    auto hidden = Workflow::fromSnapshot(flowNamed(QStringLiteral("Hidden")));
    FakeHandoff showsNothing(false);
    const auto refused = WorkflowSharer::share(*hidden, showsNothing);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ShareError::Code::NotShown);
    ASSERT_EQ(showsNothing.revealed.size(), 1);
    EXPECT_FALSE(QFile::exists(showsNothing.revealed.front()));
    EXPECT_TRUE(QFile::exists(*shared)) << "an earlier share's file stays";
}

TEST(WorkflowSharerTest, DragCarriesTheFileAndTheDocumentOrAnExportError)
{
    const auto mime = WorkflowSharer::dragMimeData(flowNamed(QStringLiteral("Dragged")));
    ASSERT_TRUE(mime.has_value());
    ASSERT_EQ((*mime)->urls().size(), 1);
    const QString path = (*mime)->urls().front().toLocalFile();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Dragged.ferrowisp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ((*mime)->data(WorkflowSharer::mimeType), file.readAll());

    WorkflowSnapshot broken = flowNamed(QStringLiteral("Broken"));
    broken.nodes.first().position = QPointF(qInf(), 0);
    const auto failed = WorkflowSharer::writeTemporaryFile(broken);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(int(failed.error().code), 1);
    EXPECT_EQ(ShareError::domain, QStringLiteral("WorkflowSharer"));
    EXPECT_FALSE(QFile::exists(WorkflowSharer::shareFolder().value() + QStringLiteral("/Broken.ferrowisp")));
}

}  // namespace
