// What the special editors compute on each refresh, without drawing: the
// rename preview of a ten-step pipeline with a regex step per keystroke, a
// fresh sub-flow picker model over 1,000 saved flows with its sort, and the
// webhook panel's address and command with the system's interface list.
#include "ui/special-editors/renameeditormodel.h"
#include "ui/special-editors/runferrowisppickermodel.h"
#include "ui/special-editors/webhookusage.h"

#include <benchmark/benchmark.h>

namespace {

void RenamePreviewPerKeystroke(benchmark::State& state)
{
    using K = RenameOperationKind;
    const QList<RenameOperation> steps{
        {"1", K::insertText, {{"text", "{{fileName}}-"}, {"placement", "start"}}},
        {"2", K::addDate, {{"format", "compact"}}},
        {"3", K::parentFolder, {}},
        {"4", K::changeCase, {{"mode", "capitalize"}}},
        {"5", K::findReplace, {{"find", "vu"}, {"replace", "view"}, {"caseSensitive", "false"}}},
        {"6", K::regexReplace, {{"pattern", "(\\d{4})\\s+(\\w+)"}, {"template", "$2_$1"}}},
        {"7", K::slugify, {{"style", "snake"}}},
        {"8", K::truncate, {{"count", "3"}, {"from", "end"}}},
        {"9", K::extensionCase, {{"mode", "lower"}}},
        {"10", K::insertText, {{"text", "x"}, {"placement", "end"}}},
    };
    AnyCodable::Map config{{"operations", RenameOperation::configValue(steps)}, {"newName", "{{fileName}}"}};
    RenameEditorModel model;
    model.load(config, "operations");
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    QString typed;
    for (auto _ : state) {
        typed += QLatin1Char('a');
        if (typed.size() > 40)
            typed.clear();
        model.setParam(9, "text", typed);
        config.insert("operations", model.commitValue());
        benchmark::DoNotOptimize(model.preview(config, now));
    }
}
BENCHMARK(RenamePreviewPerKeystroke)->Unit(benchmark::kMicrosecond);

void PickerModelOverThousandFlows(benchmark::State& state)
{
    QList<RunFerrowispPickerModel::Candidate> flows;
    for (int i = 0; i < 1000; ++i)
        flows.append({QUuid::createUuid(), QStringLiteral("%1 report %2").arg(i % 2 ? "Sales" : "sales").arg((i * 7919) % 1000)});
    RunFerrowispPickerModel seed(QUuid::createUuid(), flows, {});
    for (int i = 0; i < 3; ++i)
        seed.addFlow(flows.at(i * 100).id);
    AnyCodable::Map config;
    for (const auto& [key, value] : seed.configUpdates())
        config.insert(key, value);
    const QUuid current = QUuid::createUuid();
    for (auto _ : state) {
        RunFerrowispPickerModel model(current, flows, config);
        benchmark::DoNotOptimize(model.availableCandidates());
        for (const auto& invocation : model.spec.invocations)
            benchmark::DoNotOptimize(model.displayName(invocation));
    }
}
BENCHMARK(PickerModelOverThousandFlows)->Unit(benchmark::kMicrosecond);

void WebhookPanelRedraw(benchmark::State& state)
{
    const AnyCodable::Map config{{"path", "/orders/new"}, {"method", "post"}, {"requireAuth", true}, {"secret", "0123456789abcdef"}};
    for (auto _ : state) {
        const QString host = WebhookUsage::host(QStringLiteral("lan"), WebhookUsage::systemInterfaces());
        const QString url = WebhookUsage::url(host, WebhookUsage::port(9274), config);
        benchmark::DoNotOptimize(WebhookUsage::command(config, url, false));
    }
}
BENCHMARK(WebhookPanelRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
