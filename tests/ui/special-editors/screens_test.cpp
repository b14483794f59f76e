// Renders the special editors offscreen to PNG, in the light and the dark
// appearance, into FERROWISPS_SCREENS_DIR (or a folder beside the test binary).

#include "platform/colorschemeprovider.h"
#include "platform/preferences.h"
#include "specialfixture.h"
#include "support/symbolcolour.h"
#include "support/screenprobe.h"
#include "support/screensdir.h"
#include "ui/common/appearance.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/inspector-kit/pathchooser.h"
#include "ui/special-editors/renameoperationseditor.h"
#include "ui/special-editors/runferrowisppickerfield.h"
#include "ui/special-editors/testinputviews.h"
#include "ui/special-editors/webhookusagecontent.h"
#include "ui/special-editors/variableslegendview.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// A panel-coloured column the editor sits in, 320 wide as in the inspector.
class Panel : public QWidget {
public:
    explicit Panel(int inset = 16)
    {
        column = new QVBoxLayout(this);
        column->setContentsMargins(inset, 14, inset, 14);
        column->setSpacing(12);
        setFixedWidth(320);
    }
    void add(QWidget* widget) { column->addWidget(widget); }
    QVBoxLayout* column;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), InspectorStyle::background(palette())); }
};

}  // namespace

struct SpecialScreensTest : SpecialFixture {
    SpecialScreensTest() : appearance(preferences, scheme) { }
    ~SpecialScreensTest() override { appearance.setAppearance(Appearance::System); }

    // Shows `panel` in each appearance and saves it as special-editors-<name>-<light|dark>.png.
    // The panel is made afresh in each appearance by `fill`. Checks that the
    // ground follows the appearance and that the editor drew its content;
    // gives back the light picture and the dark one.
    std::pair<QImage, QImage> saveBoth(const std::function<void(Panel&)>& fill, const QString& name, int inset = 16)
    {
        std::pair<QImage, QImage> pictures;
        for (const auto& [look, suffix] : {std::pair{Appearance::Light, "light"}, std::pair{Appearance::Dark, "dark"}}) {
            appearance.setAppearance(look);
            Panel panel(inset);
            fill(panel);
            panel.show();
            panel.adjustSize();
            QCoreApplication::processEvents();
            const QImage picture = panel.grab().toImage();
            const QString file = screensDir() + "/special-editors-" + name + "-" + suffix + ".png";
            EXPECT_TRUE(picture.save(file)) << file.toStdString();
            const bool dark = look == Appearance::Dark;
            screenprobe::expectScreen(picture, dark, name + "-" + suffix);
            for (QWidget* editor : panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (editor->isVisible())
                    EXPECT_GT(screenprobe::inkPixels(picture, screenprobe::rectOf(picture, panel, *editor), 40), 50)
                        << name.toStdString() << " " << suffix << ": " << editor->metaObject()->className();
            (dark ? pictures.second : pictures.first) = picture;
        }
        return pictures;
    }

    QTemporaryDir folder;
    Preferences preferences{std::make_unique<QSettings>(folder.filePath("prefs.ini"), QSettings::IniFormat)};
    FixedColorSchemeProvider scheme;
    AppearanceController appearance;
};

TEST_F(SpecialScreensTest, RenameEditor)
{
    const QList<RenameOperation> failing{
        RenameOperation{"1", RenameOperationKind::changeCase, {{"mode", "upper"}}},
        RenameOperation{"2", RenameOperationKind::regexReplace, {{"pattern", "(\\d+"}, {"template", "#$1"}}},
        RenameOperation{"3", RenameOperationKind::slugify, {}},
    };
    const QList<RenameOperation> working{
        failing.at(0), RenameOperation{"2", RenameOperationKind::regexReplace, {{"pattern", "(\\d+)"}, {"template", "#$1"}}},
        RenameOperation{"4", RenameOperationKind::addDate, {{"format", "custom"}, {"placement", "start"}}}};
    WorkflowNodePtr rename = node("Rename", "action.rename_file", {{"newName", "{{fileName}}"}});
    const auto show = [&](const QList<RenameOperation>& steps, int open) {
        return [&, steps, open](Panel& panel) {
            model->updateNodeConfig(rename->id(), "operations", RenameOperation::configValue(steps));
            auto* editor = new RenameOperationsEditor({rename, model.get(), "operations", {{"fileName", "The file's name"}},
                                                       [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); }, foldMotion});
            panel.add(editor);
            editor->toggleCard(open);
        };
    };
    const auto failingLooks = saveBoth(show(failing, 1), "rename-failing");
    const auto workingLooks = saveBoth(show(working, 2), "rename-result");
    EXPECT_NE(failingLooks.first, workingLooks.first) << "a failing step reads differently from a working one";
}

