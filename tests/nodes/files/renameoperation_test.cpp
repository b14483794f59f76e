#include "nodes/files/renameoperation.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

const QString kSample = QString::fromUtf8("IMG_4302 D\u00e9j\u00e0 Vu.JPG");

RenameContext sampleContext()
{
    RenameContext context;
    context.now = QDateTime(QDate(2024, 3, 5), QTime(12, 0, 7));
    context.fileCreated = QDateTime(QDate(2021, 7, 9), QTime(8, 30));
    context.parentFolderName = QStringLiteral("Downloads");
    context.payload = Payload{{QStringLiteral("fileName"), PayloadValue::string(QStringLiteral("photo"))},
                              {QStringLiteral("tag"), PayloadValue::string(QStringLiteral("trip"))}};
    return context;
}

RenameOperation step(RenameOperationKind kind, QMap<QString, QString> params = {})
{
    return RenameOperation::make(kind, std::move(params));
}

using K = RenameOperationKind;

} // namespace

TEST(RenamePipeline, EveryStepKindOnTheSampleName)
{
    struct Case { const char* name; QList<RenameOperation> steps; QString expected; };
    const Case cases[] = {
        {"slugify", {step(K::slugify)}, "img-4302-deja-vu.JPG"},
        {"slugify snake", {step(K::slugify, {{"style", "snake"}})}, "img_4302_deja_vu.JPG"},
        {"upper", {step(K::changeCase, {{"mode", "upper"}})}, QString::fromUtf8("IMG_4302 D\u00c9J\u00c0 VU.JPG")},
        {"lower by default", {step(K::changeCase)}, QString::fromUtf8("img_4302 d\u00e9j\u00e0 vu.JPG")},
        {"capitalize", {step(K::changeCase, {{"mode", "capitalize"}})}, QString::fromUtf8("Img_4302 D\u00e9j\u00e0 Vu.JPG")},
        {"extension lower", {step(K::extensionCase)}, QString::fromUtf8("IMG_4302 D\u00e9j\u00e0 Vu.jpg")},
        {"truncate end", {step(K::truncate, {{"count", "3"}})}, QString::fromUtf8("IMG_4302 D\u00e9j\u00e0.JPG")},
        {"truncate start", {step(K::truncate, {{"from", "start"}, {"count", "4"}})}, QString::fromUtf8("4302 D\u00e9j\u00e0 Vu.JPG")},
        {"truncate all", {step(K::truncate, {{"count", "99"}})}, ".JPG"},
        {"truncate abc", {step(K::truncate, {{"count", "abc"}})}, kSample},
        {"truncate negative", {step(K::truncate, {{"count", "-2"}})}, kSample},
        {"truncate blank", {step(K::truncate, {{"count", " 2"}})}, kSample},
        {"insert index", {step(K::insertText, {{"text", "_x"}, {"placement", "index"}, {"index", "3"}})},
         QString::fromUtf8("IMG_x_4302 D\u00e9j\u00e0 Vu.JPG")},
        {"insert index low", {step(K::insertText, {{"text", "A"}, {"placement", "index"}, {"index", "-5"}})}, "A" + kSample},
        {"insert index high", {step(K::insertText, {{"text", "Z"}, {"placement", "index"}, {"index", "500"}})},
         QString::fromUtf8("IMG_4302 D\u00e9j\u00e0 VuZ.JPG")},
        {"insert start token", {step(K::insertText, {{"text", "{{tag}} "}, {"placement", "start"}})}, "trip " + kSample},
        {"insert end default", {step(K::insertText, {{"text", "!"}})}, QString::fromUtf8("IMG_4302 D\u00e9j\u00e0 Vu!.JPG")},
        {"parent start", {step(K::parentFolder, {{"placement", "start"}})}, "Downloads-" + kSample},
        {"parent end empty sep", {step(K::parentFolder, {{"separator", ""}})}, QString::fromUtf8("IMG_4302 D\u00e9j\u00e0 VuDownloads.JPG")},
        {"regex", {step(K::regexReplace, {{"pattern", "^IMG_(\\d+)"}, {"template", "Photo-$1"}})},
         QString::fromUtf8("Photo-4302 D\u00e9j\u00e0 Vu.JPG")},
        {"regex escape and whole", {step(K::regexReplace, {{"pattern", "\\d+"}, {"template", "\\$<$0>"}})},
         QString::fromUtf8("IMG_$<4302> D\u00e9j\u00e0 Vu.JPG")},
        {"regex unicode word", {step(K::regexReplace, {{"pattern", "\\w+ Vu"}, {"template", "X"}})}, "IMG_4302 X.JPG"},
        {"date compact start", {step(K::addDate, {{"format", "compact"}, {"placement", "start"}, {"separator", "_"}})},
         "20240305_" + kSample},
        {"date custom empty", {step(K::addDate, {{"format", "custom"}})}, QString::fromUtf8("IMG_4302 D\u00e9j\u00e0 Vu-2024-03-05.JPG")},
        {"date custom pattern", {step(K::addDate, {{"format", "custom"}, {"customFormat", "MMM d, yyyy"}})},
         QString::fromUtf8("IMG_4302 D\u00e9j\u00e0 Vu-Mar 5, 2024.JPG")},
        {"date timestamp created", {step(K::addDate, {{"source", "created"}, {"format", "timestamp"}})},
         QString::fromUtf8("IMG_4302 D\u00e9j\u00e0 Vu-2021-07-09_08-30-00.JPG")},
        {"date modified falls back", {step(K::addDate, {{"source", "modified"}})},
         QString::fromUtf8("IMG_4302 D\u00e9j\u00e0 Vu-2024-03-05.JPG")},
        {"find case differs", {step(K::findReplace, {{"find", QString::fromUtf8("d\u00e9j\u00e0")}, {"replace", "X"}})}, kSample},
        {"find ignoring case", {step(K::findReplace, {{"find", QString::fromUtf8("d\u00e9j\u00e0")}, {"replace", "X"}, {"caseSensitive", "false"}})},
         "IMG_4302 X Vu.JPG"},
        {"find False stays sensitive", {step(K::findReplace, {{"find", QString::fromUtf8("d\u00e9j\u00e0")}, {"replace", "X"}, {"caseSensitive", "False"}})},
         kSample},
        {"find decomposed", {step(K::findReplace, {{"find", QStringLiteral("De\u0301ja\u0300")}, {"replace", "{{fileName}}"}})},
         "IMG_4302 photo Vu.JPG"},
        {"find empty", {step(K::findReplace, {{"find", "{{missing}}"}, {"replace", "X"}})}, kSample},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenamePipelineResult result = RenameOperation::apply(c.steps, kSample, sampleContext());
        ASSERT_TRUE(result.outcome.has_value());
        EXPECT_EQ(*result.outcome, c.expected);
        EXPECT_EQ(result.steps, QStringList{c.expected});
    }
}

