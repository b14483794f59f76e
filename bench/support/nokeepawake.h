#pragma once

#include "platform/keepawakemanager.h"

// Keep-awake control for benchmarks of the editor's models: holds nothing,
// so no benchmark talks to the session's power manager.
class NoKeepAwake final : public KeepAwakeControlling {
public:
    bool acquire(const QUuid&, const QString&, double) override { return false; }
    void release(const QUuid&, std::optional<quint64>) override { }
    int releaseAll() override { return 0; }
    std::optional<double> remaining(const QUuid&) const override { return std::nullopt; }
    std::optional<double> longestRemaining() const override { return std::nullopt; }
    bool isHeld(const QUuid&) const override { return false; }
    int holdCount() const override { return 0; }
};