TEST_F(SpecialScreensTest, VariablesLegend)
{
    const auto [light, dark] = saveBoth([&](Panel& panel) {
        auto* legend = new VariablesLegendView(clipboard, toasts, foldMotion);
        legend->setVariables({{"filePath", "Full path of the changed file"},
                              {"fileName", "The file's name with its extension"},
                              {"changeType", "created, modified or deleted — the kind of change that the watcher saw"},
                              {"timestamp", ""}});
        legend->setExpanded(true);
        panel.add(legend);
    }, "variables-legend", 0);
    // Four variables, each a written row.
    for (const QImage& picture : {light, dark})
        EXPECT_GT(screenprobe::inkPixels(picture, {}, 40), 800);
}

namespace {

class ListedFlows final : public FlowNameLoading {
public:
    explicit ListedFlows(QList<RunFerrowispPickerModel::Candidate> flows) : m_flows(std::move(flows)) { }
    void loadFlowNames(QObject*, std::function<void(Result)> done) override { done(m_flows); }

private:
    QList<RunFerrowispPickerModel::Candidate> m_flows;
};

class NoChooser final : public PathChooser {
public:
    std::optional<QString> choose(QWidget*, Kind) override { return std::nullopt; }
};

}  // namespace

TEST_F(SpecialScreensTest, SubFlowPickerWithThreeFlows)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    ListedFlows flows({{a, "Invoice intake"}, {b, "Sales Report"}, {QUuid::createUuid(), "Weekly backup"}});
    RunFerrowispPickerModel seed(QUuid::createUuid(), {{a, "Invoice intake"}, {b, "Sales Report"}, {c, "Archive scans"}}, {});
    for (const QUuid& id : {a, b, c})
        seed.addFlow(id);
    seed.onError = RunFerrowispPickerModel::OnError::continue_;
    AnyCodable::Map config;
    for (const auto& [key, value] : seed.configUpdates())
        config.insert(key, value);
    WorkflowNodePtr run = node("Run", "action.run_ferrowisp", config);
    const auto listed = saveBoth([&](Panel& panel) { panel.add(new RunFerrowispPickerField(run, *model, flows)); },
                                 "subflow-picker");

    ListedFlows none({});
    WorkflowNodePtr fresh = node("Fresh", "action.run_ferrowisp");
    const auto empty = saveBoth([&](Panel& panel) { panel.add(new RunFerrowispPickerField(fresh, *model, none)); },
                                "subflow-picker-empty");
    // The three flows' rows make the picker longer and fuller than the empty one.
    EXPECT_GT(listed.first.height(), empty.first.height());
    EXPECT_GT(screenprobe::inkPixels(listed.first, {}, 40), screenprobe::inkPixels(empty.first, {}, 40));
}

