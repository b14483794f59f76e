#include "engine/nodeexecutorregistry.h"
#include "nodes/files/fileexecutors.h"

#include <gtest/gtest.h>

TEST(FileExecutors, RegistersEveryFileNodeType)
{
    NodeExecutorRegistry registry;
    registerFileExecutors(registry);
    for (const char* type : {"action.move_file", "action.move_trash", "action.delete_file", "action.write_file",
                             "action.rename_file"})
        EXPECT_TRUE(registry.hasOwnExecutor(QString::fromLatin1(type))) << type;
}
