#pragma once

#include "nodes/files/archiverunning.h"

#include <memory>

struct ExtractionBudget;

// The zip archive work done in-process with libarchive. The extractions of
// one runner (the unzip nodes of the whole process share one) share one byte
// budget.
class LibArchiveRunner final : public ArchiveRunning {
public:
    explicit LibArchiveRunner(ExtractionLimits limits = {});
    ~LibArchiveRunner() override;

    const ExtractionLimits& limits() const { return m_limits; }

    void zip(const QString& source, const QString& destination, CompressionLevel level) const override;
    QStringList unzip(const QString& archive, const QString& destination, const QString& placedAt) const override;
    void appendToZip(const QString& source, const QString& archive, CompressionLevel level) const override;

private:
    ExtractionLimits m_limits;
    std::shared_ptr<ExtractionBudget> m_budget;
};
