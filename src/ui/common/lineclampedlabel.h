#pragma once

#include <QLabel>

// A plain-text label that wraps its text at word boundaries into at most a
// given number of whole lines. A text that goes on ends the last line in
// "…" and shows whole in the tooltip. Its height is that of the lines it
// shows at its width (heightForWidth), so a box sized from it never cuts a
// line through the middle.
//
// text() is what shows; fullText() the text given.
class LineClampedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit LineClampedLabel(int maxLines, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    // Whether the text shows cut.
    bool isCut() const { return m_cut; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Lines {
        QStringList lines;
        bool cut = false;
    };
    Lines linesFor(int width) const;
    int heightOf(const QStringList& lines) const;
    void refit();

    int m_maxLines;
    QString m_full;
    bool m_cut = false;
};
