#pragma once

#include "nodes/files/archiverunning.h"

// The zip archive work done in-process with libarchive.
class LibArchiveRunner final : public ArchiveRunning {
public:
    void zip(const QString& source, const QString& destination, CompressionLevel level) const override;
    void unzip(const QString& archive, const QString& destination) const override;
    void appendToZip(const QString& source, const QString& archive, CompressionLevel level) const override;
};
