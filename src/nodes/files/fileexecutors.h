#pragma once

#include <memory>

class NodeExecutorRegistry;
class PhotoOriginalLoading;

// Registers the executors of the file and document nodes, each built once
// with its system services and the application-wide self-event suppressor.
// Call on the main thread: the unzip node's scratch clean-up timers live there.
//
// `testRun` (the test flag, read at start) keeps the open-file node from
// handing files to the desktop. `photoOriginalLoader` serves the
// text-recognition node's photo-library fallback; without one, a photo named
// only by its library identifier counts as not available.
void registerFileExecutors(NodeExecutorRegistry& registry, bool testRun,
                           std::shared_ptr<const PhotoOriginalLoading> photoOriginalLoader = nullptr);
