#include "engine/nodeexecutorregistry.h"
#include "nodes/files/fileexecutors.h"

#include <gtest/gtest.h>

TEST(FileExecutors, RegistersEveryFileNodeType)
{
    NodeExecutorRegistry registry;
    registerFileExecutors(registry, true);
    for (const char* type : {"action.move_file", "action.move_trash", "action.delete_file", "action.write_file",
                             "action.rename_file", "action.zip", "action.unzip", "transformer.extract_image_metadata",
                             "transformer.extract_text_ocr", "transformer.extract_text_pdf"})
        EXPECT_TRUE(registry.hasOwnExecutor(QString::fromLatin1(type))) << type;
}
