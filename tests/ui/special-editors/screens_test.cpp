// Renders the special editors offscreen to PNG, in the light and the dark
// appearance, into FERROWISPS_SCREENS_DIR (or a folder beside the test binary).

#include "platform/colorschemeprovider.h"
#include "platform/preferences.h"
#include "specialfixture.h"
#include "support/screensdir.h"
#include "ui/common/appearance.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/special-editors/renameoperationseditor.h"
#include "ui/special-editors/variableslegendview.h"

#include <QPainter>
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
    // The panel is made afresh in each appearance by `fill`.
    void saveBoth(const std::function<void(Panel&)>& fill, const QString& name, int inset = 16)
    {
        for (const auto& [look, suffix] : {std::pair{Appearance::Light, "light"}, std::pair{Appearance::Dark, "dark"}}) {
            appearance.setAppearance(look);
            Panel panel(inset);
            fill(panel);
            panel.show();
            panel.adjustSize();
            QCoreApplication::processEvents();
            const QString file = screensDir() + "/special-editors-" + name + "-" + suffix + ".png";
            ASSERT_TRUE(panel.grab().save(file)) << file.toStdString();
        }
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
                                                       [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); }});
            panel.add(editor);
            editor->toggleCard(open);
        };
    };
    saveBoth(show(failing, 1), "rename-failing");
    saveBoth(show(working, 2), "rename-result");
}

TEST_F(SpecialScreensTest, VariablesLegend)
{
    saveBoth([&](Panel& panel) {
        auto* legend = new VariablesLegendView(clipboard, toasts);
        legend->setVariables({{"filePath", "Full path of the changed file"},
                              {"fileName", "The file's name with its extension"},
                              {"changeType", "created, modified or deleted — the kind of change that the watcher saw"},
                              {"timestamp", ""}});
        legend->setExpanded(true);
        panel.add(legend);
    }, "variables-legend", 0);
}