TEST_F(SpecialScreensTest, TestSections)
{
    NoChooser chooser;
    const RunningAppsListing runningApps = [this](QObject* receiver, std::function<void(QList<RunningAppInfo>)> done) {
        reads.run(
            receiver,
            [] {
                return QList<RunningAppInfo>{{"org.gnome.TextEditor", "Text Editor", "accessories-text-editor"},
                                             {"firefox", "Firefox", "firefox"}};
            },
            std::move(done));
    };
    const TestInputServices services{&chooser, runningApps, foldMotion};
    struct Shot {
        const char* name;
        const char* type;
        AnyCodable::Map config;
    };
    const QList<Shot> shots{
        {"test-webhook", "trigger.webhook", {{"testPayload", "{\n  \"order\": 42,\n  \"paid\": true\n}"}}},
        {"test-webhook-invalid", "trigger.webhook", {{"testPayload", "{\"order\": }"}}},
        {"test-clipboard", "trigger.clipboard", {{"testPayload", QString::fromUtf8("Caf\u00e9 receipt #4417")}}},
        {"test-app", "trigger.app_event", {{"testApp", "Text Editor"}}},
        {"test-file-watcher", "trigger.directory_changed", {{"testFilePath", "/home/me/Downloads/report.pdf"}, {"testChangeType", "modified"}}},
        {"test-photo", "trigger.photo_added", {{"testImagePath", "/home/me/Pictures/shot.png"}, {"testIsScreenshot", true}}},
        {"test-zip", "action.zip", {{"testFilePath", "/home/me/Documents/Taxes"}}},
        {"test-unzip-empty", "action.unzip", {}},
    };
    QHash<QString, QImage> lights;
    for (const Shot& shot : shots) {
        WorkflowNodePtr target = node(shot.name, shot.type, shot.config);
        lights[shot.name] = saveBoth([&](Panel& panel) {
            auto view = makeTestInputView(target, *model, services);
            view->setExpanded(true);
            if (auto* app = qobject_cast<AppEventTestView*>(view.get())) {
                // The running applications come back from a worker.
                EXPECT_TRUE(QTest::qWaitFor([app] { return !app->runningApps().isEmpty(); }));
                app->refresh();
            }
            panel.add(view.release());
        }, shot.name, 0).first;
    }
    EXPECT_NE(lights["test-webhook"], lights["test-webhook-invalid"]) << "an invalid payload is pointed out";
}

TEST_F(SpecialScreensTest, WebhookUsagePanel)
{
    preferences.setValue(PreferenceKeys::webhookPort, 9274);
    WorkflowNodePtr hook = node("Hook", "trigger.webhook",
                                {{"path", "/orders/incoming/from-the-online-shop/new"}, {"requireAuth", true},
                                 {"secret", "7f3a91c2d4e5b6a8"}});
    WorkflowNodePtr open = node("Open", "trigger.webhook", {{"requireAuth", true}});
    QList<QImage> lights;
    for (const auto& [target, name] : {std::pair{hook, "webhook-usage"}, std::pair{open, "webhook-usage-no-secret"}}) {
        lights << saveBoth([&](Panel& panel) {
            panel.add(new WebhookUsageContent(target, WebhookUsageContent::Services{clipboard, toasts, toastScheduler,
                                                                                     preferences, [] {
                                                                                         return QList<WebhookUsage::Interface>();
                                                                                     }}));
        }, name).first;
    }
    EXPECT_NE(lights[0], lights[1]) << "a missing secret changes what the panel shows";
}

