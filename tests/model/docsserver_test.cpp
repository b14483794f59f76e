#include "model/docsserver.h"

#include <gtest/gtest.h>

namespace {

TEST(DocsServerTest, BaseUrlCarriesThePortAndNoPath)
{
    DocsServer server;
    EXPECT_EQ(server.port(), 0) << "until the help-pages server says where it listens";
    server.setPort(52830);
    EXPECT_EQ(server.baseURL().toString(), QStringLiteral("http://127.0.0.1:52830"));
    EXPECT_EQ(server.pageURL("nodes/trigger/file_changed.html").toString(),
              QStringLiteral("http://127.0.0.1:52830/nodes/trigger/file_changed.html"));
}

} // namespace
