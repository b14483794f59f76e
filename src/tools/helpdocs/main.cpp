// Writes the help pages (the folder the help server serves) from the node
// catalogue at build time: the start page, the node reference and one page
// per node type at the path its documentation link names.
#include "catalog/builtinnodetypes.h"
#include "catalog/nodecategorytitle.h"
#include "catalog/nodetyperegistry.h"
#include "model/workflowsnapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <map>

namespace {

QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

// The page path below the folder ("nodes/triggers/file-changed.html").
QString pagePath(const QString& typeID)
{
    const auto url = nodeDocsURL(typeID, QUrl(QStringLiteral("http://127.0.0.1/")));
    return url ? url->path().mid(1) : QString();
}

QString page(const QString& title, const QString& root, const QString& body)
{
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<title>%1 — Ferrowisps Help</title><link rel=\"stylesheet\" href=\"%2style.css\"></head>\n"
               "<body><header><a href=\"%2index.html\">Ferrowisps Help</a> · <a href=\"%2nodes/index.html\">Node "
               "Reference</a></header>\n<main>\n%3</main></body></html>\n")
        .arg(esc(title), root, body);
}

bool write(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

QString portList(const QList<PortDefinition>& ports)
{
    if (ports.isEmpty())
        return QStringLiteral("<p>None.</p>\n");
    QString out = QStringLiteral("<ul>\n");
    for (const PortDefinition& port : ports)
        out += QStringLiteral("<li><b>%1</b> <code>%2</code></li>\n").arg(esc(port.label), esc(port.id));
    return out + QStringLiteral("</ul>\n");
}

QString typePage(const NodeTypeDefinition& type)
{
    QString body = QStringLiteral("<h1>%1</h1>\n<p class=\"id\"><code>%2</code> · %3</p>\n<p>%4</p>\n")
                       .arg(esc(type.name), esc(type.id), esc(nodeCategoryTitle(type.category)), esc(type.description));
    if (type.isDestructive)
        body += QStringLiteral("<p class=\"warn\">This node can change or delete things outside the flow.</p>\n");
    body += QStringLiteral("<h2>Inputs</h2>\n") + portList(type.inlets());
    body += QStringLiteral("<h2>Outputs</h2>\n") + portList(type.outlets());
    if (!type.configSchema.isEmpty()) {
        body += QStringLiteral("<h2>Settings</h2>\n<table><tr><th>Setting</th><th>Key</th><th>Notes</th></tr>\n");
        for (const ConfigFieldSchema& field : type.configSchema) {
            QString notes = field.placeholder ? esc(*field.placeholder) : QString();
            if (field.options) {
                QStringList labels;
                for (const DropdownOption& option : *field.options)
                    labels << esc(option.label);
                notes = QStringLiteral("One of: ") + labels.join(QStringLiteral(", "));
            }
            if (field.isSecret)
                notes += QStringLiteral(" (kept secret; never exported)");
            body += QStringLiteral("<tr><td>%1</td><td><code>%2</code></td><td>%3</td></tr>\n")
                        .arg(esc(field.label), esc(field.id), notes);
        }
        body += QStringLiteral("</table>\n");
    }
    if (!type.outputVariables.isEmpty()) {
        body += QStringLiteral("<h2>Variables it provides</h2>\n<ul>\n");
        for (const PayloadVariable& variable : type.outputVariables)
            body += QStringLiteral("<li><code>{{%1}}</code> — %2</li>\n").arg(esc(variable.key), esc(variable.description));
        body += QStringLiteral("</ul>\n");
    }
    if (type.systemDependency)
        body += QStringLiteral("<h2>Needs</h2>\n<p><code>%1</code>: %2</p>\n")
                    .arg(esc(type.systemDependency->binary), esc(type.systemDependency->installHint));
    return page(type.name, QStringLiteral("../../"), body);
}

const char* styleSheet = R"(body{font:15px/1.5 system-ui,sans-serif;margin:0;color:#1d1d1f;background:#f6f6f8}
header{padding:12px 24px;background:#fff;border-bottom:1px solid #e3e3e8}
header a{color:#2f6fe0;text-decoration:none;font-weight:600}
main{max-width:860px;margin:24px auto;padding:0 24px}
h1{font-size:28px;margin:.2em 0}h2{font-size:18px;margin-top:1.6em}
code{background:#ececf1;border-radius:4px;padding:1px 5px;font-size:13px}
table{border-collapse:collapse;width:100%}td,th{text-align:left;border-bottom:1px solid #e3e3e8;padding:6px 8px;vertical-align:top}
.id{color:#6b6b73}.warn{background:#fff3e0;border-left:4px solid #f4b22b;padding:8px 12px}
ul.types li{margin:4px 0}
@media (prefers-color-scheme: dark){body{background:#16171b;color:#e8eaee}header{background:#1e1f24;border-color:#2c2d33}
code{background:#2a2b31}td,th{border-color:#2c2d33}.id{color:#9a9ea6}.warn{background:#3a2e12}}
)";

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: ferrowisps-helpdocs <output folder>\n";
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    ensureBuiltInNodeTypesRegistered();
    const QList<NodeTypeDefinition> types = NodeTypeRegistry::shared().allDefinitions();

    std::map<int, QList<NodeTypeDefinition>> byCategory;
    for (const NodeTypeDefinition& type : types)
        byCategory[int(type.category)].append(type);

    bool ok = write(root + "/style.css", QString::fromUtf8(styleSheet));

    QString reference = QStringLiteral("<h1>Node Reference</h1>\n<p>Every node a flow can use, by kind.</p>\n");
    for (const auto& [category, list] : byCategory) {
        const NodeCategory c = NodeCategory(category);
        const QString folderPage = pagePath(list.first().id);
        const QString folder = folderPage.section(QLatin1Char('/'), 0, 1);  // "nodes/triggers"
        QString categoryBody = QStringLiteral("<h1>%1</h1>\n<ul class=\"types\">\n").arg(esc(nodeCategoryTitle(c)));
        reference += QStringLiteral("<h2><a href=\"%1/index.html\">%2</a></h2>\n<ul class=\"types\">\n")
                         .arg(folder.mid(6), esc(nodeCategoryTitle(c)));
        for (const NodeTypeDefinition& type : list) {
            const QString path = pagePath(type.id);
            if (path.isEmpty())
                continue;
            ok = write(root + "/" + path, typePage(type)) && ok;
            const QString file = path.section(QLatin1Char('/'), -1);
            categoryBody += QStringLiteral("<li><a href=\"%1\">%2</a> — %3</li>\n")
                                .arg(file, esc(type.name), esc(type.description));
            reference += QStringLiteral("<li><a href=\"%1\">%2</a></li>\n").arg(path.mid(6), esc(type.name));
        }
        reference += QStringLiteral("</ul>\n");
        ok = write(root + "/" + folder + "/index.html",
                   page(nodeCategoryTitle(c), QStringLiteral("../../"), categoryBody + QStringLiteral("</ul>\n")))
             && ok;
    }
    ok = write(root + "/nodes/index.html", page(QStringLiteral("Node Reference"), QStringLiteral("../"), reference)) && ok;

    const QString start = QStringLiteral(
        "<h1>Ferrowisps Help</h1>\n<p>Ferrowisps runs <b>flows</b>: nodes drawn on a canvas and joined by "
        "connections. A <b>trigger</b> node starts a run when something happens — a file changes, a timer fires, "
        "a webhook is called — and the run carries a payload from node to node.</p>\n"
        "<h2>Getting started</h2>\n<ol><li>Create a flow in the library.</li><li>Add a trigger and the nodes that "
        "should act.</li><li>Arm the flow: it then runs by itself while the application is open (also with the "
        "window closed, when a tray is available).</li></ol>\n"
        "<h2>Reference</h2>\n<p><a href=\"nodes/index.html\">All nodes</a> · <a "
        "href=\"nodes/triggers/index.html\">Triggers</a></p>\n");
    ok = write(root + "/index.html", page(QStringLiteral("Help"), QString(), start)) && ok;
    if (!ok) {
        QTextStream(stderr) << "ferrowisps-helpdocs: could not write every page under " << root << "\n";
        return 1;
    }
    return 0;
}
