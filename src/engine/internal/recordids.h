#pragma once

#include "engine/nodeexecutionrecord.h"

#include <QRandomGenerator>
#include <QUuid>

#include <cstdint>
#include <random>

// Record ids only need to be unique, not unguessable: a per-thread
// generator seeded once from the system's source makes a random (version 4)
// UUID without a system call per node step, which otherwise dominates the
// cost of a quick node.
inline QUuid newRecordID()
{
    thread_local std::mt19937_64 generator = [] {
        quint32 seed[8];
        QRandomGenerator::system()->fillRange(seed);
        std::seed_seq sequence(std::begin(seed), std::end(seed));
        return std::mt19937_64(sequence);
    }();
    const quint64 high = generator();
    const quint64 low = generator();
    const uint data1 = uint(high >> 32);
    const ushort data2 = ushort(high >> 16);
    const ushort data3 = ushort((high & 0x0FFF) | 0x4000);           // version 4
    const uchar b0 = uchar(((low >> 56) & 0x3F) | 0x80);             // RFC 4122 variant
    return QUuid(data1, data2, data3, b0, uchar(low >> 48), uchar(low >> 40), uchar(low >> 32), uchar(low >> 24),
                 uchar(low >> 16), uchar(low >> 8), uchar(low));
}

inline NodeExecutionRecord startedRecord(const QUuid& nodeID, const QString& nodeName, const QString& nodeTypeID,
                                         const QDateTime& startTime)
{
    NodeExecutionRecord record;
    record.id = newRecordID();
    record.nodeID = nodeID;
    record.nodeName = nodeName;
    record.nodeTypeID = nodeTypeID;
    record.startTime = startTime;
    return record;
}
