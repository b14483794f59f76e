#include "store/databaseerror.h"

QString DatabaseError::errorDescription() const
{
    switch (m_case) {
    case Case::OpenFailed:
        return QStringLiteral("Database open failed: ") + m_message;
    case Case::QueryFailed:
        return QStringLiteral("Query failed: ") + m_message;
    case Case::EncodingFailed:
        return QStringLiteral("JSON encoding failed");
    case Case::FolderFailed:
        return m_message;
    }
    return m_message;
}
