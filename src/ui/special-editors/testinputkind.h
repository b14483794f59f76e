#pragma once

#include <QString>

// Which test section the inspector shows under a node, by its type: the one
// answer both the inspector's section list and the view it builds read.
enum class TestInputView { None, Payload, Clipboard, AppEvent, FileWatcher, PhotoAdded, FileAction };
TestInputView testInputViewFor(const QString& typeID);
