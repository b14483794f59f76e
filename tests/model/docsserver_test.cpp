#include "model/docsserver.h"

#include <gtest/gtest.h>

namespace {

TEST(DocsServerTest, BaseUrlCarriesThePortAndNoPath)
{
    DocsServer& server = DocsServer::shared();
    const quint16 previous = server.port();
    server.setPort(52830);
    EXPECT_EQ(server.baseURL().toString(), QStringLiteral("http://127.0.0.1:52830"));
    EXPECT_EQ(server.pageURL("nodes/trigger/file_changed.html").toString(),
              QStringLiteral("http://127.0.0.1:52830/nodes/trigger/file_changed.html"));
    server.setPort(previous);
}

} // namespace
