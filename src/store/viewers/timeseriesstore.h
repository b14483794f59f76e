#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

// The value series of each time series viewer node: a ring buffer per node
// that keeps its newest `capacity` points, so the card can chart values over
// successive runs. Main thread only; not saved (empty at every launch).
class TimeSeriesStore : public QObject {
    Q_OBJECT
public:
    struct DataPoint {
        double value = 0;
        QDateTime timestamp;
        bool operator==(const DataPoint&) const = default;
    };

    // Capacities are clamped to this, so a buffer never reserves more than a
    // few megabytes whatever a flow asks for.
    static constexpr qsizetype maxCapacity = 100'000;

    TimeSeriesStore();
    ~TimeSeriesStore() override;

    static TimeSeriesStore& shared();

    // Adds the point to the node's series. A capacity other than the
    // series' own rebuilds it with the newest points that fit; a series holds
    // at least 2 points, so 0 (or less) keeps only the new point and 1 the
    // previous and the new one.
    void append(const QUuid& nodeID, double value, const QDateTime& timestamp, qsizetype capacity);

    // Oldest first, in the order appended; empty without a series.
    QList<DataPoint> points(const QUuid& nodeID) const;
    // "timestamp,value" then one line per point (UTC, whole seconds; the
    // value with a fraction kept: 42.0); none without points.
    std::optional<QString> csv(const QUuid& nodeID) const;

    bool contains(const QUuid& nodeID) const;
    void remove(const QUuid& nodeID);
    void clear();

signals:
    void seriesChanged(const QUuid& nodeID);

private:
    class RingBuffer;
    QHash<QUuid, std::shared_ptr<RingBuffer>> m_buffers;
};
