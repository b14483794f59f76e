#pragma once

#include "model/payload.h"

#include <QString>

#include <optional>

// The error that nodes reading an image or another single file report when no
// file can be read. The description is their error text.
struct ImageReadError {
    enum class Kind { localFileUnreadable, empty };

    Kind kind = Kind::empty;
    QString path;     // localFileUnreadable only
    QString reason;   // localFileUnreadable only

    QString description() const;
    bool operator==(const ImageReadError&) const = default;
};

// Finds the file a node works on from its configured path and the payload.
// Stateless; every operation is safe on any thread. What is done with the
// image data once read is ImageData's (platform/imagedata.h).
class ImagePathResolver {
public:
    // The file a node works on: its configured path field (placeholders filled,
    // or a bare variable name looked up), falling back to the payload's
    // "filePath" when the field is empty or yields an implausible path. Empty
    // text means that no path is known. No tilde expansion happens here.
    static QString resolveImagePath(const std::optional<QString>& configuredPath, const Payload& payload);

    // Fills "{{path}}" placeholders from the payload; unlike configuration
    // templates, "payload" is an ordinary key here.
    static QString renderPlaceholders(const QString& text, const Payload& payload);

    // A plain path for a "file:" URL (percent-decoded); any other text trimmed.
    static QString pathFromFileURL(const QString& text);

    // True when a candidate text must not be used as a path: it holds a line
    // break, is longer than 1024 UTF-8 bytes, or is a bare word without "/" and
    // without an extension, unless it names an existing file.
    static bool isImplausiblePath(const QString& candidate);
};
