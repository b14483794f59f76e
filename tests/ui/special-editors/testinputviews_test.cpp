#include "specialfixture.h"
#include "model/graphemes.h"
#include "triggers/triggertestpayloads.h"
#include "ui/common/toggleswitch.h"
#include "ui/inspector-kit/jsoneditorview.h"
#include "ui/inspector-kit/pathchooser.h"
#include "ui/special-editors/specialwidgets.h"
#include "ui/special-editors/testinputviews.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

// Answers every Browse with `answer` (nothing: Cancel) and records what was asked.
class AnsweringChooser final : public PathChooser {
public:
    std::optional<QString> choose(QWidget* parent, Kind kind) override { return choose(parent, kind, Filter::Any); }
    std::optional<QString> choose(QWidget*, Kind kind, Filter filter) override
    {
        asked << std::pair{kind, filter};
        if (whileAsking)
            whileAsking();  // what the dialog's own event loop may run
        return answer;
    }
    std::optional<QString> answer;
    std::function<void()> whileAsking;
    QList<std::pair<Kind, Filter>> asked;
};

}  // namespace

struct TestViewsTest : SpecialFixture {
    std::unique_ptr<TestSectionView> view(const QString& type, const AnyCodable::Map& config = {})
    {
        lastName = QString("N%1").arg(++made);
        shown = node(lastName, type, config);
        // The listing as the inspector's picker lists give it: read off the
        // main thread, answered on it.
        RunningAppsListing listing = [this](QObject* receiver, std::function<void(QList<RunningAppInfo>)> done) {
            if (apps)
                reads.run(receiver, [apps = apps] { return apps(); }, std::move(done));
        };
        auto result = makeTestInputView(shown, *model, TestInputServices{&chooser, listing, foldMotion});
        if (result) {
            QObject::connect(shown.get(), &WorkflowNode::configChanged, result.get(), &TestSectionView::refresh);
            result->setExpanded(true);
            result->resize(300, 400);
            result->show();
        }
        return result;
    }
    Payload manualRunPayload() const { return simulatedTriggerPayload(*kit.flow, types, clock.now()); }

    AnsweringChooser chooser;
    std::function<QList<RunningAppInfo>()> apps;
    WorkflowNodePtr shown;
    QString lastName;
    int made = 0;
};

// No check mark until the view's key holds text (untrimmed); defaults shown,
// nothing written until the user acts; other types get no section.
TEST_F(TestViewsTest, CheckMarksAndDefaults)
{
    using Status = TestSectionView::Status;
    struct Case {
        const char* type;
        const char* key;
        QString title;
    };
    for (const Case& c : {Case{"trigger.clipboard", "testPayload", "Test Input"}, Case{"trigger.app_event", "testApp", "Test App"},
                          Case{"trigger.file_changed", "testFilePath", "Test Input"},
                          Case{"trigger.directory_changed", "testFilePath", "Test Input"},
                          Case{"trigger.photo_added", "testImagePath", "Test Input"},
                          Case{"action.zip", "testFilePath", "Test Input"}, Case{"action.unzip", "testFilePath", "Test Input"}}) {
        SCOPED_TRACE(c.type);
        auto v = view(c.type);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->header()->accessibleName(), c.title);
        EXPECT_EQ(v->status(), Status::None);
        EXPECT_TRUE(shown->config().isEmpty());
        model->updateNodeConfig(shown->id(), c.key, "  ");
        EXPECT_EQ(v->status(), Status::Check);
    }
    EXPECT_EQ(view("trigger.manual"), nullptr);

    auto watcher = view("trigger.file_changed");
    EXPECT_EQ(static_cast<FileWatcherTestView&>(*watcher).changeType()->value(), "created");
    auto photo = view("trigger.photo_added", {{"testIsScreenshot", "yes"}});
    EXPECT_FALSE(static_cast<PhotoAddedTestView&>(*photo).screenshot()->isChecked());
}

TEST_F(TestViewsTest, TestPayloadChecksItsJSON)
{
    using Status = TestSectionView::Status;
    auto v = view("trigger.webhook");
    auto& payload = static_cast<TestPayloadView&>(*v);
    EXPECT_EQ(payload.editor()->text(), "{\n  \n}");
    EXPECT_EQ(v->status(), Status::None);
    EXPECT_FALSE(shown->config().contains("testPayload"));

    struct Case {
        QString text;
        Status status;
        bool error;
    };
    for (const Case& c : {Case{"{\"a\": 1}", Status::Check, false}, Case{"\n\n[1]\n", Status::Check, false},
                          Case{"", Status::None, false}, Case{" \n ", Status::None, false}, Case{"42", Status::Warning, true},
                          Case{"{\"a\": }", Status::Warning, true}}) {
        SCOPED_TRACE(c.text.toStdString());
        payload.editor()->selectAll();
        payload.editor()->insertPlainText(c.text);
        EXPECT_EQ(shown->config().value("testPayload").stringValue(), c.text);
        EXPECT_EQ(v->status(), c.status);
        EXPECT_EQ(payload.jsonError().has_value(), c.error);
        if (c.error) {
            EXPECT_TRUE(payload.jsonError()->startsWith("Invalid JSON"));
        }
    }
    // A bad payload stored before the view was made warns at once.
    auto stored = view("trigger.webhook", {{"testPayload", "{"}});
    EXPECT_EQ(stored->status(), Status::Warning);
}

