#include "model/runferrowispspec.h"

#include <gtest/gtest.h>

namespace {

AnyCodable::Map invocation(const QString& workflowID, const QString& name = {},
                           std::optional<QString> cachedName = std::nullopt)
{
    AnyCodable::Map map{{QStringLiteral("workflowID"), workflowID}};
    if (!name.isNull())
        map.insert(QStringLiteral("namespace"), name);
    if (cachedName)
        map.insert(QStringLiteral("cachedName"), *cachedName);
    return map;
}

QString uuid(int n) { return QUuid(uint(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 1).toString(QUuid::WithoutBraces); }

QStringList namespaces(const RunFerrowispSpec& spec)
{
    QStringList names;
    for (const auto& i : spec.invocations)
        names << i.namespace_;
    return names;
}

AnyCodable::Map config(const AnyCodable::List& invocations, const AnyCodable& inputMode = {})
{
    AnyCodable::Map spec{{QStringLiteral("invocations"), invocations}};
    if (!inputMode.isNull())
        spec.insert(QStringLiteral("inputMode"), inputMode);
    return {{QStringLiteral("runSpec"), spec}};
}

} // namespace

TEST(RunFerrowispSpec, ReadsLenientlyAndAssignsDistinctNamespaces)
{
    struct Case {
        const char* label;
        AnyCodable::Map nodeConfig;
        QStringList expected;
        RunFerrowispSpec::InputMode mode = RunFerrowispSpec::InputMode::passUpstream;
    };
    const Case cases[] = {
        {"no runSpec", {}, {}},
        {"runSpec not a map", {{QStringLiteral("runSpec"), QStringLiteral("x")}}, {}},
        {"cached names clash", config({invocation(uuid(1), {}, QStringLiteral("Report")), invocation(uuid(2), {}, QStringLiteral("report!"))}),
         {QStringLiteral("report"), QStringLiteral("report_2")}},
        {"no name at all", config({invocation(uuid(1)), invocation(uuid(2))}), {QStringLiteral("flow"), QStringLiteral("flow_2")}},
        {"reserved names are numbered", config({invocation(uuid(1), QStringLiteral("Errors")), invocation(uuid(2), QStringLiteral("ranFlows"))}),
         {QStringLiteral("errors_2"), QStringLiteral("ranflows_2")}},
        {"a stored numbered name is never handed out twice",
         config({invocation(uuid(1), QStringLiteral("report_2")), invocation(uuid(2), QStringLiteral("report")), invocation(uuid(3), QStringLiteral("report"))}),
         {QStringLiteral("report_2"), QStringLiteral("report"), QStringLiteral("report_3")}},
        {"bad workflowIDs dropped, first three kept",
         config({invocation(QStringLiteral("nope"), QStringLiteral("a")), AnyCodable(7), invocation(uuid(1), QStringLiteral("b")),
                 invocation(uuid(2), QStringLiteral("c")), invocation(uuid(3), QStringLiteral("d")), invocation(uuid(4), QStringLiteral("e"))}),
         {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        {"input mode read exactly", config({}, QStringLiteral("contract")), {}, RunFerrowispSpec::InputMode::contract},
        {"input mode in other letter case", config({}, QStringLiteral("Contract")), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RunFerrowispSpec spec = RunFerrowispSpec::fromNodeConfig(c.nodeConfig);
        EXPECT_EQ(namespaces(spec), c.expected);
        EXPECT_EQ(spec.inputMode, c.mode);
        spec.assignNamespaces();   // assigning again changes nothing
        EXPECT_EQ(namespaces(spec), c.expected);
    }
}

TEST(RunFerrowispSpec, ReadsInvocationFields)
{
    const QUuid kept = QUuid::createUuid(), dropped = QUuid::createUuid();
    AnyCodable::Map element = invocation(uuid(9).toLower(), QStringLiteral("resize"), QStringLiteral("Resize images"));
    element.insert(QStringLiteral("id"), QStringLiteral("not a uuid"));
    element.insert(QStringLiteral("previewCollapsed"), true);
    element.insert(QStringLiteral("previewUpdatedAt"), 1'700'000'000.5);
    element.insert(QStringLiteral("previewLayout"), AnyCodable::Map{
        {kept.toString(QUuid::WithoutBraces), AnyCodable::Map{{QStringLiteral("x"), 10}, {QStringLiteral("y"), 2.5}}},
        {dropped.toString(QUuid::WithoutBraces), AnyCodable::Map{{QStringLiteral("x"), 1}, {QStringLiteral("y"), 1}}},
        {QStringLiteral("not-a-node"), AnyCodable::Map{{QStringLiteral("x"), 1}, {QStringLiteral("y"), 1}}},
    });
    const auto spec = RunFerrowispSpec::fromConfigValue({{QStringLiteral("invocations"), AnyCodable::List{element}}},
                                                        QSet<QUuid>{kept});
    ASSERT_EQ(spec.invocations.size(), 1);
    const auto& read = spec.invocations.first();
    EXPECT_EQ(read.workflowID, QUuid(uuid(9)));
    EXPECT_FALSE(read.id.isNull());   // a fresh id for a malformed one
    EXPECT_EQ(read.cachedName, QStringLiteral("Resize images"));
    EXPECT_TRUE(read.previewCollapsed);
    EXPECT_EQ(read.previewUpdatedAt, QDateTime::fromMSecsSinceEpoch(1'700'000'000'500, Qt::UTC));
    EXPECT_EQ(read.previewLayout, (QMap<QUuid, QPointF>{{kept, QPointF(10, 2.5)}}));

    // An integer date is not taken.
    element.insert(QStringLiteral("previewUpdatedAt"), 1'700'000'000);
    EXPECT_FALSE(RunFerrowispSpec::fromConfigValue({{QStringLiteral("invocations"), AnyCodable::List{element}}})
                     .invocations.first().previewUpdatedAt.has_value());
}

TEST(RunFerrowispSpec, NamespaceSlugs)
{
    struct Case { QString text; QString slug; };
    const Case cases[] = {
        {QStringLiteral("My Report (version 2)!"), QStringLiteral("my_report_version_2")},
        {QStringLiteral("\u00DCn\u00EFcode"), QStringLiteral("n_code")},
        {QStringLiteral("U\u0308ber"), QStringLiteral("ber")},   // a decomposed letter is no ASCII character
        {QStringLiteral("\u65E5\u672C"), QStringLiteral("flow")},
        {QStringLiteral("--a--b--"), QStringLiteral("a_b")},
        {QString(), QStringLiteral("flow")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunFerrowispSpec::namespaceSlug(c.text), c.slug) << c.text.toStdString();
}
