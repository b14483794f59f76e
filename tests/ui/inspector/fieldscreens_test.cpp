// Renders the field editors offscreen to PNG, as a person would see them,
// into FERROWISPS_SCREENS_DIR (or a folder beside the test binary).

#include "fieldfixture.h"
#include "platform/colorschemeprovider.h"
#include "support/screenprobe.h"
#include "support/screensdir.h"
#include "ui/common/appearance.h"
#include "ui/inspector-kit/fieldframe.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/inspector-kit/completionhost.h"
#include "ui/inspector-kit/jsonbodyeditorfield.h"
#include "ui/inspector-kit/jsoneditorview.h"
#include "ui/inspector-kit/templatetextfield.h"
#include "ui/inspector-kit/variablepickerview.h"
#include "ui/inspector/conditionconfigrow.h"
#include "ui/inspector/configfieldview.h"
#include "ui/inspector/devicepickerfield.h"
#include "ui/inspector/hotkeyrecorderfield.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

void save(const QPixmap& picture, const QString& name)
{
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.save(screensDir() + "/" + name + ".png")) << name.toStdString();
}

// Saves the widget's picture and gives it back for the checks on what it
// shows.
QImage save(QWidget& widget, const QString& name)
{
    QCoreApplication::processEvents();
    const QPixmap picture = widget.grab();
    save(picture, name);
    return picture.toImage();
}

// Every field of the panel is drawn: its label and its control stand out
// from the panel's ground.
void expectFieldsDrawn(const QImage& image, QWidget& panel, const QString& name)
{
    for (QWidget* child : panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || child->height() < 8)
            continue;
        EXPECT_GT(screenprobe::inkPixels(image, screenprobe::rectOf(image, panel, *child), 40), 20)
            << name.toStdString() << ": " << child->metaObject()->className();
    }
}

// An orange pixel (the warning's colour) somewhere in `rect`.
bool showsOrange(const QImage& image, QRect rect)
{
    rect = rect.intersected(image.rect());
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.red() > c.green() + 40 && c.green() > c.blue() + 40)
                return true;
        }
    return false;
}

// A panel-coloured column the fields sit in, 320 wide as in the inspector.
class Panel : public QWidget {
public:
    Panel()
    {
        setAutoFillBackground(true);
        column = new QVBoxLayout(this);
        column->setContentsMargins(16, 14, 16, 14);
        column->setSpacing(12);
        setFixedWidth(320);
    }
    void add(QWidget* widget) { column->addWidget(widget); }
    QVBoxLayout* column;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), InspectorStyle::background(palette()));
    }
};

}  // namespace

struct FieldScreensTest : FieldFixture {
    FieldScreensTest() : appearance(preferences, scheme) { appearance.setAppearance(Appearance::Light); }
    ~FieldScreensTest() override { appearance.setAppearance(Appearance::System); }

    ConfigFieldSchema schema(const QString& id, ConfigFieldType type, const QString& label,
                             std::optional<QString> placeholder = {})
    {
        ConfigFieldSchema s = field(id, type, label);
        s.placeholder = placeholder;
        return s;
    }

    FixedColorSchemeProvider scheme;
    AppearanceController appearance;
};

