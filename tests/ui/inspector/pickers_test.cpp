// The device, application and model pickers: their pure rules, and the
// lists they load on workers.

#include "ai/aiprovidermanager.h"
#include "fieldfixture.h"
#include "ui/inspector/aimodelpickerfield.h"
#include "ui/inspector/apppickerfield.h"
#include "ui/inspector/configfieldview.h"
#include "ui/inspector/devicepickerfield.h"
#include "ui/inspector/menupickerfields.h"
#include "ui/inspector/pickerlists.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

BluetoothDeviceInfo device(const QString& name, const QString& address, bool connected, const QString& kind = "audio")
{
    BluetoothDeviceInfo info;
    info.name = name;
    info.address = address;
    info.isConnected = connected;
    info.deviceKind = kind;
    return info;
}

QStringList names(const QList<BluetoothDeviceInfo>& devices)
{
    QStringList list;
    for (const BluetoothDeviceInfo& d : devices)
        list << d.name;
    return list;
}

}  // namespace

TEST(BluetoothDevicePickerSheet, NamesIconsAndOrder)
{
    using Sheet = BluetoothDevicePickerSheet;
    EXPECT_EQ(Sheet::displayName("  Buds  ", "AA"), "Buds");
    EXPECT_EQ(Sheet::displayName(" \n", "AA"), "Unknown device");
    EXPECT_EQ(Sheet::displayName("AA:BB", "AA:BB"), "Unknown device");
    EXPECT_EQ(Sheet::icon("headphones"), QString::fromUtf8("\U0001F3A7"));
    EXPECT_EQ(Sheet::icon("keyboard"), QString::fromUtf8("\u2328\uFE0F"));
    EXPECT_EQ(Sheet::icon("mouse"), QString::fromUtf8("\U0001F5B1\uFE0F"));
    EXPECT_EQ(Sheet::icon("unknown"), QString::fromUtf8("\U0001F535"));
    EXPECT_EQ(Sheet::icon("Phone"), QString::fromUtf8("\U0001F535")) << "kind words compare exactly";
    const QList<BluetoothDeviceInfo> sorted = Sheet::sorted(
        {device("zeta", "1", false), device("Alpha", "2", false), device("mouse", "3", true), device("beta", "4", true)});
    EXPECT_EQ(names(sorted), (QStringList{"beta", "mouse", "Alpha", "zeta"}));
}

using DevicePickerTest = FieldFixture;

TEST_F(DevicePickerTest, TheSheetsPhasesAndAChoiceOnlyOfAListedDevice)
{
    kit.add("N", "test.step",
            {{"device", AnyCodable(AnyCodable::Map{{"matchName", QStringLiteral(" ")}, {"rememberedAddress", QStringLiteral("AA")}})}});
    open();
    DevicePickerField field(context("N", FieldFixture::field("device", ConfigFieldType::DevicePicker)),
                            services.pickerLists());
    EXPECT_EQ(field.shownText(), "Choose a device…") << "a blank name shows the prompt";

    scanner->setDevices({device("Speaker", "AA", false), device("Buds", "BB", true, "headphones")});
    BluetoothDevicePickerSheet* sheet = field.openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->phase(), BluetoothDevicePickerSheet::Phase::scanning);
    EXPECT_FALSE(sheet->canScan());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->phase() == BluetoothDevicePickerSheet::Phase::loaded; }, 10000));
    EXPECT_EQ(names(sheet->devices()), (QStringList{"Buds", "Speaker"})) << "connected first";
    EXPECT_FALSE(sheet->canChoose());
    sheet->setSelectedAddress("AA");
    EXPECT_TRUE(sheet->canChoose());

    // Scan Again keeps the highlight; when that device is gone Choose is off.
    scanner->setDevices({device("Buds", "BB", true)});
    sheet->startScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->phase() == BluetoothDevicePickerSheet::Phase::loaded; }, 10000));
    EXPECT_EQ(sheet->selectedAddress(), QString("AA"));
    EXPECT_FALSE(sheet->canChoose());
    sheet->chooseSelected();
    EXPECT_TRUE(sheet->isVisible()) << "nothing listed to choose";

    sheet->setSelectedAddress("BB");
    QPointer<BluetoothDevicePickerSheet> guard(sheet);
    sheet->findChild<QPushButton*>("choose")->click();
    EXPECT_EQ(kit.node("N")->config().value("device"),
              AnyCodable(AnyCodable::Map{{"matchName", QStringLiteral("Buds")}, {"rememberedAddress", QStringLiteral("BB")}}));
    field.refresh();
    EXPECT_EQ(field.shownText(), "Buds");
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000)) << "the sheet closed";
}

