#pragma once

#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLinearGradient>
#include <QScrollArea>

#include <optional>

class QFormLayout;
class QHBoxLayout;
class QVBoxLayout;

// A one-line label that cuts a text too long for its width with an ellipsis
// and never asks for more width than it is given; text() keeps the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refit();
    QString m_full;
};

// The coloured header card every settings pane opens with: 130 px high, the
// pane's gradient in a rounded rectangle (radius 14), white text. The top row
// holds the upper-cased header, a stretch, the upper-cased trailing label and
// the action; then the title and the subtitle, one line each.
class SettingsHero : public QFrame {
    Q_OBJECT
public:
    static constexpr int cardHeight = 130;
    static constexpr int cornerRadius = 14;

    explicit SettingsHero(QWidget* parent = nullptr);

    void setHeader(const QString& header);
    void setTitle(const QString& title);
    void setTrailing(const std::optional<QString>& trailing);
    void setSubtitle(const QString& subtitle);
    void setAccent(const QLinearGradient& accent);
    // Placed at the end of the top row; the hero takes ownership.
    void setAction(QWidget* action);

    // What is shown, for tests: the upper-cased header and trailing texts.
    QString headerText() const;
    QString titleText() const;
    std::optional<QString> trailingText() const;
    QString subtitleText() const;
    const QLinearGradient& accent() const { return m_accent; }
    QLabel* headerLabel() const { return m_header; }
    ElidedLabel* titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_header;
    QLabel* m_trailing;
    ElidedLabel* m_title;
    ElidedLabel* m_subtitle;
    QHBoxLayout* m_topRow;
    QLinearGradient m_accent;
    bool m_hasTrailing = false;
};

// The page every pane lives on: a vertically scrolling column (margins 24 at
// the top and 20 elsewhere, 20 between elements) that scrolls as one.
class SettingsPage : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget* parent = nullptr);
    QVBoxLayout* column() const { return m_column; }
    // Appends to the column (before its final stretch).
    void add(QWidget* widget);
    void insert(int index, QWidget* widget);

private:
    QVBoxLayout* m_column;
};

// A one-pixel line in the appearance's hairline colour.
class HairlineDivider : public QWidget {
    Q_OBJECT
public:
    explicit HairlineDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A section of a grouped form: an optional title above a rounded card of rows
// divided by hairlines, an optional caption below. setEnabled(false) greys the
// whole section and makes it ignore input.
class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroup(const QString& title = QString(), QWidget* parent = nullptr);

    // A row whose label is on the left and control on the right.
    QWidget* addRow(const QString& label, QWidget* control);
    // A row of its own making.
    QWidget* addWidget(QWidget* widget);
    void setFooter(const QString& footer);
    QLabel* footerLabel() const { return m_footer; }
    QWidget* card() const { return m_card; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* newRow(QWidget* holder);
    void refreshDividers();
    QWidget* m_card;
    QVBoxLayout* m_rows;
    QLabel* m_footer;
    QHash<QWidget*, QWidget*> m_holders;
    QList<QPair<QWidget*, QWidget*>> m_rowList;  // row, its divider
};

// An orange warning box: a triangle beside a column of lines (radius 10,
// orange at 12 % inside, a 1 px orange line at 40 %).
class WarningBanner : public QFrame {
    Q_OBJECT
public:
    explicit WarningBanner(QWidget* parent = nullptr);
    QVBoxLayout* lines() const { return m_lines; }
    QHBoxLayout* row() const { return m_row; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_row;
    QVBoxLayout* m_lines;
};

// Small secondary text (captions, notes, hints), wrapping unless told not to.
QLabel* captionLabel(const QString& text, bool wrap = true);
// Gives a caption made by captionLabel() a colour of its own (a success line)
// that survives appearance changes; an invalid colour returns it to the
// secondary text colour.
void setCaptionColor(QLabel* caption, const QColor& color);
// The secondary text colour of a palette.
QColor secondaryTextColor(const QPalette& palette);
void setTextColor(QWidget* widget, const QColor& color);
