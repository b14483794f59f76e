// The AI Agents pane against a real MCP server on a free port, its credential
// files in a folder of the test's own, a real flow database and real files
// for the desktop assistant's configuration.
#include "ui/settings/aiagentspane.h"
#include "ui/settings/settingswidgets.h"
#include "ui/common/settingsaccent.h"
#include "ui/common/toggleswitch.h"

#include "mcp/mcpclientconfig.h"
#include "model/workflow.h"
#include "settingsfixture.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>

namespace {

// A pane with the presenter it renders, tied as the settings window ties
// them.
struct ShownPane {
    std::unique_ptr<AIAgentsPresenter> presenter;
    std::unique_ptr<AIAgentsPane> pane;
    AIAgentsPane* operator->() const { return pane.get(); }
    AIAgentsPane& operator*() const { return *pane; }
    AIAgentsPane* get() const { return pane.get(); }
};

class AIAgentsPaneTest : public SettingsFixture {
protected:
    ShownPane showPane()
    {
        ShownPane shown;
        shown.presenter = std::make_unique<AIAgentsPresenter>(services());
        shown.pane = std::make_unique<AIAgentsPane>(*shown.presenter);
        shown->show();
        EXPECT_TRUE(waitUntil([&] { return !shown->isLoading(); }));
        return shown;
    }
    QUuid storeFlow(const QString& name, const QStringList& types = {"trigger.input"}, bool exposed = false)
    {
        Workflow flow(QUuid::createUuid(), name);
        double x = 0;
        for (const QString& type : types)
            flow.addNode(type, QPointF(x += 160, 80));
        flow.setAllowAgentRuns(exposed);
        EXPECT_TRUE(store.save(flow).has_value());
        return flow.id();
    }
    // A click on the switch of the flow's row, where a person clicks it.
    static void clickSwitch(AIAgentsPane& pane, const QUuid& id)
    {
        ExposedFlowsView* list = pane.exposureList();
        int row = -1;
        for (int i = 0; i < pane.rows().size(); ++i)
            if (pane.rows()[i].id == id)
                row = i;
        ASSERT_GE(row, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->switchRect(row).center());
    }
    static bool exposed(const AIAgentsPane& pane, const QUuid& id)
    {
        for (const auto& row : pane.rows())
            if (row.id == id)
                return row.exposed;
        return false;
    }
    AIAgentsPane::Header shown(const AIAgentsPane& pane) const
    {
        const SettingsHero* hero = pane.hero();
        return {hero->titleText(), hero->trailingText().value_or(QString()), hero->subtitleText(),
                hero->accent() == SettingsAccent::aiAgents()};
    }
};

TEST_F(AIAgentsPaneTest, HeaderReportsTheServerItself)
{
    // Off: nothing stored, both switches off, sections 2 to 5 greyed.
    auto pane = showPane();
    EXPECT_EQ(pane->serverState(), AIAgentsPane::ServerState::Off);
    EXPECT_EQ(shown(*pane), (AIAgentsPane::Header{"AI Agents disabled", "OFF",
                                                  "Enable to let local agents run your workflows", false}));
    EXPECT_FALSE(pane->accessSwitch()->isChecked());
    EXPECT_FALSE(pane->backgroundSwitch()->isChecked());
    for (SettingsGroup* group : pane->dependentGroups())
        EXPECT_FALSE(group->isEnabled());
    EXPECT_FALSE(pane->disabledTokenText()->isHidden());

    // The background choice made while access is off (from the tray: the
    // section here is greyed) removes the item, never registers it.
    preferences.setValue(PreferenceKeys::mcpLoginItemEnabled, true);
    EXPECT_TRUE(pane->backgroundSwitch()->isChecked());
    EXPECT_EQ(loginItemCalls, QList<bool>{false});

    // Starting: the key is written at once; the routine runs on a later turn.
    pane->accessSwitch()->click();
    EXPECT_TRUE(preferences.boolValue(PreferenceKeys::mcpAgentRunsEnabled));
    EXPECT_EQ(pane->serverState(), AIAgentsPane::ServerState::Starting);
    EXPECT_EQ(shown(*pane), (AIAgentsPane::Header{"Starting…", "ACTIVE", "Loopback only · this computer", true}));
    EXPECT_FALSE(mcp->isListening()) << "never inside the switch's signal";

    // Listening, on the port the server bound, and the login item registered.
    ASSERT_TRUE(waitUntil([&] { return pane->serverState() == AIAgentsPane::ServerState::Listening; }));
    EXPECT_EQ(shown(*pane).title, QStringLiteral("Listening on port ") + QString::number(mcp->boundPort()));
    EXPECT_EQ(loginItemCalls, (QList<bool>{false, true}));
    ASSERT_TRUE(pane->connection().has_value()) << "the token panel reads the files";
    EXPECT_EQ(pane->connection()->second, mcp->boundPort());
    for (SettingsGroup* group : pane->dependentGroups())
        EXPECT_TRUE(group->isEnabled());

    // Off again: at once, and the login item goes although the switch stays.
    pane->accessSwitch()->click();
    EXPECT_EQ(pane->serverState(), AIAgentsPane::ServerState::Off);
    ASSERT_TRUE(waitUntil([&] { return !mcp->isListening(); }));
    EXPECT_EQ(loginItemCalls.last(), false);
    EXPECT_TRUE(pane->backgroundSwitch()->isChecked());
}

TEST_F(AIAgentsPaneTest, AccessOnWithNoListenerShowsTheServersError)
{
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost));
    makeMCP(occupant.serverPort());
    auto pane = showPane();
    pane->accessSwitch()->click();
    ASSERT_TRUE(waitUntil([&] { return access->appliedValue() == true; }));
    EXPECT_EQ(pane->serverState(), AIAgentsPane::ServerState::NotListening);
    const AIAgentsPane::Header header = shown(*pane);
    EXPECT_EQ(header.title, QStringLiteral("Not listening"));
    EXPECT_EQ(header.trailing, QStringLiteral("ERROR"));
    EXPECT_EQ(header.subtitle, mcp->lastStartError());
    EXPECT_TRUE(header.subtitle.contains(QString::number(occupant.serverPort()))) << header.subtitle.toStdString();
    EXPECT_EQ(pane->hero()->accent(), SettingsAccent::inactive());
}

