#pragma once

#include <QCollator>
#include <QString>

#include <vector>

// Names in the user's order: letter case ignored, accents kept, digits read
// as numbers ("Flow 2" before "Flow 10"), whatever numeric support the
// platform's collation has. Main thread or any one thread at a time per key.
//
// A key is a name cut into runs of digits and runs of everything else, each
// ready to compare: digits as a number (longer without leading zeros is
// larger), the rest through the collator. A long sort builds one key per
// item rather than collating both names again in every comparison.
class NaturalKey {
public:
    explicit NaturalKey(const QString& name);

    // Below zero, zero or above zero, as this key sorts before, with or
    // after `other`.
    int compare(const NaturalKey& other) const;

private:
    struct Run {
        bool digits;
        QString number;  // digits only: without leading zeros
        QCollatorSortKey collated;
    };
    std::vector<Run> m_runs;
};

// The same order for two names at once.
int naturalCompare(const QString& a, const QString& b);
