#include "triggers/triggertestpayloads.h"

#include "catalog/nodetypeids.h"
#include "model/nodeconfig.h"
#include "model/workflow.h"
#include "triggers/appeventtrigger.h"
#include "triggers/entrynodes.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace {

QString timestampText(const QDateTime& now)
{
    return now.toUTC().toString(Qt::ISODate);
}

// Text that holds more than white space; the stored text itself is passed on.
std::optional<QString> usableText(const WorkflowNode& node, const QString& key)
{
    const auto text = nodeconfig::text(node.config(), key);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

QString lastComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

QList<RunningApplication> systemRunningApplications()
{
    QList<RunningApplication> applications;
    for (const SystemApplicationWatcher::Listed& listed : SystemApplicationWatcher::runningApplications())
        applications.append(listed.application);
    return applications;
}

QString withoutLastComponent(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

}  // namespace

namespace TriggerTestPayloads {

Payload webhook(const PayloadValue& body, const WorkflowNode& node, const QDateTime& now)
{
    Payload payload;
    payload.data.insert(QStringLiteral("body"), body);
    payload.data.insert(QStringLiteral("headers"),
                        PayloadValue::json({{QStringLiteral("content-type"),
                                             PayloadValue::string(QStringLiteral("application/json"))}}));
    payload.data.insert(QStringLiteral("method"),
                        PayloadValue::string(nodeconfig::text(node.config(), QStringLiteral("method")).value_or(QStringLiteral("POST"))));
    payload.data.insert(QStringLiteral("path"),
                        PayloadValue::string(nodeconfig::text(node.config(), QStringLiteral("path")).value_or(QStringLiteral("/webhook"))));
    payload.data.insert(QStringLiteral("timestamp"), PayloadValue::string(timestampText(now)));
    return payload;
}

Payload clipboard(const QString& text, const QDateTime& now)
{
    return Payload{{QStringLiteral("text"), PayloadValue::string(text)},
                   {QStringLiteral("contentType"), PayloadValue::string(QStringLiteral("text"))},
                   {QStringLiteral("types"), PayloadValue::string(QStringLiteral("public.utf8-plain-text"))},
                   {QStringLiteral("timestamp"), PayloadValue::string(timestampText(now))}};
}

Payload appEvent(const QString& appName, const QString& event, const QString& bundleID, const QDateTime& now)
{
    return Payload{{QStringLiteral("appName"), PayloadValue::string(appName)},
                   {QStringLiteral("event"), PayloadValue::string(event)},
                   {QStringLiteral("bundleID"), PayloadValue::string(bundleID)},
                   {QStringLiteral("timestamp"), PayloadValue::string(timestampText(now))}};
}

Payload directory(const QString& path, const QString& changeType, const QDateTime& now)
{
    return Payload{{QStringLiteral("filePath"), PayloadValue::file(path)},
                   {QStringLiteral("fileName"), PayloadValue::string(lastComponent(path))},
                   {QStringLiteral("directory"), PayloadValue::string(withoutLastComponent(path))},
                   {QStringLiteral("changeType"), PayloadValue::string(changeType)},
                   {QStringLiteral("timestamp"), PayloadValue::string(timestampText(now))}};
}

Payload photo(const QString& path, bool isScreenshot, const QDateTime& now)
{
    const QString time = timestampText(now);
    return Payload{{QStringLiteral("filePath"), PayloadValue::file(path)},
                   {QStringLiteral("fileName"), PayloadValue::string(lastComponent(path))},
                   {QStringLiteral("assetIdentifier"), PayloadValue::string(QString())},
                   {QStringLiteral("isScreenshot"), PayloadValue::boolean(isScreenshot)},
                   {QStringLiteral("creationDate"), PayloadValue::string(time)},
                   {QStringLiteral("timestamp"), PayloadValue::string(time)}};
}

Payload customArgs(const WorkflowNode& node)
{
    Payload payload;
    const auto args = node.config().value(QStringLiteral("customArgs")).mapValue();
    if (!args)
        return payload;
    for (auto it = args->cbegin(); it != args->cend(); ++it) {
        if (!it.key().isEmpty())
            payload.data.insert(it.key(), PayloadValue::string(it.value().description()));
    }
    return payload;
}

Payload input(const WorkflowNode& node, const QDateTime& now)
{
    const QString type = nodeconfig::text(node.config(), QStringLiteral("inputType")).value_or(QStringLiteral("text"));
    const PayloadValue timestamp = PayloadValue::string(timestampText(now));
    Payload built;
    if (type == u"json") {
        const QString text = nodeconfig::text(node.config(), QStringLiteral("jsonInput")).value_or(QStringLiteral("{}"));
        QJsonParseError error;
        QJsonDocument::fromJson(text.toUtf8(), &error);
        const PayloadValue data
            = error.error == QJsonParseError::NoError ? PayloadValue::parsingJSON(text) : PayloadValue::string(text);
        built = Payload{{QStringLiteral("text"), PayloadValue::string(text)},
                        {QStringLiteral("contentType"), PayloadValue::string(QStringLiteral("json"))},
                        {QStringLiteral("data"), data},
                        {QStringLiteral("timestamp"), timestamp}};
    } else if (type == u"file") {
        const QString path = nodeconfig::text(node.config(), QStringLiteral("fileInput")).value_or(QString());
        built = Payload{{QStringLiteral("text"), PayloadValue::string(path)},
                        {QStringLiteral("contentType"), PayloadValue::string(QStringLiteral("file"))},
                        {QStringLiteral("data"), PayloadValue::file(path)},
                        {QStringLiteral("filePath"), PayloadValue::file(path)},
                        {QStringLiteral("timestamp"), timestamp}};
    } else {
        const QString text = nodeconfig::text(node.config(), QStringLiteral("textInput")).value_or(QString());
        built = Payload{{QStringLiteral("text"), PayloadValue::string(text)},
                        {QStringLiteral("data"), PayloadValue::string(text)},
                        {QStringLiteral("contentType"), PayloadValue::string(QStringLiteral("text"))},
                        {QStringLiteral("timestamp"), timestamp}};
    }
    // The built keys win over custom arguments of the same name.
    return customArgs(node).merging(built);
}

Payload file(const QString& path, const QDateTime& now)
{
    return Payload{{QStringLiteral("filePath"), PayloadValue::file(path)},
                   {QStringLiteral("text"), PayloadValue::string(path)},
                   {QStringLiteral("data"), PayloadValue::file(path)},
                   {QStringLiteral("fileName"), PayloadValue::string(lastComponent(path))},
                   {QStringLiteral("directory"), PayloadValue::string(withoutLastComponent(path))},
                   {QStringLiteral("contentType"), PayloadValue::string(QStringLiteral("file"))},
                   {QStringLiteral("timestamp"), PayloadValue::string(timestampText(now))}};
}

QString bundleIDOf(const QString& name, const QList<RunningApplication>& running)
{
    const QString wanted = name.toLower();
    for (const RunningApplication& application : running) {
        if (application.name.toLower() == wanted)
            return application.bundleID;
    }
    return QString();
}

}  // namespace TriggerTestPayloads

Payload simulatedTriggerPayload(const Workflow& workflow, const NodeTypeRegistry& types, const QDateTime& now,
                                const TriggerTestPayloads::RunningApplications& running)
{
    using namespace TriggerTestPayloads;
    Payload payload;
    for (const WorkflowNodePtr& node : entryNodesBy(workflow, types)) {
        const QString type = node->typeID();
        if (type == NodeTypeID::triggerWebhook) {
            const auto text = usableText(*node, QStringLiteral("testPayload"));
            if (!text)
                continue;
            QJsonParseError error;
            QJsonDocument::fromJson(text->toUtf8(), &error);
            if (error.error != QJsonParseError::NoError)
                continue;
            payload = webhook(PayloadValue::parsingJSON(*text), *node, now);
        } else if (type == NodeTypeID::triggerClipboard) {
            if (const auto text = usableText(*node, QStringLiteral("testPayload")))
                payload = clipboard(*text, now);
        } else if (type == NodeTypeID::triggerAppEvent) {
            const auto testApp = nodeconfig::text(node->config(), QStringLiteral("testApp"));
            const QString name = testApp ? *testApp : nodeconfig::text(node->config(), QStringLiteral("appName")).value_or(QString());
            if (!name.isEmpty()) {
                // The same identifier the trigger sends when the application
                // really launches: its desktop entry's id.
                const QList<RunningApplication> applications = running ? running() : systemRunningApplications();
                payload = appEvent(name, nodeconfig::text(node->config(), QStringLiteral("event")).value_or(QStringLiteral("launch")),
                                   bundleIDOf(name, applications), now);
            }
        } else if (type == NodeTypeID::triggerFileChanged || type == NodeTypeID::triggerDirectoryChanged) {
            if (const auto path = usableText(*node, QStringLiteral("testFilePath"))) {
                payload = directory(*path,
                                    nodeconfig::text(node->config(), QStringLiteral("testChangeType")).value_or(QStringLiteral("created")),
                                    now);
            }
        } else if (type == NodeTypeID::triggerPhotoAdded) {
            if (const auto path = usableText(*node, QStringLiteral("testImagePath")))
                payload = photo(*path, nodeconfig::flag(node->config(), QStringLiteral("testIsScreenshot"), false), now);
        } else if (type == NodeTypeID::triggerInput) {
            payload = input(*node, now);
        }
    }
    return payload;
}
