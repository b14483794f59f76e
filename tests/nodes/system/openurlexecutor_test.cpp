#include "nodes/system/openurlexecutor.h"

#include "engine/executionerror.h"
#include "model/templateresolver.h"
#include "nodes/system/systemtestsupport.h"
#include "support/recordingopener.h"

#include <gtest/gtest.h>


namespace {

QString refusal(NodeExecutor& executor, const AnyCodable::Map& config, const Payload& input = {})
{
    TestRunContext context;
    try {
        executor.execute(systemNode("action.open_url", config), input, *context.context);
    } catch (const ExecutionError& error) {
        return error.errorDescription();
    }
    return QStringLiteral("no error");
}

} // namespace

TEST(OpenURLExecutor, OpensWebAndMailAddressesAndRefusesTheRest)
{
    const QString missingScheme = "Script failed (exit 1): URL is missing a scheme. Use https://, http://, or mailto: (or "
                                  "enable 'Allow non-HTTP schemes' for file://, vnc://, etc.)";
    const auto notAllowed = [](const QString& scheme) {
        return "Script failed (exit 1): URL scheme '" + scheme
               + "' is not allowed by default. Enable 'Allow non-HTTP schemes' on this node to permit it.";
    };
    struct Case {
        QString url;
        AnyCodable allow;
        QString expected; // empty: opened
    };
    const Case cases[] = {
        { "https://example.org/a?b#c", {}, "" },
        { "  mailto:someone@example.org\t", {}, "" },
        { "HTTP://example.org", {}, "" },
        { "example.org", {}, missingScheme },
        { "file:///etc/hosts", {}, notAllowed("file") },
        { "VNC://host", AnyCodable(QStringLiteral("true")), notAllowed("vnc") },
        { "vnc://host", AnyCodable(true), "" },
        { "{{missing}}", {}, "Script failed (exit 1): URL is required" },
        { "http://exa mple.org", {}, "Script failed (exit 1): Invalid URL: http://exa mple.org" },
    };
    for (const Case& c : cases) {
        auto opener = std::make_shared<RecordingOpener>();
        OpenURLExecutor executor(opener, false);
        AnyCodable::Map config { { "url", AnyCodable(c.url) } };
        if (!c.allow.isNull())
            config.insert("allow_non_http_schemes", c.allow);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(refusal(executor, config), c.expected) << c.url.toStdString();
            EXPECT_TRUE(opener->opened.isEmpty());
            continue;
        }
        TestRunContext context;
        const Payload out = *executor.execute(systemNode("action.open_url", config), { { "url", PayloadValue::number(1) }, { "keep", PayloadValue::string("k") } },
                                              *context.context).as<Payload>();
        EXPECT_EQ(out.data.value("opened"), PayloadValue::boolean(true)) << c.url.toStdString();
        EXPECT_EQ(out.data.value("url"), PayloadValue::string(trimmedSpacesAndTabs(c.url)));
        EXPECT_EQ(out.data.value("keep"), PayloadValue::string("k"));
        EXPECT_EQ(opener->opened.size(), 1);
    }
}

TEST(OpenURLExecutor, UnderTheTestFlagNothingOpens)
{
    auto opener = std::make_shared<RecordingOpener>();
    OpenURLExecutor executor(opener, true);
    TestRunContext context;
    const Payload out = *executor.execute(systemNode("action.open_url", { { "url", AnyCodable("https://{{host}}") } }),
                                          { { "host", PayloadValue::string("example.org") } }, *context.context).as<Payload>();
    EXPECT_EQ(out.data.value("opened"), PayloadValue::boolean(false));
    EXPECT_EQ(out.data.value("url"), PayloadValue::string("https://example.org"));
    EXPECT_TRUE(opener->opened.isEmpty());
}