TEST(RenamePipeline, StepsRecordEachNameAndAFailureStopsTheRun)
{
    const RenamePipelineResult two = RenameOperation::apply(
        {step(K::changeCase, {{"mode", "upper"}}), step(K::extensionCase)}, kSample, sampleContext());
    EXPECT_EQ(two.steps, (QStringList{QString::fromUtf8("IMG_4302 D\u00c9J\u00c0 VU.JPG"),
                                      QString::fromUtf8("IMG_4302 D\u00c9J\u00c0 VU.jpg")}));

    const RenamePipelineResult failed = RenameOperation::apply(
        {step(K::slugify), step(K::regexReplace, {{"pattern", "("}}), step(K::changeCase)}, kSample, sampleContext());
    EXPECT_EQ(failed.steps, QStringList{"img-4302-deja-vu.JPG"});
    ASSERT_FALSE(failed.outcome.has_value());
    EXPECT_EQ(failed.outcome.error(), (RenameOperationError{2, K::regexReplace, "invalid regex pattern \"(\""}));
    EXPECT_EQ(failed.outcome.error().errorDescription(), "Operation 2 (Regex Replace): invalid regex pattern \"(\"");

    // A pattern that backtracks without end on this name fails its step at
    // a bounded cost instead of stalling the preview or the run.
    const QString runaway = QString(200, u'a') + QStringLiteral("!.txt");
    const RenamePipelineResult stalled = RenameOperation::apply(
        {step(K::changeCase), step(K::regexReplace, {{"pattern", "^(a|a)+$"}})}, runaway, sampleContext());
    EXPECT_EQ(stalled.steps.size(), 1);
    ASSERT_FALSE(stalled.outcome.has_value());
    EXPECT_EQ(stalled.outcome.error().index, 2);
    EXPECT_EQ(stalled.outcome.error().reason, "regex pattern \"^(a|a)+$\" needs too much work on this name");

    const RenamePipelineResult none = RenameOperation::apply({}, "README", sampleContext());
    EXPECT_TRUE(none.steps.isEmpty());
    EXPECT_EQ(*none.outcome, "README");
    EXPECT_EQ(*RenameOperation::apply({step(K::changeCase)}, "README", sampleContext()).outcome, "readme");
}

