#pragma once

#include "platform/optionalservice.h"

#include <QString>
#include <QUuid>

#include <functional>

class HomeViewModel;
class QMenu;
class QWidget;
class Workflow;
struct LibraryEnvironment;

// What a flow's card and its table row share: the run texts, the flow's menu
// with the question before a delete, sharing, and a folder's menu items.

// "1 run", "12 runs".
QString flowRunsText(const HomeViewModel& model, const QUuid& flowID);
// "3 failed"; empty without failures.
QString flowFailuresText(const HomeViewModel& model, const QUuid& flowID);
// What the status dot tells: the status word and, while the flow's triggers
// cannot listen, why on the next line ("Active" and "Port 9274 is taken by
// another program: …").
QString flowStatusText(const HomeViewModel& model, const Workflow& flow);

// The hooks of a flow's menu, read when an item is chosen; each is optional
// by design: an empty one does nothing (without `confirmDelete` nothing is
// deleted).
struct FlowMenuHooks {
    OptionalCall<void()> toggleFavorite;
    OptionalCall<void()> toggleEnabled;
    OptionalCall<void()> remove;
    // Asked before `remove`: whether to delete.
    OptionalCall<bool(const QString& title, const QString& message)> confirmDelete;
};

// Appends "Add to/Remove from Favorites", "Make Draft/Active", "Share…" and
// "Delete" (asked first), with separators between the groups.
void appendFlowActions(QMenu& menu, Workflow& flow, const LibraryEnvironment& env, FlowMenuHooks hooks);
// Appends "Rename…", the "Change Color" palette and "Delete Folder".
void appendFolderActions(QMenu& menu, HomeViewModel& model, const QUuid& folderID, std::function<void()> rename);

// Writes the flow to a file and shows it through the hand-off; a failure is
// handed to the model's error message.
void shareFlow(Workflow& flow, const LibraryEnvironment& env);
// A window-modal warning with Cancel and a destructive Delete over `parent`'s
// window: true for Delete.
// The width the question's text wraps at, in points.
inline constexpr int kQuestionWidth = 380;
bool askToDelete(QWidget* parent, const QString& title, const QString& message);
