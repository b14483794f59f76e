#include "store/viewers/timeseriesstore.h"

#include "model/payloadvalue.h"

#include <algorithm>

// Appending costs constant time once full: the oldest point is overwritten
// in place, nothing shifts.
class TimeSeriesStore::RingBuffer {
public:
    explicit RingBuffer(qsizetype capacity) : m_capacity(std::max<qsizetype>(capacity, 2))
    {
        m_storage.reserve(m_capacity);
    }

    qsizetype capacity() const { return m_capacity; }

    void append(const DataPoint& point)
    {
        if (m_storage.size() < m_capacity) {
            m_storage.append(point);
            return;
        }
        m_storage[m_head] = point;
        m_head = (m_head + 1) % m_capacity;
    }

    QList<DataPoint> orderedPoints() const
    {
        if (m_storage.size() < m_capacity)
            return m_storage;
        QList<DataPoint> ordered;
        ordered.reserve(m_storage.size());
        ordered.append(m_storage.mid(m_head));
        ordered.append(m_storage.mid(0, m_head));
        return ordered;
    }

private:
    qsizetype m_capacity;
    QList<DataPoint> m_storage;
    qsizetype m_head = 0;
};

TimeSeriesStore::TimeSeriesStore() = default;
TimeSeriesStore::~TimeSeriesStore() = default;

TimeSeriesStore& TimeSeriesStore::shared()
{
    static TimeSeriesStore* store = new TimeSeriesStore;
    return *store;
}

void TimeSeriesStore::append(const QUuid& nodeID, double value, const QDateTime& timestamp, qsizetype capacity)
{
    capacity = std::clamp<qsizetype>(capacity, 0, maxCapacity);
    std::shared_ptr<RingBuffer>& buffer = m_buffers[nodeID];
    if (!buffer) {
        buffer = std::make_shared<RingBuffer>(capacity);
    } else if (buffer->capacity() != capacity) {
        // The requested capacity, not the raised one, is compared: 0 and 1
        // rebuild on every append.
        const QList<DataPoint> old = buffer->orderedPoints();
        auto rebuilt = std::make_shared<RingBuffer>(capacity);
        for (qsizetype i = std::max<qsizetype>(0, old.size() - capacity); i < old.size(); ++i)
            rebuilt->append(old[i]);
        buffer = rebuilt;
    }
    buffer->append({ value, timestamp });
    emit seriesChanged(nodeID);
}

QList<TimeSeriesStore::DataPoint> TimeSeriesStore::points(const QUuid& nodeID) const
{
    const auto found = m_buffers.constFind(nodeID);
    return found == m_buffers.constEnd() ? QList<DataPoint>() : (*found)->orderedPoints();
}

std::optional<QString> TimeSeriesStore::csv(const QUuid& nodeID) const
{
    const QList<DataPoint> series = points(nodeID);
    if (series.isEmpty())
        return std::nullopt;
    QString text = QStringLiteral("timestamp,value\n");
    for (const DataPoint& point : series) {
        text += point.timestamp.toUTC().toString(Qt::ISODate) + u','
            + PayloadValue::number(point.value).stringValue().value_or(QString()) + u'\n';
    }
    return text;
}

bool TimeSeriesStore::contains(const QUuid& nodeID) const
{
    return m_buffers.contains(nodeID);
}

void TimeSeriesStore::remove(const QUuid& nodeID)
{
    if (m_buffers.remove(nodeID))
        emit seriesChanged(nodeID);
}

void TimeSeriesStore::clear()
{
    const QList<QUuid> ids = m_buffers.keys();
    m_buffers.clear();
    for (const QUuid& id : ids)
        emit seriesChanged(id);
}
