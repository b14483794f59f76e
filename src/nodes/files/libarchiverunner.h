#pragma once

#include "nodes/files/archiverunning.h"

// The zip archive work done in-process with libarchive.
class LibArchiveRunner final : public ArchiveRunning {
public:
    explicit LibArchiveRunner(ExtractionLimits limits = {}) : m_limits(limits) { }

    const ExtractionLimits& limits() const { return m_limits; }

    void zip(const QString& source, const QString& destination, CompressionLevel level) const override;
    QStringList unzip(const QString& archive, const QString& destination, qint64 roomElsewhere) const override;
    void appendToZip(const QString& source, const QString& archive, CompressionLevel level) const override;

private:
    ExtractionLimits m_limits;
};
