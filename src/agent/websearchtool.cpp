#include "agent/websearchtool.h"

#include "agent/agenttext.h"
#include "engine/executionerror.h"
#include "platform/httpclient.h"
#include "platform/wallclock.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QByteArray kSearchUserAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
                              "Gecko) Version/17.0 Safari/605.1.15";
constexpr int kAttempts = 3;

} // namespace

QString WebSearchTool::description() const
{
    return QStringLiteral("Search the web for information. Returns a list of results with titles, URLs, and snippets. "
                          "Use this to research topics, look up people, find context for meetings, etc.");
}

JsonValue WebSearchTool::parameters() const
{
    return objectSchema(
        {
            { QStringLiteral("query"), propertySchema("string", QStringLiteral("The search query")) },
            { QStringLiteral("max_results"),
              propertySchema("integer", QStringLiteral("Maximum number of results to return (default: 5)")) },
        },
        { QStringLiteral("query") });
}

WebSearchTool::Page WebSearchTool::fetchResultsPage(const QString& query, std::stop_token stop) const
{
    HttpRequest request;
    request.method = "POST";
    request.url = m_serviceRoot.toUtf8() + "/html/";
    request.headers = { { "Content-Type", "application/x-www-form-urlencoded" },
                        { "User-Agent", kSearchUserAgent },
                        { "Referer", m_serviceRoot.toUtf8() + "/" } };
    // Form-encoded: "&", "=" and "+" in the query stay part of it.
    request.body = "q=" + percentEncodeQueryComponent(query);
    request.idleTimeout = std::chrono::seconds(15);
    request.resolveOverrides = m_access.resolveOverrides;
    const WebToolAccess& access = m_access;
    request.connectionCheck = [&access](const QString& address, quint16 port) {
        return access.connectionRefusal(address, port);
    };
    const auto reply = m_access.client->send(request, stop);
    if (!reply)
        throwWebTransportError(reply.error(), QString::fromUtf8(request.url));
    Page page;
    page.status = reply->status;
    if (reply->status >= 200 && reply->status <= 299) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(reply->body);
        if (!utf8.hasError())
            page.text = std::move(text);
    }
    return page;
}

QString WebSearchTool::execute(const ToolArguments& arguments, std::stop_token stop) const
{
    const std::optional<QString> query = textArgument(arguments, QStringLiteral("query"));
    if (!query || query->isEmpty())
        throw AgentToolError::invalidArguments(QStringLiteral("Missing required parameter: query"));
    const qint64 maxResults = integerArgument(arguments, QStringLiteral("max_results")).value_or(5);

    Page page;
    for (int attempt = 1;; ++attempt) {
        page = fetchResultsPage(*query, stop);
        if (page.text)
            break;
        if (attempt == kAttempts)
            throw AgentToolError::executionFailed(QStringLiteral("Search failed after 3 attempts (HTTP ")
                                                  + QString::number(page.status)
                                                  + QStringLiteral("). DuckDuckGo may be rate-limiting requests."));
        if (!m_clock.sleepFor(attempt * 2, stop))
            throw ExecutionError::cancelled();
    }

    const QList<SearchResult> results = parseResults(*page.text, maxResults);
    if (results.isEmpty())
        return QStringLiteral("No results found for \"") + *query + QStringLiteral("\"");
    QString answer = QStringLiteral("Found ") + QString::number(results.size()) + QStringLiteral(" result(s) for \"")
        + *query + QStringLiteral("\":\n\n");
    for (qsizetype i = 0; i < results.size(); ++i) {
        const SearchResult& result = results[i];
        answer += QString::number(i + 1) + QStringLiteral(". ") + result.title + QLatin1Char('\n');
        answer += QStringLiteral("   ") + result.url + QLatin1Char('\n');
        if (!result.snippet.isEmpty())
            answer += QStringLiteral("   ") + result.snippet + QLatin1Char('\n');
        answer += QLatin1Char('\n');
    }
    return answer;
}

QList<WebSearchTool::SearchResult> WebSearchTool::parseResults(const QString& html, qint64 maxResults)
{
    static const QRegularExpression titles(
        QStringLiteral("class=\"result__a\"[^>]*href=\"([^\"]*)\"[^>]*>(.*?)</a>"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression snippets(
        QStringLiteral("class=\"result__snippet\"[^>]*>(.*?)</a>"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::UseUnicodePropertiesOption);

    QStringList snippetMarkup;
    for (auto it = snippets.globalMatch(html); it.hasNext();)
        snippetMarkup.append(it.next().captured(1));

    QList<SearchResult> results;
    qsizetype position = 0;
    for (auto it = titles.globalMatch(html); it.hasNext(); ++position) {
        const QRegularExpressionMatch match = it.next();
        if (results.size() >= maxResults)
            break;
        const QString url = resolveResultURL(match.captured(1));
        const QString title = trimmedText(cleanFragment(match.captured(2)));
        if (title.isEmpty() || url.isEmpty())
            continue;
        const QString snippet
            = position < snippetMarkup.size() ? trimmedText(cleanFragment(snippetMarkup[position])) : QString();
        results.append(SearchResult { title, url, snippet });
    }
    return results;
}

QString WebSearchTool::resolveResultURL(const QString& href)
{
    if (href.contains(QLatin1String("uddg="))) {
        const QUrl url(href);
        const QUrlQuery query(url);
        if (url.isValid() && query.hasQueryItem(QStringLiteral("uddg")))
            return query.queryItemValue(QStringLiteral("uddg"), QUrl::FullyDecoded);
    }
    if (!href.startsWith(QLatin1String("http")) && href.startsWith(QLatin1String("//")))
        return QStringLiteral("https:") + href;
    return href;
}

QString WebSearchTool::cleanFragment(const QString& fragment)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"), QRegularExpression::UseUnicodePropertiesOption);
    QString text = fragment;
    text.remove(tag);
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#x27;"), QLatin1String("'"));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    return text;
}
