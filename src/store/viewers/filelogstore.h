#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// A run of text in one colour. No colour means the base attributes only.
struct StyledRun {
    QString text;
    std::optional<QColor> color;
    bool operator==(const StyledRun&) const = default;
};

// Text for a node card: monospaced at `fontSize` points, every line exactly
// `lineHeight` points high, in coloured runs.
struct StyledText {
    QList<StyledRun> runs;
    double fontSize = 0;
    int lineHeight = 0;

    QString plainText() const;
    bool operator==(const StyledText&) const = default;
};

// The last lines each file log viewer node read when it last ran, rendered for
// its card like a terminal. Main thread only; kept in memory.
class FileLogStore {
public:
    struct LogEntry {
        QStringList lines;  // oldest first
        QString filePath;
        bool operator==(const LogEntry&) const = default;
    };

    static FileLogStore& shared();

    QHash<QUuid, LogEntry> entries;

    std::optional<QString> text(const QUuid& nodeID) const;
    std::optional<QString> fileName(const QUuid& nodeID) const;
    StyledText displayText(const QUuid& nodeID, double fontSize) const;

    struct Colors {
        static QColor waiting();
        static QColor lineNumber();
        static QColor separator();
        static QColor plainLine();
        static QColor punctuation();
        static QColor key();
        static QColor string();
        static QColor number();
        static QColor boolean();
        static QColor null();
    };
};

// Colours a compact JSON text token by token (keys, strings, numbers, true and
// false, null, punctuation), appending the runs to `out`.
void appendColoredJson(const QString& compactJson, QList<StyledRun>& out);