TEST_F(FieldScreensTest, ANodeWithEveryKindOfField)
{
    kit.add("Timer", "utility.timer", {{"mode", AnyCodable(QStringLiteral("start"))}, {"timerName", AnyCodable(QStringLiteral("Upload"))}});
    kit.add("N", "test.step",
            {{"url", AnyCodable(QStringLiteral("https://api.example.com/{{file_name}}"))},
             {"token", AnyCodable(QStringLiteral("sk-live-1234"))},
             {"message", AnyCodable(QStringLiteral("Report for {{date}} is ready."))},
             {"script", AnyCodable(QStringLiteral("echo \"{{file_path}}\"\nwc -c \"{{file_path}}\""))},
             {"retries", AnyCodable(3)},
             {"notify", AnyCodable(true)},
             {"method", AnyCodable(QStringLiteral("POST"))},
             {"source", AnyCodable(QStringLiteral("/home/me/Downloads/report.pdf"))},
             {"body", AnyCodable(QStringLiteral("{\n  \"name\": \"{{file_name}}\",\n  \"size\": 2048,\n  \"ok\": true\n}"))},
             {"headers", AnyCodable(AnyCodable::Map{{"Accept", QStringLiteral("application/json")},
                                                    {"X-Trace", QStringLiteral("on")}})},
             {"appName", AnyCodable(QStringLiteral("Text Editor"))},
             {"shortcut", AnyCodable(QStringLiteral("ctrl+shift+k"))},
             {"device", AnyCodable(AnyCodable::Map{{"matchName", QStringLiteral("Studio Buds")},
                                                   {"rememberedAddress", QStringLiteral("AC:12:2F:00:91:7B")}})}});
    kit.connect("Timer", "N");
    open();
    const QList<PayloadVariable> variables{{"file_path", "Path of the file"}, {"file_name", "Its name"}, {"date", "Today"}};
    ConfigFieldSchema method = schema("method", ConfigFieldType::Dropdown, "Method");
    method.options = QList<DropdownOption>{{"GET", "GET"}, {"POST", "POST"}};
    ConfigFieldSchema token = schema("token", ConfigFieldType::Text, "API Token");
    token.isSecret = true;
    const QList<ConfigFieldSchema> first{
        schema("url", ConfigFieldType::Text, "URL", "https://"),
        token,
        schema("message", ConfigFieldType::TextArea, "Message"),
        schema("script", ConfigFieldType::CodeEditor, "Script"),
        schema("retries", ConfigFieldType::Number, "Retries"),
        schema("notify", ConfigFieldType::Boolean, "Notify when done"),
        method,
        schema("source", ConfigFieldType::FilePath, "Source File"),
        schema("folder", ConfigFieldType::DirectoryPath, "Destination Folder"),
    };
    const QList<ConfigFieldSchema> second{
        schema("body", ConfigFieldType::JsonEditor, "Body"),
        schema("headers", ConfigFieldType::KeyValue, "Headers"),
        schema("appName", ConfigFieldType::AppPicker, "Application"),
        schema("provider", ConfigFieldType::ProviderPicker, "Provider"),
        schema("model", ConfigFieldType::ModelPicker, "Model"),
        schema("stopTimerName", ConfigFieldType::TimerPicker, "Timer to Stop"),
        schema("arrayKey", ConfigFieldType::VariablePicker, "List", "{{items}}"),
        schema("shortcut", ConfigFieldType::HotkeyRecorder, "Shortcut", "Click to record"),
        schema("device", ConfigFieldType::DevicePicker, "Device"),
        schema("renames", ConfigFieldType::RenameOperations, "Rename Steps"),
    };
    for (Appearance look : {Appearance::Light, Appearance::Dark}) {
        appearance.setAppearance(look);
        const QString suffix = look == Appearance::Light ? "light" : "dark";
        int part = 1;
        for (const QList<ConfigFieldSchema>* list : {&first, &second}) {
            Panel panel;
            for (const ConfigFieldSchema& s : *list)
                panel.add(new ConfigFieldView(context("N", s, variables)));
            panel.show();
            panel.adjustSize();
            QCoreApplication::processEvents();
            const QString name = QStringLiteral("fields-node-%1-%2").arg(part++).arg(suffix);
            const QImage shown = save(panel, name);
            screenprobe::expectScreen(shown, look == Appearance::Dark, name);
            expectFieldsDrawn(shown, panel, name);
        }
    }
}

TEST_F(FieldScreensTest, TheCompletionPickerOpenUnderAField)
{
    kit.add("N", "test.step");
    open();
    const QList<PayloadVariable> variables{{"file_path", "Path of the file"}, {"file_name", "Its name"},
                                           {"file_size", "Bytes"}, {"json.first_name", "Field from last run"}};
    Panel panel;
    auto* view = new ConfigFieldView(context("N", schema("target", ConfigFieldType::Text, "Target"), variables));
    panel.add(view);
    panel.column->addStretch(1);
    panel.setFixedHeight(330);
    panel.show();
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    auto* field = view->findChild<TemplateTextField*>();
    field->setFocus();
    QTest::keyClicks(field, "/tmp/{{FI");
    QTest::keyClick(field, Qt::Key_Down);
    VariablePickerView* picker = field->completion().picker();
    ASSERT_TRUE(picker && picker->isVisible());
    QCoreApplication::processEvents();
    // The picker is a window of its own: drawn where it stands over the panel.
    const QPoint at = panel.mapFromGlobal(picker->pos());
    QPixmap picture(std::max(panel.width(), at.x() + picker->width() + 16), panel.height());
    picture.fill(InspectorStyle::background(panel.palette()));
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, panel.grab());
    painter.drawPixmap(at, picker->grab());
    painter.end();
    save(picture, "fields-completion");
    // The picker lists the matching variables below the field.
    const QImage shown = picture.toImage();
    screenprobe::expectScreen(shown, false, "fields-completion");
    EXPECT_GT(at.y(), field->mapTo(&panel, QPoint()).y());
    EXPECT_GT(screenprobe::inkPixels(shown, QRect(at, picker->size()), 40), 100) << "the picker's rows are written";
}

