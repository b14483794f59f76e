// Text extraction of a fetched page of 0.8 MB: markup, scripts, styles,
// tables, lists and character references as a news or documentation page
// has them.
#include "agent/webfetchtool.h"

#include <benchmark/benchmark.h>

namespace {

QString samplePage()
{
    QString page = QStringLiteral("<!DOCTYPE html><html><head><title>Report</title>"
                                  "<style>body { font: 14px sans-serif } .x > p { margin: 0 }</style>"
                                  "<script>window.track = function (a, b) { return a < b && b > 0; };</script></head><body>");
    int i = 0;
    while (page.size() < 800 * 1024) {
        page += QStringLiteral("<div class=\"section\" id=\"s%1\"><h2>Section %1 &mdash; notes</h2>"
                               "<p>Plain text with <a href=\"https://example.com/%1\">a link</a>, <b>bold</b> and "
                               "<i>italic</i> words, caf\u00e9 &amp; cr\u00e8me, &ldquo;quotes&rdquo; and &#8364;%1.</p>"
                               "<ul><li>First item</li><li>Second&nbsp;item</li></ul>"
                               "<table><tr><td>Cell a</td><td>Cell b</td></tr></table><br/>\n\n\n"
                               "<script type=\"text/javascript\">var x%1 = [1, 2, 3].map(v => v * 2);</script></div>\n")
                    .arg(i++);
    }
    return page + QStringLiteral("</body></html>");
}

void BM_ExtractTextOfAPage(benchmark::State& state)
{
    const QString page = samplePage();
    qsizetype characters = 0;
    for (auto _ : state) {
        const QString text = WebFetchTool::extractText(page);
        characters = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["page_bytes"] = double(page.toUtf8().size());
    state.counters["text_units"] = double(characters);
}
BENCHMARK(BM_ExtractTextOfAPage)->Unit(benchmark::kMillisecond);

} // namespace
