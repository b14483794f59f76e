#pragma once

#include <QString>

// A failure of the database or of a store operation on it. Each case carries
// the text a user can read; errorDescription() gives the whole sentence.
class DatabaseError {
public:
    enum class Case {
        OpenFailed,       // SQLite could not open the file
        QueryFailed,      // a statement could not be compiled, bound or run
        EncodingFailed,   // a value could not be turned into its stored form
        FolderFailed,     // the folder that holds the file could not be made
    };

    static DatabaseError openFailed(const QString& message) { return {Case::OpenFailed, message}; }
    static DatabaseError queryFailed(const QString& message) { return {Case::QueryFailed, message}; }
    static DatabaseError encodingFailed() { return {Case::EncodingFailed, {}}; }
    static DatabaseError folderFailed(const QString& message) { return {Case::FolderFailed, message}; }

    Case errorCase() const { return m_case; }
    // SQLite's message, or the file system's reason for FolderFailed.
    const QString& message() const { return m_message; }

    // "Database open failed: …", "Query failed: …", "JSON encoding failed", or
    // the folder failure's reason as it stands.
    QString errorDescription() const;

    bool operator==(const DatabaseError&) const = default;

private:
    DatabaseError(Case errorCase, const QString& message) : m_case(errorCase), m_message(message) {}

    Case m_case;
    QString m_message;
};
