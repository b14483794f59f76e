#pragma once

#include "agent/webfetchtool.h"

class WallClock;

// Searches the web through the HTML results page of a public search service
// and answers with a numbered list of titles, addresses and snippets.
class WebSearchTool final : public AgentTool {
public:
    struct SearchResult {
        QString title;
        QString url;
        QString snippet;
        bool operator==(const SearchResult&) const = default;
    };

    // `serviceRoot`: scheme and host of the service ("https://html.duckduckgo.com");
    // `clock` paces the retries.
    WebSearchTool(WebToolAccess access, QString serviceRoot, const WallClock& clock)
        : m_access(std::move(access)), m_serviceRoot(std::move(serviceRoot)), m_clock(clock) { }

    static QString defaultServiceRoot() { return QStringLiteral("https://html.duckduckgo.com"); }

    QString name() const override { return QStringLiteral("web_search"); }
    QString description() const override;
    JsonValue parameters() const override;
    QString execute(const ToolArguments& arguments, std::stop_token stop) const override;

    // One request for the results page: its text (none for a status outside
    // 200 to 299 or a body that is not UTF-8) and the status.
    struct Page {
        std::optional<QString> text;
        int status = -1;
    };
    Page fetchResultsPage(const QString& query, std::stop_token stop) const;

    static QList<SearchResult> parseResults(const QString& html, qint64 maxResults);
    static QString resolveResultURL(const QString& href);
    static QString cleanFragment(const QString& fragment);

private:
    WebToolAccess m_access;
    QString m_serviceRoot;
    const WallClock& m_clock;
};
