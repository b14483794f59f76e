#include "model/flowfolder.h"

#include "model/observablefield.h"
#include "model/onelinename.h"

FlowFolder::FlowFolder(const QUuid& id, const QString& name, const QString& colorHex,
                       qint64 sortOrder, const QDateTime& createdAt, const QDateTime& updatedAt,
                       QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_name(oneLineName(name).value_or(QString()))
    , m_colorHex(colorHex)
    , m_sortOrder(sortOrder)
    , m_createdAt(createdAt)
    , m_updatedAt(updatedAt)
{
}

void FlowFolder::setName(const QString& name)
{
    // A name of nothing but control characters keeps the name there was.
    const std::optional<QString> shown = oneLineName(name);
    if (shown && storeChanged(m_name, *shown))
        emit nameChanged();
}

void FlowFolder::setColorHex(const QString& colorHex)
{
    if (storeChanged(m_colorHex, colorHex))
        emit colorHexChanged();
}

void FlowFolder::setSortOrder(qint64 sortOrder)
{
    if (storeChanged(m_sortOrder, sortOrder))
        emit sortOrderChanged();
}

void FlowFolder::setCreatedAt(const QDateTime& createdAt)
{
    if (storeChanged(m_createdAt, createdAt))
        emit createdAtChanged();
}

void FlowFolder::setUpdatedAt(const QDateTime& updatedAt)
{
    if (storeChanged(m_updatedAt, updatedAt))
        emit updatedAtChanged();
}
