#include "ui/common/naturalorder.h"

#include <QCollator>

#include <algorithm>

namespace {

QCollator& nameCollator()
{
    thread_local QCollator collator = [] {
        QCollator made;
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(true);
        return made;
    }();
    return collator;
}

}  // namespace

NaturalKey::NaturalKey(const QString& name)
{
    const QCollator& collator = nameCollator();
    // The collator ignores letter case; the text is folded first because
    // the keys of some collations (the C locale's) keep it.
    const QString text = name.toCaseFolded();
    qsizetype i = 0;
    while (i < text.size()) {
        const bool digits = text.at(i).isDigit();
        qsizetype end = i;
        while (end < text.size() && text.at(end).isDigit() == digits)
            ++end;
        const QString chunk = text.mid(i, end - i);
        QString number;
        if (digits) {
            qsizetype zeros = 0;
            while (zeros + 1 < chunk.size() && chunk.at(zeros) == u'0')
                ++zeros;
            number = chunk.mid(zeros);
        }
        // A run of digits meeting a run of text compares as text.
        m_runs.push_back({digits, number, collator.sortKey(chunk)});
        i = end;
    }
}

int NaturalKey::compare(const NaturalKey& other) const
{
    const size_t shared = std::min(m_runs.size(), other.m_runs.size());
    for (size_t i = 0; i < shared; ++i) {
        const Run& a = m_runs[i];
        const Run& b = other.m_runs[i];
        int order = 0;
        if (a.digits && b.digits)
            order = a.number.size() != b.number.size() ? (a.number.size() < b.number.size() ? -1 : 1)
                                                      : a.number.compare(b.number);
        else
            order = a.collated.compare(b.collated);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    if (m_runs.size() != other.m_runs.size())
        return m_runs.size() < other.m_runs.size() ? -1 : 1;
    return 0;
}

int naturalCompare(const QString& a, const QString& b)
{
    return NaturalKey(a).compare(NaturalKey(b));
}
