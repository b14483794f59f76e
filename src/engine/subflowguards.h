#pragma once

#include "engine/runferrowisperror.h"
#include "engine/subflowcallstack.h"

#include <QString>
#include <QUuid>

#include <expected>
#include <functional>

// The call-chain guards a sub-flow call passes before it may start a child
// run of `targetID`: a flow already on the chain cannot be called again (a
// cycle, reported with the names of the chain and the target), and a chain
// already holding `SubflowCallStack::depthLimit` flows cannot grow. The cycle
// test comes first. `flowName` names a flow of the chain; it answers none
// for a flow that is no longer saved, which is then named by its id text.
[[nodiscard]] std::expected<void, RunFerrowispError>
checkSubflowCall(const SubflowCallStack& callStack, const QUuid& targetID, const QString& targetName,
                 const std::function<std::optional<QString>(const QUuid&)>& flowName);