// A rebuild of the inspector can delete the field while its sheet (which
// belongs to the window) is open: the sheet goes with the field instead of
// choosing into a field that is gone.
TEST_F(DevicePickerTest, TheSheetGoesWithItsField)
{
    kit.add("N", "test.step");
    open();
    QWidget window;
    auto* field = new DevicePickerField(context("N", FieldFixture::field("device", ConfigFieldType::DevicePicker)),
                                        services.pickerLists(), &window);
    window.show();
    scanner->setDevices({device("Buds", "BB", true)});
    QPointer<BluetoothDevicePickerSheet> sheet(field->openSheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->parentWidget(), &window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->phase() == BluetoothDevicePickerSheet::Phase::loaded; }, 10000));
    sheet->setSelectedAddress("BB");
    delete field;
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000)) << "the sheet closed with its field";
    EXPECT_FALSE(kit.node("N")->config().contains("device"));
}

TEST_F(DevicePickerTest, ACancelledScanIsDroppedAndDeniedAndEmptyHaveTheirPanels)
{
    kit.add("N", "test.step");
    open();
    scanner->holdFirst = true;
    scanner->setDevices({device("Old", "OO", true)});
    BluetoothDevicePickerSheet sheet([](const QString&, const QString&) {}, services.pickerLists());
    sheet.startScan();  // held at the gate
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanner->calls.loadAcquire() == 1; }, 10000));
    scanner->setDevices({});
    sheet.startScan();  // a new scan replaces it
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.phase() == BluetoothDevicePickerSheet::Phase::empty; }, 10000));
    QSignalSpy dropped(&sheet, &BluetoothDevicePickerSheet::scanDropped);
    scanner->gate.release();
    // The first scan comes back with "Old": dropped.
    ASSERT_TRUE(dropped.wait(10000));
    EXPECT_EQ(sheet.phase(), BluetoothDevicePickerSheet::Phase::empty);
    EXPECT_TRUE(sheet.devices().isEmpty());
    EXPECT_EQ(BluetoothDevicePickerSheet::phaseMessage(sheet.phase()),
              "Pair a device in your desktop's Bluetooth settings, then Scan Again.");

    permissions->bluetooth = PermissionStatus::denied;
    sheet.startScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.phase() == BluetoothDevicePickerSheet::Phase::denied; }, 10000));
    EXPECT_TRUE(sheet.canScan());
    EXPECT_EQ(BluetoothDevicePickerSheet::phaseTitle(sheet.phase()), "Bluetooth access needed");
}

