#include "ui/settings/aiagentspresenter.h"

#include "mcp/mcpaccessroutine.h"
#include "mcp/mcpclientconfig.h"
#include "mcp/mcpserver.h"
#include "model/destructivesummary.h"
#include "model/graphemes.h"
#include "platform/backgroundqueue.h"
#include "platform/preferences.h"
#include "store/workflowstore.h"
#include "ui/common/clipboardwriter.h"
#include "ui/common/copytoastmanager.h"
#include "ui/common/naturalorder.h"

#include <algorithm>

namespace {

QString quoted(const QString& name)
{
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}

}  // namespace

QString AIAgentsPresenter::maskedToken(const QString& token)
{
    // The first four characters and the last four, around an ellipsis.
    const QList<qsizetype> bounds = graphemeBoundaries(token);
    const qsizetype count = bounds.size() - 1;
    if (count <= 8)
        return QString(count, QChar(0x2022));
    const qsizetype headEnd = bounds[4];
    const qsizetype tailStart = bounds[count - 4];
    return token.left(headEnd) + QChar(0x2026) + token.mid(tailStart);
}

QList<AIAgentsPresenter::FlowRow> AIAgentsPresenter::sortedByName(QList<FlowRow> rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const FlowRow& a, const FlowRow& b) { return naturalCompare(a.name, b.name) < 0; });
    return rows;
}

AIAgentsPresenter::Header AIAgentsPresenter::header(ServerState state, quint16 port, const QString& error)
{
    const QString loopback = QStringLiteral("Loopback only · this computer");
    switch (state) {
    case ServerState::Off:
        return {QStringLiteral("AI Agents disabled"), QStringLiteral("Off"),
                QStringLiteral("Enable to let local agents run your workflows"), false};
    case ServerState::Starting: return {QStringLiteral("Starting…"), QStringLiteral("Active"), loopback, true};
    case ServerState::Listening:
        return {QStringLiteral("Listening on port ") + QString::number(port), QStringLiteral("Active"), loopback, true};
    case ServerState::NotListening:
        return {QStringLiteral("Not listening"), QStringLiteral("Error"),
                error.isEmpty() ? QStringLiteral("The MCP server could not start") : error, false};
    }
    return {};
}

AIAgentsPresenter::AIAgentsPresenter(const SettingsServices& services, QObject* parent)
    : QObject(parent), m_services(services), m_store(std::make_shared<WorkflowStore>(*services.database)),
      m_flows(new ExposedFlowsModel(this)),
      m_access(services.preferences->boolValue(PreferenceKeys::mcpAgentRunsEnabled, false)),
      m_loginItem(services.preferences->boolValue(PreferenceKeys::mcpLoginItemEnabled, false))
{
    // The library list is read again when a flow is saved, or when another
    // screen asks: the exposure list follows it.
    connect(m_services.flowList.get(), &SharedFlowList::loaded, this, &AIAgentsPresenter::takeFlows);
    Preferences& preferences = *m_services.preferences;
    // The keys follow a change made anywhere (the tray's switches too), and
    // this section's own handling runs for it.
    connect(&preferences, &Preferences::changed, this, [this, &preferences](const QString& key) {
        if (key == PreferenceKeys::mcpAgentRunsEnabled) {
            const bool on = preferences.boolValue(key, false);
            if (!on)
                setConnection(std::nullopt);
            if (on != m_access) {
                m_access = on;
                emit accessEnabledChanged(on);
            }
            emit headerChanged();
        } else if (key == PreferenceKeys::mcpLoginItemEnabled) {
            const bool on = preferences.boolValue(key, false);
            if (on != m_loginItem) {
                m_loginItem = on;
                emit loginItemEnabledChanged(on);
            }
            // Only ever registered from here while access is on.
            m_services.updateLoginItem(on && preferences.boolValue(PreferenceKeys::mcpAgentRunsEnabled, false));
        }
    });
    connect(m_services.mcp, &MCPServer::stateChanged, this, &AIAgentsPresenter::headerChanged);
    connect(m_services.access, &MCPAccessRoutine::applied, this, [this] {
        refreshConnection();
        emit headerChanged();
    });
}

AIAgentsPresenter::~AIAgentsPresenter() = default;

AIAgentsPresenter::ServerState AIAgentsPresenter::serverState() const
{
    if (!m_services.preferences->boolValue(PreferenceKeys::mcpAgentRunsEnabled, false))
        return ServerState::Off;
    if (m_services.mcp->isListening())
        return ServerState::Listening;
    if (m_services.access->isPending() || m_services.access->appliedValue() != true)
        return ServerState::Starting;
    return ServerState::NotListening;
}

AIAgentsPresenter::Header AIAgentsPresenter::currentHeader() const
{
    return header(serverState(), m_services.mcp->boundPort(), m_services.mcp->lastStartError());
}

void AIAgentsPresenter::appear()
{
    // What lives only while the pane is on screen starts over.
    setClaude({m_services.claudeDesktopPresent(), false});
    setExposureMessage({});
    setTokenMessage({});
    // What showing the pane reads: the credential files, the assistant, the
    // flows.
    refreshConnection();
    emit headerChanged();
    m_flipped.clear();
    loadFlows();
}

void AIAgentsPresenter::setAccess(bool enabled)
{
    m_services.access->setAccess(enabled);
}

void AIAgentsPresenter::setLoginItemEnabled(bool enabled)
{
    m_services.preferences->setValue(PreferenceKeys::mcpLoginItemEnabled, enabled);
}

void AIAgentsPresenter::refreshConnection()
{
    std::optional<std::pair<QString, quint16>> connection;
    if (m_services.preferences->boolValue(PreferenceKeys::mcpAgentRunsEnabled, false)) {
        const std::optional<QString> token = m_services.tokens.readToken();
        const std::optional<qint64> port = m_services.tokens.readPort();
        if (token && port && *port > 0 && *port <= 65535)
            connection = std::make_pair(*token, quint16(*port));
    }
    setConnection(std::move(connection));
}