TEST_F(AIAgentsPaneTest, ChangesMadeElsewhereMoveTheSwitches)
{
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    access->applyNow();
    auto pane = showPane();
    EXPECT_EQ(pane->serverState(), AIAgentsPane::ServerState::Listening);
    loginItemCalls.clear();
    // The tray's background switch: the pane follows and brings the item in line.
    preferences.setValue(PreferenceKeys::mcpLoginItemEnabled, true);
    EXPECT_TRUE(pane->backgroundSwitch()->isChecked());
    EXPECT_EQ(loginItemCalls, QList<bool>{true});
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, false);
    EXPECT_FALSE(pane->accessSwitch()->isChecked());
    EXPECT_FALSE(pane->connection().has_value());
}

TEST(AIAgentsPaneStatics, MasksTheTokenByCharacters)
{
    const struct {
        QString token;
        QString shown;
    } cases[] = {
        {"", ""},
        {"abc", "•••"},
        {"abcdefgh", "••••••••"},
        {"abcdefghi", "abcd…fghi"},
        {"abcd-0123456789-wxyz", "abcd…wxyz"},
        // A flag and an accented letter are one character each.
        {"\U0001F1EB\U0001F1F7bcdefg", "•••••••"},
        {"e\u0301bcdefghij\U0001F1EB\U0001F1F7", "e\u0301bcd…hij\U0001F1EB\U0001F1F7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AIAgentsPane::maskedToken(c.token), c.shown) << c.token.toStdString();
}

TEST(AIAgentsPaneStatics, SortsByNameIgnoringCaseAndKeepsTiesInStoreOrder)
{
    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
    const QList<AIAgentsPane::FlowRow> rows = AIAgentsPane::sortedByName(
        {{QUuid(), "beta"}, {QUuid(), "Alpha"}, {first, "Same"}, {QUuid(), "alpha 2"}, {second, "same"},
         {QUuid(), "flow 10"}, {QUuid(), "flow 9"}});
    QStringList names;
    for (const auto& row : rows)
        names << row.name;
    EXPECT_EQ(names, (QStringList{"Alpha", "alpha 2", "beta", "flow 9", "flow 10", "Same", "same"}));
    EXPECT_EQ(rows[5].id, first);
    EXPECT_EQ(rows[6].id, second);
}

TEST_F(AIAgentsPaneTest, ListsFlowsWithTheirWarningAndStoresExposure)
{
    const QUuid plain = storeFlow("Morning note", {"trigger.schedule", "action.notification"});
    const QUuid risky = storeFlow("Clean up", {"trigger.input", "action.delete_file"}, true);
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    auto pane = showPane();
    const QList<AIAgentsPane::FlowRow> rows = pane->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (AIAgentsPane::FlowRow{risky, "Clean up", true, true}));
    EXPECT_EQ(rows[1], (AIAgentsPane::FlowRow{plain, "Morning note", false, false}));
    EXPECT_TRUE(pane->emptyListText()->isHidden());

    // A click beside the switch changes nothing.
    QTest::mouseClick(pane->exposureList()->viewport(), Qt::LeftButton, {},
                      pane->exposureList()->switchRect(1).center() - QPoint(120, 0));
    EXPECT_FALSE(exposed(*pane, plain));
    clickSwitch(*pane, plain);
    ASSERT_TRUE(waitUntil([&] { return !applied.isEmpty(); }));
    EXPECT_EQ(applied, (QList<QPair<QUuid, bool>>{{plain, true}})) << "the library's live flow follows";
    EXPECT_TRUE(store.workflow(plain).value()->allowAgentRuns());
}

// Quick flips are stored in the order made: the last one is what stays
// stored, and the library hears them in that order.
TEST_F(AIAgentsPaneTest, QuickFlipsAreStoredInTheOrderMade)
{
    const QUuid id = storeFlow("Report");
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    auto pane = showPane();
    int settled = 0;
    QObject::connect(pane.get(), &AIAgentsPane::exposureSettled, [&] { ++settled; });
    QList<QPair<QUuid, bool>> expected;
    for (int round = 0; round < 20; ++round) {
        clickSwitch(*pane, id);
        clickSwitch(*pane, id);
        expected << qMakePair(id, true) << qMakePair(id, false);
    }
    ASSERT_TRUE(waitUntil([&] { return settled == 40; }));
    EXPECT_FALSE(exposed(*pane, id));
    EXPECT_FALSE(store.workflow(id).value()->allowAgentRuns());
    EXPECT_EQ(applied, expected);
}

TEST_F(AIAgentsPaneTest, AFailedExposureWritePutsTheSwitchBack)
{
    const QUuid id = storeFlow("Report");
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    auto pane = showPane();
    // The store refuses from now on.
    ASSERT_TRUE(database.session().execute("ALTER TABLE workflows RENAME TO workflows_elsewhere").has_value());
    bool settled = false;
    QObject::connect(pane.get(), &AIAgentsPane::exposureSettled, [&] { settled = true; });
    clickSwitch(*pane, id);
    EXPECT_TRUE(exposed(*pane, id)) << "moves at once";
    ASSERT_TRUE(waitUntil([&] { return settled; }));
    EXPECT_FALSE(exposed(*pane, id));
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_FALSE(pane->exposureMessage()->isHidden());
    EXPECT_TRUE(pane->exposureMessage()->text().startsWith(QStringLiteral("Couldn't change “Report”: ")))
        << pane->exposureMessage()->text().toStdString();
}

// A flow saved while the pane shows (the editor's save notice) joins the
// list; a switch flipped before that read landed stays as the user left it.
TEST_F(AIAgentsPaneTest, AFlowSavedWhileShownJoinsTheListAndAFlipStaysAsMade)
{
    const QUuid report = storeFlow("Report");
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    auto pane = showPane();
    // The flip's write waits behind this gate, so the next read of the
    // library still finds the flow unexposed.
    QSemaphore gate;
    const auto open = qScopeGuard([&gate] { gate.release(); });
    flowWrites.start([&gate] { gate.acquire(); });
    bool settled = false;
    QObject::connect(pane.get(), &AIAgentsPane::exposureSettled, [&] { settled = true; });
    clickSwitch(*pane, report);
    ASSERT_TRUE(exposed(*pane, report));

    const QUuid digest = storeFlow("Digest");
    int loads = 0;
    QObject::connect(pane.get(), &AIAgentsPane::flowsLoaded, [&] { ++loads; });
    notifications.post(Notifications::workflowSaved);
    ASSERT_TRUE(waitUntil([&] { return loads > 0; }));
    ASSERT_EQ(pane->rows().size(), 2);
    EXPECT_EQ(pane->rows()[0].id, digest);
    EXPECT_TRUE(exposed(*pane, report)) << "not put back by a read older than the flip";

    gate.release();
    ASSERT_TRUE(waitUntil([&] { return settled; }));
    EXPECT_TRUE(exposed(*pane, report));
    EXPECT_TRUE(store.workflow(report).value()->allowAgentRuns());
}

TEST_F(AIAgentsPaneTest, EmptyLibraryShowsItsText)
{
    auto pane = showPane();
    EXPECT_FALSE(pane->emptyListText()->isHidden());
    EXPECT_TRUE(pane->rows().isEmpty());
}

TEST_F(AIAgentsPaneTest, RotationReplacesTheTokenOrSaysWhyNot)
{
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    access->applyNow();
    auto pane = showPane();
    ASSERT_TRUE(pane->connection().has_value());
    const QString old = pane->connection()->first;
    EXPECT_EQ(pane->tokenText()->text(), AIAgentsPane::maskedToken(old));
    EXPECT_EQ(pane->tokenText()->text().size(), 9);

    pane->copyTokenButton()->click();
    EXPECT_EQ(clipboard.last, old) << "the whole token, never the mask";
    EXPECT_TRUE(clipboard.secret);
    EXPECT_TRUE(toasts.isVisible());

    pane->rotateButton()->click();
    ASSERT_TRUE(pane->connection().has_value());
    const QString rotated = pane->connection()->first;
    EXPECT_NE(rotated, old);
    EXPECT_EQ(rotated.size(), 43);
    EXPECT_EQ(mcp->token(), rotated) << "the restarted server takes only the new token: "
                                     << mcp->lastStartError().toStdString();
    EXPECT_TRUE(mcp->isListening());
    EXPECT_TRUE(pane->tokenMessage()->isHidden());

    // A token file that cannot be replaced (a folder stands in its way): the
    // old token stays in force and the server is not restarted.
    const QString tokenPath = MCPTokenStore(credentialFolder()).tokenPath();
    ASSERT_TRUE(QFile::remove(tokenPath));
    ASSERT_TRUE(QDir().mkpath(tokenPath + "/in-the-way"));
    const quint16 port = mcp->boundPort();
    pane->rotateButton()->click();
    EXPECT_EQ(mcp->boundPort(), port);
    EXPECT_EQ(mcp->token(), rotated);
    EXPECT_EQ(pane->connection()->first, rotated);
    EXPECT_FALSE(pane->tokenMessage()->isHidden());
    EXPECT_TRUE(pane->tokenMessage()->text().startsWith(QStringLiteral("Couldn't rotate the token: ")));
    EXPECT_TRUE(pane->tokenMessage()->text().endsWith(QStringLiteral(". The old token still works.")));
}

TEST_F(AIAgentsPaneTest, SnippetRowsCopyTheirTextsEachTime)
{
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    auto pane = showPane();
    const QList<QPushButton*> buttons = pane->snippetButtons();
    ASSERT_EQ(buttons.size(), 5);
    const QString path = QStringLiteral("/opt/Ferrowisps/ferrowisps-mcp");
    const QString expected[] = {MCPClientConfig::claudeCodeCommand(path), MCPClientConfig::standardConfigJSON(path),
                                MCPClientConfig::standardConfigJSON(path), MCPClientConfig::codexConfigTOML(path),
                                MCPClientConfig::standardConfigJSON(path)};
    for (int i = 0; i < 5; ++i) {
        const int before = clipboard.writes;
        buttons[i]->click();
        EXPECT_EQ(clipboard.last, expected[i]) << i;
        EXPECT_FALSE(clipboard.secret);
        EXPECT_EQ(clipboard.writes, before + 1);
    }
}

TEST_F(AIAgentsPaneTest, ConnectMergesTheDesktopAssistantsConfigOrLeavesItAsItWas)
{
    claudePresent = true;
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    const QString config = services().claudeConfigPath;
    QDir().mkpath(QFileInfo(config).absolutePath());
    const auto write = [&](const QByteArray& bytes) {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const auto read = [&] {
        QFile file(config);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };

    {
        auto pane = showPane();
        EXPECT_EQ(pane->connectButton()->text(), QStringLiteral("Connect"));
        write(R"({"mcpServers":{"a":{"command":"x"}},"theme":"dark"})");
        pane->connectButton()->click();
        EXPECT_EQ(pane->connectButton()->text(), QStringLiteral("Reconnect"));
        EXPECT_EQ(pane->claudeLine()->text(), QStringLiteral("✓ Added to Claude Desktop — restart Claude to finish."));
        EXPECT_TRUE(read().contains("\"ferrowisps\""));
        EXPECT_TRUE(read().contains("\"theme\""));

        // Not an object: left byte for byte, and the alert offers the copy.
        write("[1,2]");
        pane->connectButton()->click();
        EXPECT_EQ(read(), QByteArray("[1,2]"));
        ASSERT_TRUE(pane->connectAlert());
        EXPECT_EQ(pane->connectAlert()->windowTitle(), QStringLiteral("Couldn't update Claude Desktop"));
        EXPECT_EQ(pane->connectAlert()->text(), AIAgentsPane::notJSONMessage);
        pane->connectAlert()->buttons().first()->click();
        EXPECT_EQ(clipboard.last, MCPClientConfig::standardConfigJSON(services().shimPath));
        EXPECT_EQ(pane->connectButton()->text(), QStringLiteral("Reconnect")) << "the block keeps its face";
    }
    // A new showing starts from Connect again.
    auto again = showPane();
    EXPECT_EQ(again->connectButton()->text(), QStringLiteral("Connect"));

    // Any other failure says what went wrong: here the folder cannot be made.
    QFile blocker(folder.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    claudeConfigPath = folder.filePath("blocker/Claude/claude_desktop_config.json");
    auto blocked = showPane();
    blocked->connectButton()->click();
    ASSERT_TRUE(blocked->connectAlert());
    const QString message = blocked->connectAlert()->text();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Your Claude Desktop config file couldn't be updated: ")))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral(". It was left untouched. Copy the config and add it by hand.")));
}

// The settings window is hidden when it closes and shown again when it
// reopens: each showing reads the credential files, looks for the desktop
// assistant and loads the flows again, and the one-click line starts over.
TEST_F(AIAgentsPaneTest, EachShowingReadsAfresh)
{
    claudePresent = true;
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    const QString config = services().claudeConfigPath;
    QDir().mkpath(QFileInfo(config).absolutePath());
    auto pane = showPane();
    ASSERT_TRUE(waitUntil([&] { return pane->connection().has_value(); }));
    EXPECT_EQ(pane->connection()->second, mcp->boundPort());
    EXPECT_TRUE(pane->rows().isEmpty());
    pane->connectButton()->click();
    ASSERT_EQ(pane->connectButton()->text(), QStringLiteral("Reconnect"));

    // While the window is closed: the port file changes, a flow is stored
    // and the assistant goes.
    pane->hide();
    ASSERT_TRUE(MCPTokenStore(credentialFolder()).writePort(4242).has_value());
    const QUuid id = storeFlow("Evening report");
    claudePresent = false;

    bool loaded = false;
    QObject::connect(pane.get(), &AIAgentsPane::flowsLoaded, [&] { loaded = true; });
    pane->show();
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    ASSERT_TRUE(pane->connection().has_value());
    EXPECT_EQ(pane->connection()->second, 4242) << "the files as they are now";
    ASSERT_EQ(pane->rows().size(), 1);
    EXPECT_EQ(pane->rows()[0].id, id);
    EXPECT_TRUE(pane->connectButton()->isHidden());
    EXPECT_EQ(pane->claudeLine()->text(),
              QStringLiteral("Claude Desktop isn't installed. Install it, or copy a config below."));

    // And back again: the button says Connect, not Reconnect.
    claudePresent = true;
    pane->hide();
    pane->show();
    EXPECT_EQ(pane->connectButton()->text(), QStringLiteral("Connect"));
}

// The success line keeps its green whatever the appearance does to the
// captions around it.
TEST_F(AIAgentsPaneTest, TheAddedLineIsGreen)
{
    claudePresent = true;
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    const QString config = services().claudeConfigPath;
    QDir().mkpath(QFileInfo(config).absolutePath());
    auto pane = showPane();
    const QColor grey = pane->claudeLine()->palette().color(QPalette::WindowText);
    pane->connectButton()->click();
    ASSERT_EQ(pane->connectButton()->text(), QStringLiteral("Reconnect"));
    const QColor green(40, 167, 69);
    EXPECT_EQ(pane->claudeLine()->palette().color(QPalette::WindowText), green);
    pane->setPalette(QPalette(Qt::black));  // an appearance change
    EXPECT_EQ(pane->claudeLine()->palette().color(QPalette::WindowText), green);
    pane->hide();
    pane->show();
    EXPECT_EQ(pane->claudeLine()->palette().color(QPalette::WindowText), grey);
}

// Tab reaches the exposure list; the arrows pick a row and Space flips it.
TEST_F(AIAgentsPaneTest, ExposureSwitchesWorkFromTheKeyboard)
{
    const QUuid first = storeFlow("Alpha");
    const QUuid second = storeFlow("Beta");
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    auto pane = showPane();
    ExposedFlowsView* list = pane->exposureList();
    EXPECT_EQ(list->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    list->setFocus(Qt::TabFocusReason);
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(list, &focusIn);
    ASSERT_EQ(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(exposed(*pane, second));
    EXPECT_FALSE(exposed(*pane, first));
    ASSERT_TRUE(waitUntil([&] { return !applied.isEmpty(); }));
    EXPECT_EQ(applied, (QList<QPair<QUuid, bool>>{{second, true}}));
}

TEST_F(AIAgentsPaneTest, WithoutTheDesktopAssistantTheBlockSaysSo)
{
    auto pane = showPane();
    EXPECT_TRUE(pane->connectButton()->isHidden());
    EXPECT_EQ(pane->claudeLine()->text(),
              QStringLiteral("Claude Desktop isn't installed. Install it, or copy a config below."));
}

}  // namespace