namespace {

void writeEntry(const QString& folder, const QString& file, const QString& body)
{
    QDir().mkpath(QFileInfo(folder + "/" + file).absolutePath());
    QFile out(folder + "/" + file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(("[Desktop Entry]\nType=Application\n" + body + "\n").toUtf8());
}

}  // namespace

TEST(ApplicationScan, ShownEntriesWithPrecedenceSortedByName)
{
    QTemporaryDir home, system;
    writeEntry(home.path(), "editor.desktop", "Name=zed Editor\nExec=zed");
    writeEntry(system.path(), "editor.desktop", "Name=Old Editor\nExec=old");  // hidden by the user's id
    writeEntry(home.path(), "gone.desktop", "Name=Gone\nExec=gone\nHidden=true");
    writeEntry(system.path(), "gone.desktop", "Name=Gone Too\nExec=gone");  // hidden by a hidden entry
    writeEntry(system.path(), "calc.desktop", "Name=Calculator\nExec=calc\nIcon=calc");
    writeEntry(system.path(), "helper.desktop", "Name=Helper\nExec=helper\nNoDisplay=true");
    writeEntry(system.path(), "kde/files.desktop", "Name=files\nExec=files");
    writeEntry(system.path(), "Files.desktop", "Name=Files\nExec=Files");
    const QList<InstalledApp> apps = scanInstalledApps({home.path(), system.path()}, "en_US");
    QStringList shown;
    for (const InstalledApp& app : apps)
        shown << app.name + "@" + app.desktopID;
    EXPECT_EQ(shown, (QStringList{"Calculator@calc", "Files@Files", "files@kde-files", "zed Editor@editor"}));
    EXPECT_EQ(apps.first().iconName, "calc");
}

using AppPickerTest = FieldFixture;

TEST_F(AppPickerTest, SearchAndChoiceWriteTheEntrysName)
{
    QTemporaryDir folder;
    writeEntry(folder.path(), "a.desktop", "Name=Text Editor\nExec=te");
    writeEntry(folder.path(), "b.desktop", "Name=Terminal\nExec=term");
    kit.add("N", "test.step", {{"appName", AnyCodable(QStringLiteral("Not Installed"))}});
    open();
    ConfigFieldSchema schema = field("appName", ConfigFieldType::AppPicker, "Application");
    const PickerLists lists(
        {.reads = reads, .bluetooth = scanner, .permissions = permissions, .applicationFolders = {folder.path()}});
    AppPickerField picker("Choose an app", lists);
    picker.setSelectedApp("Not Installed");
    QSignalSpy loaded(&picker, &AppPickerField::loaded);
    picker.show();
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(picker.shownText(), "Not Installed");
    EXPECT_FALSE(picker.showsIcon());
    picker.setSearchText("EDIT");
    ASSERT_EQ(picker.filteredApps().size(), 1);
    QSignalSpy chosen(&picker, &AppPickerField::appChosen);
    picker.choose(picker.filteredApps().first());
    EXPECT_EQ(chosen.first().first().toString(), "Text Editor");
    EXPECT_EQ(picker.searchText(), "") << "the next opening shows the whole list";
    picker.setSearchText("zzz");
    EXPECT_TRUE(picker.filteredApps().isEmpty());
}

// A provider service that counts its model listings.
class CountingService final : public AIService {
public:
    explicit CountingService(std::shared_ptr<QAtomicInt> calls, QStringList models, QSemaphore* gate = nullptr)
        : m_calls(std::move(calls)), m_models(std::move(models)), m_gate(gate) { }
    AICompletionResult complete(const AICompletionRequest&) const override { return {}; }
    ChatCompletionResponse chat(const ChatCompletionRequest&) const override { return {}; }
    QStringList listModels() const override
    {
        m_calls->fetchAndAddOrdered(1);
        if (m_gate)
            m_gate->acquire();
        return m_models;
    }

private:
    std::shared_ptr<QAtomicInt> m_calls;
    QStringList m_models;
    QSemaphore* m_gate;
};

class MemoryProviderStore final : public ProviderConfigStore {
public:
    std::expected<std::optional<QByteArray>, Error> load() const override { return std::optional<QByteArray>(); }
    std::expected<void, Error> save(const QByteArray&) override { return {}; }
};

struct ModelPickerTest : FieldFixture {
    ModelPickerTest()
    {
        first.id = QUuid::createUuid();
        first.name = "Local";
        first.isDefault = true;
        second.id = QUuid::createUuid();
        second.name = "Cloud";
        manager = std::make_unique<AIProviderManager>(AIProviderManager::Dependencies{
            .store = std::make_shared<MemoryProviderStore>(),
            .bootstrapProviders = {first, second},
            .clock = clock,
            .makeService = [this](const AIProviderConfig& provider) -> std::unique_ptr<AIService> {
                const bool isFirst = provider.id == first.id;
                return std::make_unique<CountingService>(calls, isFirst ? QStringList{"llama", "qwen"} : QStringList{"gpt"},
                                                         isFirst && holdFirst ? &firstGate : nullptr);
            }});
        lists = std::make_unique<PickerLists>(PickerLists::Dependencies{
            .reads = reads, .providers = manager.get(), .bluetooth = scanner, .permissions = permissions});
    }
    // A list still being fetched uses the manager: it ends before the manager goes.
    ~ModelPickerTest() override { reads.waitForIdle(); }
    std::shared_ptr<QAtomicInt> calls = std::make_shared<QAtomicInt>(0);
    bool holdFirst = false;
    QSemaphore firstGate;
    AIProviderConfig first, second;
    std::unique_ptr<AIProviderManager> manager;
    // The pickers' lists over this test's manager.
    std::unique_ptr<PickerLists> lists;
};

TEST_F(ModelPickerTest, TheEffectiveProvidersModelsCachedFiveMinutesAndRefreshAsksAgain)
{
    kit.add("N", "ai.prompt");
    open();
    ConfigFieldSchema schema = field("model", ConfigFieldType::ModelPicker);  // no placeholder: "provider"
    auto picker = std::make_unique<AIModelPickerField>(context("N", schema), manager.get(), *lists);
    EXPECT_EQ(picker->providerKey(), "provider");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->isLoading(); }, 10000));
    EXPECT_EQ(picker->availableModels(), (QStringList{"llama", "qwen"}));
    EXPECT_EQ(picker->menu()->currentLabel(), "Default");
    EXPECT_EQ(*calls, 1);

    // Reopened within 300 s: the cache answers.
    clock.advance(200);
    picker = std::make_unique<AIModelPickerField>(context("N", schema), manager.get(), *lists);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->isLoading(); }, 10000));
    EXPECT_EQ(*calls, 1);
    picker->refreshModels();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->isLoading(); }, 10000));
    EXPECT_EQ(*calls, 2) << "Refresh asks the provider again";

    // Choosing the second provider reloads; the stored model stays.
    model->updateNodeConfig(kit.id("N"), "model", AnyCodable(QStringLiteral("qwen")));
    model->updateNodeConfig(kit.id("N"), "provider", AnyCodable(second.id.toString(QUuid::WithoutBraces).toUpper()));
    picker->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->isLoading(); }, 10000));
    EXPECT_EQ(picker->availableModels(), QStringList{"gpt"});
    EXPECT_EQ(kit.node("N")->config().value("model"), AnyCodable(QStringLiteral("qwen")));
    EXPECT_EQ(picker->menu()->currentLabel(), "") << "a model the list lacks chooses nothing";
}

