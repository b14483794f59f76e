#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

// One folder of the flow library: an observable record shared by every view
// that shows it. Each setter stores its value and announces the change only
// when the value differs; callers that edit a folder stamp `updatedAt`
// themselves. Lives on the main thread.
class FlowFolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString colorHex READ colorHex WRITE setColorHex NOTIFY colorHexChanged)
    Q_PROPERTY(qint64 sortOrder READ sortOrder WRITE setSortOrder NOTIFY sortOrderChanged)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt NOTIFY createdAtChanged)
    Q_PROPERTY(QDateTime updatedAt READ updatedAt WRITE setUpdatedAt NOTIFY updatedAtChanged)

public:
    static inline const QString defaultColorHex = QStringLiteral("#4B9DFF");

    FlowFolder(const QUuid& id, const QString& name, const QString& colorHex, qint64 sortOrder,
               const QDateTime& createdAt, const QDateTime& updatedAt, QObject* parent = nullptr);

    QUuid id() const { return m_id; }
    QString name() const { return m_name; }
    QString colorHex() const { return m_colorHex; }
    qint64 sortOrder() const { return m_sortOrder; }
    QDateTime createdAt() const { return m_createdAt; }
    QDateTime updatedAt() const { return m_updatedAt; }

    // One line (oneLineName()); a name of nothing but control characters
    // and blanks keeps the name there was.
    void setName(const QString& name);
    void setColorHex(const QString& colorHex);
    void setSortOrder(qint64 sortOrder);
    void setCreatedAt(const QDateTime& createdAt);
    void setUpdatedAt(const QDateTime& updatedAt);

signals:
    void nameChanged();
    void colorHexChanged();
    void sortOrderChanged();
    void createdAtChanged();
    void updatedAtChanged();

private:
    const QUuid m_id;
    QString m_name;
    QString m_colorHex;
    qint64 m_sortOrder = 0;
    QDateTime m_createdAt;
    QDateTime m_updatedAt;
};