TEST(RenamePipeline, TokensKeptForThePreviewAndDroppedForTheRun)
{
    RenameContext context = sampleContext();
    const QString text = "{{missing}}-{{ fileName }}-{{tag}}";
    EXPECT_EQ(context.resolveTokens(text), "-photo-trip");
    context.preserveUnresolvedTokens = true;
    EXPECT_EQ(context.resolveTokens(text), "{{missing}}-photo-trip");
    EXPECT_TRUE(context.resolveTokens("{{payload}}").contains("trip"));
}

TEST(RenamePipeline, ReadingTheStoredStepsIsTolerant)
{
    const auto parsed = AnyCodable::fromJsonText(R"([
        {"id": "A", "kind": "truncate", "params": {"count": 5, "from": "start", "flag": true}},
        {"id": "B", "kind": "rename", "params": {}},
        {"kind": "slugify"},
        {"id": 7, "kind": "changeCase", "params": "upper"},
        {},
        "text",
        {"id": "C", "params": {}},
        {"id": "D", "kind": "Slugify"}
    ])");
    ASSERT_TRUE(parsed.has_value());
    const QList<RenameOperation> steps = RenameOperation::operations(*parsed);
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps[0].id, "A");
    EXPECT_EQ(steps[0].params, (QMap<QString, QString>{{"count", "5"}, {"from", "start"}, {"flag", "true"}}));
    EXPECT_EQ(steps[0].count(), 5);
    EXPECT_EQ(steps[1].kind, K::slugify);
    EXPECT_EQ(steps[1].id.size(), 36);
    EXPECT_EQ(steps[1].id, steps[1].id.toUpper());
    EXPECT_NE(RenameOperation::operations(*parsed)[1].id, steps[1].id); // made up afresh on each read
    EXPECT_EQ(steps[2].kind, K::changeCase);
    EXPECT_TRUE(steps[2].params.isEmpty());

    for (const AnyCodable& nothing : {AnyCodable(), AnyCodable("x"), AnyCodable(AnyCodable::List{})})
        EXPECT_TRUE(RenameOperation::operations(nothing).isEmpty());
}

TEST(RenamePipeline, WrittenStepsReadBackTheSame)
{
    QList<RenameOperation> steps;
    for (RenameOperationKind kind : renameoperationkind::allCases())
        steps.append(step(kind, {{"text", "a"}, {"count", "2"}}));
    const AnyCodable stored = RenameOperation::configValue(steps);
    EXPECT_EQ(QString::fromUtf8(RenameOperation::configValue({}).jsonText()), "[]");
    const auto reread = AnyCodable::fromJsonText(stored.jsonText());
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(RenameOperation::operations(*reread), steps);
    EXPECT_TRUE(QString::fromUtf8(stored.jsonText()).startsWith("[{\"id\":"));
}

TEST(RenamePipeline, KindsTitlesAndTheIntegerRule)
{
    QStringList titles;
    for (RenameOperationKind kind : renameoperationkind::allCases()) {
        titles << renameoperationkind::title(kind);
        EXPECT_EQ(renameoperationkind::fromRawValue(renameoperationkind::rawValue(kind)), kind);
    }
    EXPECT_EQ(titles, (QStringList{"Insert Text", "Add Date", "Parent Folder", "Change Case", "Slugify",
                                   "Extension Case", "Truncate", "Find & Replace", "Regex Replace"}));
    EXPECT_FALSE(renameoperationkind::fromRawValue("InsertText").has_value());

    struct Case { const char* text; qint64 value; };
    const Case cases[] = {{"12", 12}, {"+3", 3}, {"-4", -4}, {"1.5", 0}, {" 1", 0}, {"", 0},
                          {"9223372036854775807", 9223372036854775807LL}, {"9223372036854775808", 0}, {"1e3", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(renamepipeline::integerParameter(c.text), c.value) << c.text;
}