// One panel built in the light appearance and kept on screen while the
// appearance is switched to dark and back: its fields follow each switch, and
// its symbols and label colours come out as in a panel built in that
// appearance.
TEST_F(SpecialScreensTest, LiveAppearanceSwitch)
{
    NoChooser chooser;
    WorkflowNodePtr watcher = node("Watcher", "trigger.file_changed",
                                   {{"testFilePath", "/home/me/Downloads/report.pdf"}, {"testChangeType", "created"}});
    WorkflowNodePtr rename = node("Rename", "action.rename_file", {{"newName", "{{fileName}}-final"}});
    WorkflowNodePtr hook = node("Hook", "trigger.webhook", {{"path", "/orders"}, {"requireAuth", true}});
    const auto fill = [&](Panel& panel) {
        auto test = makeTestInputView(watcher, *model, TestInputServices{&chooser, {}, foldMotion});
        test->setExpanded(true);
        panel.add(test.release());
        auto* editor = new RenameOperationsEditor({rename, model.get(), "operations", {{"fileName", "The file's name"}},
                                                   [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); }, foldMotion});
        editor->toggleCard(RenameEditorModel::baseNameCard);
        auto* inset = new QWidget;
        auto* insetColumn = new QVBoxLayout(inset);
        insetColumn->setContentsMargins(16, 0, 16, 0);
        insetColumn->addWidget(editor);
        panel.add(inset);
        panel.add(new WebhookUsageContent(hook, WebhookUsageContent::Services{clipboard, toasts, toastScheduler,
                                                                               preferences, [] {
                                                                                   return QList<WebhookUsage::Interface>();
                                                                               }}));
        panel.show();
        panel.adjustSize();
        QCoreApplication::processEvents();
    };
    const auto shownButtons = [](QWidget& panel) {
        QList<QAbstractButton*> buttons;
        for (QAbstractButton* button : panel.findChildren<QAbstractButton*>())
            if (button->isVisible() && !button->icon().isNull())
                buttons << button;
        return buttons;
    };
    const auto shownLabels = [](QWidget& panel) {
        QList<QLabel*> labels;
        for (QLabel* label : panel.findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                labels << label;
        return labels;
    };
    appearance.setAppearance(Appearance::Light);
    Panel panel(0);
    fill(panel);
    // The text fields standing on the panel, whose grounds must follow too.
    QList<QWidget*> fields;
    for (QWidget* field : panel.findChildren<QWidget*>())
        if (field->isVisible() && field->width() > 40 && field->height() > 12
            && (qobject_cast<QLineEdit*>(field) || qobject_cast<QPlainTextEdit*>(field)))
            fields << field;
    ASSERT_FALSE(fields.isEmpty());
    ASSERT_FALSE(shownButtons(panel).isEmpty());
    for (const auto& [look, suffix] : {std::pair{Appearance::Dark, "dark"}, std::pair{Appearance::Light, "light"}}) {
        appearance.setAppearance(look);
        QCoreApplication::processEvents();
        const QImage picture = panel.grab().toImage();
        const QString file = screensDir() + "/special-editors-live-theme-" + suffix + ".png";
        EXPECT_TRUE(picture.save(file)) << file.toStdString();
        const bool dark = look == Appearance::Dark;
        screenprobe::expectScreen(picture, dark, QStringLiteral("live-theme-") + suffix);
        for (QWidget* field : fields) {
            const int ground = screenprobe::groundLightness(picture, screenprobe::rectOf(picture, panel, *field));
            if (dark)
                EXPECT_LT(ground, 110) << suffix << " " << field->metaObject()->className();
            else
                EXPECT_GT(ground, 150) << suffix << " " << field->metaObject()->className();
        }

        Panel fresh(0);
        fill(fresh);
        const QList<QAbstractButton*> liveButtons = shownButtons(panel), freshButtons = shownButtons(fresh);
        ASSERT_EQ(liveButtons.size(), freshButtons.size()) << suffix;
        for (qsizetype i = 0; i < liveButtons.size(); ++i)
            EXPECT_EQ(symbolColour(liveButtons[i]).name(QColor::HexArgb), symbolColour(freshButtons[i]).name(QColor::HexArgb))
                << suffix << ": the symbol of " << liveButtons[i]->accessibleName().toStdString();
        const QList<QLabel*> liveLabels = shownLabels(panel), freshLabels = shownLabels(fresh);
        ASSERT_EQ(liveLabels.size(), freshLabels.size()) << suffix;
        for (qsizetype i = 0; i < liveLabels.size(); ++i) {
            const QPalette::ColorRole role = liveLabels[i]->foregroundRole();
            EXPECT_EQ(liveLabels[i]->palette().color(role).name(QColor::HexArgb),
                      freshLabels[i]->palette().color(role).name(QColor::HexArgb))
                << suffix << ": the text colour of \"" << liveLabels[i]->text().left(40).toStdString() << "\"";
        }
    }
}
