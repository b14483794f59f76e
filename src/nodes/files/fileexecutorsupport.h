#pragma once

#include "engine/executioncontext.h"
#include "engine/executionerror.h"
#include "engine/selfeventsuppressor.h"
#include "model/nodeconfig.h"
#include "model/payload.h"
#include "model/safepathresolver.h"
#include "model/templateresolver.h"
#include "model/workflowsnapshot.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the file executors share: their refusals, the wait for a file that is
// still being written, and the record of their own changes for the flow's file
// triggers.
namespace filenode {

// How long a flow's own file triggers ignore the paths its nodes changed.
inline constexpr double kSuppressionSeconds = SelfEventSuppressor::ownChangeSeconds;

// The executor's own refusal: the node fails with "Script failed (exit 1): " and the text.
[[noreturn]] void refuse(const QString& text);

// The path text of the item a trash or delete node acts on: the configured
// `filePath` with its placeholders filled when it is set, else the payload's
// `filePath` as it stands. Refuses when neither gives a path.
QString configuredOrPayloadPath(const WorkflowNodeData& node, const Payload& input);

// Tests for the item up to `waits` more times, `delaySeconds` apart on the
// run's clock, while it does not exist yet. A stopped run ends the remaining
// waits at once. Whether the item exists in the end.
bool waitForItem(const QString& path, int waits, double delaySeconds, ExecutionContext& context);

// Records the paths the node created, changed or removed, when the run has a
// flow: called once the operation is done, so what each path holds then is
// what the flow's own events are told by.
void recordChanges(SelfEventSuppressor& suppressor, const ExecutionContext& context, const QStringList& paths);
// Records the paths of helper items (drafts, items set aside) under names the
// operation made up for itself: any event on them is the flow's own.
void recordHelpers(SelfEventSuppressor& suppressor, const ExecutionContext& context, const QStringList& paths);

// The form two paths are compared in to tell whether they are one place:
// cleaned, links resolved, canonically composed.
QString canonicalPath(const QString& path);

// Whether the path text, as written, names a folder: it ends in "/" (after
// the blanks and quotes the path resolver strips). Resolving drops that
// slash, so nodes that place an item at a destination ask this of the text.
bool namesFolder(const QString& pathText);

QString lastPathComponent(const QString& path);
QString parentPath(const QString& path);
// `folder` + "/" + `name`, without doubling the root's separator.
QString childPath(const QString& folder, const QString& name);

} // namespace filenode
