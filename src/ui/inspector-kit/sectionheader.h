#pragma once

#include <QAbstractButton>
#include <QString>

#include <optional>

class SymbolView;
class ToneLabel;

// The header row of a collapsible inspector section: a chevron (down while
// open), the section's symbol, its title and, at the trailing edge, an
// optional subtitle. The whole row is the hit area. A click only emits
// clicked(); the owner flips its flag and calls setExpanded, so the chevron
// always shows the flag, never a guess.
class InspectorSectionHeader final : public QAbstractButton {
    Q_OBJECT
public:
    InspectorSectionHeader(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    std::optional<QString> subtitle() const { return m_subtitle; }
    void setSubtitle(const std::optional<QString>& subtitle);
    QString title() const;
    // Puts `widget` at the trailing edge, after the subtitle; it takes no
    // clicks (the whole row stays the hit area).
    void addTrailing(QWidget* widget);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_expanded = false;
    std::optional<QString> m_subtitle;
    SymbolView* m_chevron;
    ToneLabel* m_subtitleLabel;
    ToneLabel* m_titleLabel;
};

// The header of a configuration field group: a smaller, tertiary chevron and
// the group's name; the whole row is the hit area.
class InspectorGroupHeader final : public QAbstractButton {
    Q_OBJECT
public:
    explicit InspectorGroupHeader(const QString& name, QWidget* parent = nullptr);

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    QString name() const { return m_name; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    bool m_open = false;
    SymbolView* m_chevron;
};
