#pragma once

#include "triggers/clipboardtrigger.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

// The X11 clipboard (the CLIPBOARD selection), read on a connection and a
// thread of its own: the program that owns the clipboard answers that thread,
// never the main thread, so an owner that is stopped or hung costs the
// application nothing but a skipped change.
//
// The X server tells of each new owner (XFixes), and only then, while a
// watcher is registered, are the contents asked for: the types on offer, the
// secret mark, and the text. Each question waits at most `answerLimitMs` for
// its answer; a change whose owner does not answer in time is skipped, and
// said in the log once until an owner answers again. What was read reaches
// the main thread as one whole snapshot, and the change count moves with it,
// so the getters below only read what is already here.
class X11Pasteboard final : public QObject, public PasteboardReading {
public:
    static constexpr int defaultAnswerLimitMs = 1000;

    // The display named by DISPLAY (empty) or `display`. Null when no display
    // opens there or its server lacks the XFixes extension.
    static std::unique_ptr<X11Pasteboard> open(const QByteArray& display = {},
                                               int answerLimitMs = defaultAnswerLimitMs);
    ~X11Pasteboard() override;

    qint64 changeCount() const override { return m_changeCount; }
    QString text() const override { return m_contents.text; }
    bool hasImage() const override;
    QStringList types() const override { return m_contents.types; }
    bool isMarkedSecret() const override { return m_contents.secret; }
    void addWatcher() override;
    void removeWatcher() override;

private:
    struct Contents {
        QString text;
        QStringList types;
        bool secret = false;
    };
    class Reader;

    X11Pasteboard(std::unique_ptr<Reader> reader);
    void publish(Contents contents);

    std::unique_ptr<Reader> m_reader;
    std::shared_ptr<std::atomic<int>> m_watchers = std::make_shared<std::atomic<int>>(0);
    std::jthread m_thread;
    Contents m_contents;
    qint64 m_changeCount = 0;
};
