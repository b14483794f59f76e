#pragma once

#include "agent/agenttool.h"

// The three file tools. Every path goes through SafePathResolver first, and
// every path a result or message shows is the resolved one.

class ReadFileTool final : public AgentTool {
public:
    QString name() const override { return QStringLiteral("read_file"); }
    QString description() const override;
    JsonValue parameters() const override;
    QString execute(const ToolArguments& arguments, std::stop_token stop) const override;
};

class ListDirectoryTool final : public AgentTool {
public:
    QString name() const override { return QStringLiteral("list_directory"); }
    QString description() const override;
    JsonValue parameters() const override;
    QString execute(const ToolArguments& arguments, std::stop_token stop) const override;

    // "1023 B", "1 KB", "1.5 MB".
    static QString formatSize(qint64 bytes);
};

class WriteFileTool final : public AgentTool {
public:
    QString name() const override { return QStringLiteral("write_file"); }
    QString description() const override;
    JsonValue parameters() const override;
    QString execute(const ToolArguments& arguments, std::stop_token stop) const override;
};