void AIAgentsPresenter::setConnection(std::optional<std::pair<QString, quint16>> connection)
{
    if (connection == m_connection)
        return;
    m_connection = std::move(connection);
    emit connectionChanged();
}

void AIAgentsPresenter::setClaude(ClaudeBlock block)
{
    if (block == m_claude)
        return;
    m_claude = block;
    emit claudeChanged();
}

void AIAgentsPresenter::setExposureMessage(const QString& message)
{
    if (message == m_exposureMessage)
        return;
    m_exposureMessage = message;
    emit exposureMessageChanged(message);
}

void AIAgentsPresenter::setTokenMessage(const QString& message)
{
    if (message == m_tokenMessage)
        return;
    m_tokenMessage = message;
    emit tokenMessageChanged(message);
}

void AIAgentsPresenter::rotateToken()
{
    const auto fail = [this](const QString& why) {
        setTokenMessage(QStringLiteral("Couldn't rotate the token: ") + why
                        + QStringLiteral(". The old token still works."));
    };
    const std::expected<QString, QString> made = generateMCPToken();
    if (!made) {
        fail(made.error());
        return;
    }
    if (auto written = m_services.tokens.writeToken(*made); !written) {
        // The server keeps the token it has; restarting would change nothing.
        fail(written.error());
        return;
    }
    setTokenMessage({});
    m_services.mcp->stop();
    m_services.mcp->start();
    refreshConnection();
    emit headerChanged();
}

void AIAgentsPresenter::connectClaudeDesktop()
{
    const ClaudeDesktopInstaller installer(m_services.claudeConfigPath);
    const auto installed = installer.install(m_services.shimPath);
    if (installed) {
        setClaude({m_claude.installed, true});
        return;
    }
    const auto& config = installed.error().config;
    const bool notUsable = config
                           && (config->kind == MCPClientConfig::ConfigErrorKind::unreadableJSON
                               || config->kind == MCPClientConfig::ConfigErrorKind::malformedExistingConfig);
    emit connectFailed({notUsable ? notJSONMessage
                                  : QStringLiteral("Your Claude Desktop config file couldn't be updated: ")
                                        + installed.error().message
                                        + QStringLiteral(". It was left untouched. Copy the config and add it by hand.")});
}

void AIAgentsPresenter::copySnippet(int kind)
{
    // Built at the press, from the path of the running executable's shim.
    const QString path = m_services.shimPath;
    copy(kind == 0   ? MCPClientConfig::claudeCodeCommand(path)
         : kind == 2 ? MCPClientConfig::codexConfigTOML(path)
                     : MCPClientConfig::standardConfigJSON(path));
}

void AIAgentsPresenter::copyToken()
{
    if (m_connection)
        copy(m_connection->first, true);
}

void AIAgentsPresenter::copyConfig()
{
    copy(MCPClientConfig::standardConfigJSON(m_services.shimPath));
}

void AIAgentsPresenter::copy(const QString& text, bool secret)
{
    if (secret)
        m_services.clipboard->writeSecretText(text);
    else
        m_services.clipboard->writeText(text);
    m_services.toasts->show();
}

void AIAgentsPresenter::loadFlows()
{
    m_loading = true;
    // A read another screen started answers this showing too.
    SharedFlowList& list = *m_services.flowList;
    list.refresh();
    if (!list.isReading())
        takeFlows(list.flows());
}

void AIAgentsPresenter::takeFlows(const SharedFlowList::Flows& flows)
{
    const NodeTypeRegistry* types = m_services.types;
    const quint64 generation = ++m_loadGeneration;
    m_services.reads->run(
        this,
        [flows, types] {
            QList<FlowRow> rows;
            for (const WorkflowSnapshot& flow : *flows)
                rows.append({flow.id, flow.name, flow.allowAgentRuns, hasDestructiveNodes(flow, *types)});
            return sortedByName(std::move(rows));
        },
        [this, generation](QList<FlowRow> rows) {
            // A newer list came meanwhile: its answer is the one to show.
            if (generation != m_loadGeneration)
                return;
            // A read that began before a flip was stored shows the switch as
            // the user left it.
            for (FlowRow& row : rows)
                row.exposed = m_flipped.value(row.id, row.exposed);
            if (rows != m_flows->rows())
                m_flows->setRows(std::move(rows));
            m_loading = false;
            emit flowsLoaded();
        });
}

void AIAgentsPresenter::setExposure(const QUuid& id, bool exposed)
{
    const int row = m_flows->rowOf(id);
    if (row < 0)
        return;
    const bool before = m_flows->rows()[row].exposed;
    const QString name = m_flows->rows()[row].name;
    // The switch moves at once; the store follows, in the order flipped,
    // through the writer a flow's inspector writes the same flag through.
    m_flows->setExposed(id, exposed);
    m_flipped.insert(id, exposed);
    std::shared_ptr<WorkflowStore> store = m_store;
    m_services.flowWrites->run(
        this,
        [store, id, exposed] {
            auto written = store->setAllowAgentRuns(exposed, id);
            return written ? QString() : written.error().errorDescription();
        },
        [this, id, exposed, before, name](const QString& error) {
            if (error.isEmpty()) {
                m_services.exposureApplied(id, exposed);
            } else {
                // The switch shows what is stored.
                m_flows->setExposed(id, before);
                m_flipped.insert(id, before);
                setExposureMessage(QStringLiteral("Couldn't change ") + quoted(name) + QStringLiteral(": ") + error);
            }
            emit exposureSettled(id);
        });
}