TEST_F(FieldScreensTest, TheJSONEditorWithAnError)
{
    kit.add("N", "test.step", {{"body", AnyCodable(QStringLiteral("{\n  \"name\": \"{{file_name}}\",\n  \"size\": 2048,\n  \"tags\": [\"a\", \"b\"],\n  \"ok\": true,\n  missing\n}"))}});
    open();
    for (Appearance look : {Appearance::Light, Appearance::Dark}) {
        appearance.setAppearance(look);
        Panel panel;
        panel.add(new ConfigFieldView(context("N", schema("body", ConfigFieldType::JsonEditor, "Body"))));
        panel.show();
        panel.adjustSize();
        QCoreApplication::processEvents();
        const QString name = look == Appearance::Light ? "fields-json-error-light" : "fields-json-error-dark";
        const QImage shown = save(panel, name);
        screenprobe::expectScreen(shown, look == Appearance::Dark, name);
        // The error shows in the warning's orange under the editor.
        auto* body = panel.findChild<JSONBodyEditorField*>();
        ASSERT_TRUE(body);
        EXPECT_TRUE(body->jsonError());
        EXPECT_TRUE(showsOrange(shown, screenprobe::rectOf(shown, panel, *body))) << name.toStdString();
    }
}

TEST_F(FieldScreensTest, AThreeRuleConditionAndTheRecorderRecording)
{
    AnyCodable::List rules{
        AnyCodable(AnyCodable::Map{{"field", QStringLiteral("status")}, {"operator", QStringLiteral("equals")},
                                   {"value", QStringLiteral("ok")}, {"negate", false}}),
        AnyCodable(AnyCodable::Map{{"field", QStringLiteral("size")}, {"operator", QStringLiteral("greater_than")},
                                   {"value", QStringLiteral("1024")}, {"negate", false}}),
        AnyCodable(AnyCodable::Map{{"field", QStringLiteral("error")}, {"operator", QStringLiteral("is_empty")},
                                   {"value", QString()}, {"negate", true}}),
    };
    kit.add("C", "test.step", {{"rules", AnyCodable(rules)}, {"logic", AnyCodable(QStringLiteral("or"))}});
    kit.add("K", "test.step");
    open();
    Panel panel;
    panel.add(new ConditionConfigRow(ConditionEditorContext{kit.node("C"), model.get(), &services,
                                                            {{"status", ""}, {"size", ""}, {"name", ""}}}));
    panel.show();
    panel.adjustSize();
    const QImage condition = save(panel, "fields-condition");
    screenprobe::expectScreen(condition, false, "fields-condition");
    EXPECT_GT(screenprobe::inkPixels(condition, {}, 40), 1500) << "three rules, each written out";

    Panel keys;
    auto* recorder = new HotkeyRecorderField(context("K", schema("shortcut", ConfigFieldType::HotkeyRecorder, "Shortcut")));
    keys.add(makeFieldLabel("Shortcut"));
    keys.add(recorder);
    keys.show();
    keys.adjustSize();
    QCoreApplication::processEvents();
    const QImage idle = keys.grab().toImage();
    recorder->startRecording();
    const QImage recording = save(keys, "fields-hotkey-recording");
    screenprobe::expectScreen(recording, false, "fields-hotkey-recording");
    const QRect field = screenprobe::rectOf(recording, keys, *recorder);
    EXPECT_NE(recording.copy(field), idle.copy(field)) << "the recorder shows it is recording";
    recorder->stopRecording();
}

TEST_F(FieldScreensTest, TheDeviceSheetsFourPhases)
{
    BluetoothDeviceInfo buds;
    buds.name = "Studio Buds";
    buds.address = "AC:12:2F:00:91:7B";
    buds.deviceKind = "headphones";
    buds.isConnected = true;
    BluetoothDeviceInfo keyboard;
    keyboard.name = "MX Keys";
    keyboard.address = "D4:3A:2C:11:0E:9F";
    keyboard.deviceKind = "keyboard";
    BluetoothDeviceInfo nameless;
    nameless.name = "F0:99:B6:42:10:03";
    nameless.address = "F0:99:B6:42:10:03";
    nameless.deviceKind = "unknown";

    scanner->holdFirst = true;
    scanner->setDevices({keyboard, buds, nameless});
    BluetoothDevicePickerSheet sheet([](const QString&, const QString&) {}, services.pickerLists());
    sheet.show();
    QList<QImage> phases;
    phases << save(sheet, "fields-device-sheet-scanning");
    scanner->gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.phase() == BluetoothDevicePickerSheet::Phase::loaded; }, 10000));
    sheet.setSelectedAddress(buds.address);
    phases << save(sheet, "fields-device-sheet-loaded");
    scanner->setDevices({});
    sheet.startScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.phase() == BluetoothDevicePickerSheet::Phase::empty; }, 10000));
    phases << save(sheet, "fields-device-sheet-empty");
    permissions->bluetooth = PermissionStatus::denied;
    sheet.startScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.phase() == BluetoothDevicePickerSheet::Phase::denied; }, 10000));
    phases << save(sheet, "fields-device-sheet-denied");
    // Each phase draws a sheet of its own.
    for (qsizetype i = 0; i < phases.size(); ++i) {
        EXPECT_GT(screenprobe::inkPixels(phases[i], {}, 40), 200) << i;
        for (qsizetype j = 0; j < i; ++j)
            EXPECT_NE(phases[i], phases[j]) << j << " and " << i;
    }
}