TEST_F(ModelPickerTest, AStaleAnswerForAnotherProviderIsDropped)
{
    kit.add("N", "ai.prompt");
    open();
    holdFirst = true;
    ConfigFieldSchema schema = field("model", ConfigFieldType::ModelPicker);
    AIModelPickerField picker(context("N", schema), manager.get(), *lists);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls->loadAcquire() == 1; }, 10000));
    // Switch the provider before the first answer is in: only the second
    // provider's list may show.
    model->updateNodeConfig(kit.id("N"), "provider", AnyCodable(second.id.toString(QUuid::WithoutBraces).toUpper()));
    picker.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker.isLoading(); }, 10000));
    EXPECT_EQ(picker.availableModels(), QStringList{"gpt"});
    QSignalSpy dropped(&picker, &AIModelPickerField::staleAnswerDropped);
    firstGate.release();
    ASSERT_TRUE(dropped.wait(10000));
    EXPECT_EQ(picker.availableModels(), QStringList{"gpt"});
    holdFirst = false;

    // The provider menu lists the providers and writes the chosen id as upper-case text.
    ConfigFieldSchema providerSchema = field("provider", ConfigFieldType::ProviderPicker);
    InspectorServices::Dependencies deps{.preferences = preferences, .database = db.manager(), .clipboard = clipboard,
                                         .copyToasts = toasts, .opener = opener, .docs = docs, .reads = reads,
                                         .flowWrites = flowWrites, .flowList = flowList,
                                         .providers = manager.get(), .paths = paths,
                                         .bluetooth = scanner, .permissions = permissions, .applicationFolders = {}, .runningApps = {},
                                         .now = [] { return QDateTime(); },
                                         .motion = FoldMotion{UiClock{[] { return 0.0; }, &foldFrames}},
                                         .webhookInterfaces = [] { return QList<WebhookUsage::Interface>(); }};
    InspectorServices withProviders(deps);
    FieldContext c = context("N", providerSchema);
    c.services = &withProviders;
    ConfigFieldView providers(c);
    auto* combo = providers.findChild<QComboBox*>();
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "Default Provider");
    combo->activated(1);
    EXPECT_EQ(kit.node("N")->config().value("provider"), AnyCodable(first.id.toString(QUuid::WithoutBraces).toUpper()));
    AIProviderConfig third;
    third.id = QUuid::createUuid();
    third.name = "Third";
    manager->addProvider(third);
    EXPECT_EQ(combo->count(), 4) << "the menu follows the manager";
    // The picker reloads for the newly chosen provider; let it finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker.isLoading(); }, 10000));
}
