#pragma once

#include "agent/agenttool.h"

#include <QSet>

// Runs one command line or a short script through bash, zsh or Python and
// returns what it printed. The blocked first words and chaining sequences keep
// a model to one plain command per call; they are no sandbox.
class RunScriptTool final : public AgentTool {
public:
    QString name() const override { return QStringLiteral("run_script"); }
    QString description() const override;
    JsonValue parameters() const override;
    QString execute(const ToolArguments& arguments, std::stop_token stop) const override;

    static const QSet<QString>& blockedCommands();
    static const QStringList& blockedMetacharacters();
    // The interpreters a script may name.
    static const QStringList& allowedShells();
    // Throws the refusal for a script that must not run.
    static void validate(const QString& script);
};