TEST_F(TestViewsTest, ClipboardCountsWhatAPersonSees)
{
    auto v = view("trigger.clipboard");
    auto& clip = static_cast<ClipboardTestView&>(*v);
    EXPECT_EQ(clip.countText(), "0 characters");
    QTest::keyClicks(clip.editor(), "ab");
    EXPECT_EQ(shown->config().value("testPayload").stringValue(), "ab");
    EXPECT_EQ(clip.countText(), "2 characters");
    EXPECT_EQ(graphemeCount(QString::fromUtf8("\u00e9")), 1);
    EXPECT_EQ(graphemeCount(QString::fromUtf8("e\u0301")), 1);
    EXPECT_EQ(graphemeCount(QString::fromUtf8("\U0001F469\u200D\U0001F4BB!")), 2);
}

// The running applications come from the injected listing, sorted by name;
// choosing one stores its name.
TEST_F(TestViewsTest, AppEventOffersTheRunningApps)
{
    apps = [] {
        return QList<RunningAppInfo>{
            {"org.b", "beta", ""}, {"org.a", "Alpha", "text-editor"}, {"org.c", "alpha", ""}, {"org.d", "Q&A", ""}};
    };
    auto v = view("trigger.app_event");
    auto& app = static_cast<AppEventTestView&>(*v);
    EXPECT_EQ(app.labelText(), "Choose a running app...");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.runningApps().isEmpty(); }));
    QStringList offered;
    for (QAction* action : app.menu()->actions())
        offered << action->iconText();  // as drawn: a lone "&" would be a mnemonic
    EXPECT_EQ(offered, (QStringList{"Alpha", "alpha", "beta", "Q&A"}));
    app.menu()->actions().at(2)->trigger();
    EXPECT_EQ(shown->config().value("testApp").stringValue(), "beta");
    EXPECT_EQ(app.labelText(), "beta");

    apps = nullptr;
    auto none = view("trigger.app_event");
    EXPECT_EQ(static_cast<AppEventTestView&>(*none).menu()->actions().first()->text(), "No apps running");
}

// Browse asks for the right kind of file; Cancel writes nothing.
TEST_F(TestViewsTest, BrowseWritesOnlyAChoice)
{
    using Kind = PathChooser::Kind;
    using Filter = PathChooser::Filter;
    struct Case {
        const char* type;
        const char* key;
        Kind kind;
        Filter filter;
    };
    for (const Case& c : {Case{"trigger.file_changed", "testFilePath", Kind::File, Filter::Any},
                          Case{"trigger.photo_added", "testImagePath", Kind::File, Filter::Images},
                          Case{"action.zip", "testFilePath", Kind::FileOrFolder, Filter::Any},
                          Case{"action.unzip", "testFilePath", Kind::File, Filter::ZipArchives}}) {
        SCOPED_TRACE(c.type);
        auto v = view(c.type);
        chooser.asked.clear();
        chooser.answer.reset();
        auto* browse = v->findChild<QToolButton*>("browse");
        ASSERT_NE(browse, nullptr);
        EXPECT_EQ(writesTo(shown, [&] { QTest::mouseClick(browse, Qt::LeftButton); }), 0);
        EXPECT_EQ(chooser.asked, (QList<std::pair<Kind, Filter>>{{c.kind, c.filter}}));
        chooser.answer = "/home/me/p/a b.txt";
        QTest::mouseClick(browse, Qt::LeftButton);
        EXPECT_EQ(shown->config().value(c.key).stringValue(), "/home/me/p/a b.txt");
        EXPECT_EQ(v->findChild<QLineEdit*>(c.key)->text(), "/home/me/p/a b.txt");

        // The inspector rebuilds while the dialog is open: the answer is
        // dropped with the view it was asked for.
        chooser.answer = "/home/me/later.txt";
        chooser.whileAsking = [&] { v.reset(); };
        emit browse->clicked();
        chooser.whileAsking = nullptr;
        EXPECT_EQ(shown->config().value(c.key).stringValue(), "/home/me/p/a b.txt");
    }
}

