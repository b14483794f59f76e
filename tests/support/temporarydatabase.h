#pragma once

#include "store/databasemanager.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A database file of its own in a fresh scratch folder, for store tests that
// need a real SQLite file they can inspect and throw away.
class TemporaryDatabase {
public:
    TemporaryDatabase() : m_manager(std::make_unique<DatabaseManager>(filePath())) {}

    QString folder() const { return m_folder.path(); }
    QString filePath() const { return m_folder.path() + QStringLiteral("/test.db"); }
    DatabaseManager& manager() { return *m_manager; }
    // Closes the connection (which folds the write-ahead log into the file)
    // and opens a new manager on the same file.
    void reopen()
    {
        m_manager.reset();
        m_manager = std::make_unique<DatabaseManager>(filePath());
    }

    // A session that must succeed.
    DatabaseSession session()
    {
        auto session = m_manager->session();
        if (!session) {
            ADD_FAILURE() << session.error().errorDescription().toStdString();
            std::abort();
        }
        return std::move(*session);
    }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<DatabaseManager> m_manager;
};