// What the views store is what a manual run of the flow receives.
TEST_F(TestViewsTest, StoredInputsReachAManualRun)
{
    auto watcher = view("trigger.file_changed");
    QTest::keyClicks(static_cast<FileWatcherTestView&>(*watcher).pathField(), "/tmp/p/a b.txt");
    emit static_cast<FileWatcherTestView&>(*watcher).changeType()->segment("deleted")->click();
    Payload payload = manualRunPayload();
    EXPECT_EQ(payload.data.value("filePath"), PayloadValue::file("/tmp/p/a b.txt"));
    EXPECT_EQ(payload.data.value("fileName"), PayloadValue::string("a b.txt"));
    EXPECT_EQ(payload.data.value("directory"), PayloadValue::string("/tmp/p"));
    EXPECT_EQ(payload.data.value("changeType"), PayloadValue::string("deleted"));

    // Each trigger alone: with several, the last entry node with usable
    // inputs decides.
    model->updateNodeConfig(shown->id(), "testFilePath", "");
    auto photo = view("trigger.photo_added");
    QTest::keyClicks(static_cast<PhotoAddedTestView&>(*photo).pathField(), "/tmp/shot.png");
    static_cast<PhotoAddedTestView&>(*photo).screenshot()->click();
    payload = manualRunPayload();
    EXPECT_EQ(payload.data.value("isScreenshot"), PayloadValue::boolean(true));
    EXPECT_EQ(payload.data.value("fileName"), PayloadValue::string("shot.png"));
    model->updateNodeConfig(shown->id(), "testImagePath", " ");

    // An app event falls back to the node's own app name until one is chosen.
    auto app = view("trigger.app_event", {{"appName", "Text Editor"}, {"event", "quit"}});
    payload = manualRunPayload();
    EXPECT_EQ(payload.data.value("appName"), PayloadValue::string("Text Editor"));
    EXPECT_EQ(payload.data.value("event"), PayloadValue::string("quit"));
    model->updateNodeConfig(shown->id(), "testApp", "Files");
    EXPECT_EQ(manualRunPayload().data.value("appName"), PayloadValue::string("Files"));
    model->updateNodeConfig(shown->id(), "testApp", "");
    model->updateNodeConfig(shown->id(), "appName", "");

    auto clip = view("trigger.clipboard");
    QTest::keyClicks(static_cast<ClipboardTestView&>(*clip).editor(), " hi ");
    EXPECT_EQ(manualRunPayload().data.value("text"), PayloadValue::string(" hi "));
}

struct FileActionTest : TestViewsTest {
    FileActionTest()
    {
        executors.registerExecutor("action.zip", std::make_shared<FunctionExecutor>(
            [this](const WorkflowNodeData&, const Payload& input, ExecutionContext&) {
                std::lock_guard lock(mutex);
                received = input;
                return NodeOutput::payload(input);
            }));
    }
    std::optional<Payload> receivedPayload()
    {
        std::lock_guard lock(mutex);
        return received;
    }
    std::mutex mutex;
    std::optional<Payload> received;
};

// The Run button: grey and off without a file, accent and on with one, off
// (keeping the accent) while the flow runs; it runs from this node on the
// trimmed path of a real file, and a blank path only says so.
TEST_F(FileActionTest, RunsTheNodeOnTheChosenFile)
{
    QTemporaryDir scratch;
    const QString file = scratch.filePath("report 1.txt");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("hello");
    out.close();

    auto v = view("action.zip");
    auto& action = static_cast<FileActionTestView&>(*v);
    kit.add("Gate", "test.gate");
    kit.connect(lastName, "Gate");
    EXPECT_FALSE(action.runButton()->isEnabled());
    EXPECT_FALSE(action.runIsAccented());

    model->updateNodeConfig(shown->id(), "testFilePath", "   ");
    EXPECT_TRUE(action.runButton()->isEnabled());
    QTest::mouseClick(action.runButton(), Qt::LeftButton);
    EXPECT_EQ(model->lastError(), "Choose a file first to test this node.");

    QLineEdit* field = action.pathField();
    field->selectAll();
    QTest::keyClicks(field, "  " + file + " ");
    EXPECT_EQ(field->text(), "  " + file + " ");
    EXPECT_TRUE(action.runIsAccented());
    QTest::mouseClick(action.runButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return receivedPayload().has_value(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->session().isRunning(); }, 10000));
    EXPECT_FALSE(action.runButton()->isEnabled());
    EXPECT_TRUE(action.runIsAccented());
    const Payload payload = *receivedPayload();
    EXPECT_EQ(payload.data.value("filePath"), PayloadValue::file(file));
    EXPECT_EQ(payload.data.value("text"), PayloadValue::string(file));
    EXPECT_EQ(payload.data.value("data"), PayloadValue::file(file));
    EXPECT_EQ(payload.data.value("fileName"), PayloadValue::string("report 1.txt"));
    gate.open();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(action.runButton()->isEnabled());
    QFile back(file);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), "hello");  // a test run reads; the file is as it was
}
