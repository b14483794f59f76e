#pragma once

#include <QHash>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

// The items of a list (the grid's cards) that change place as a layout of
// what runs changed lands slide there, so the eye can follow what moved:
// each from where it stood as the layout began, eased over kSeconds. An item
// that was not on show appears at its place. Widget-free: the list asks
// where each item stands now and places it there at each frame.
class PlaceGlide {
public:
    static constexpr double kSeconds = 0.3;

    explicit PlaceGlide(std::function<double()> now) : m_now(std::move(now)) { }

    // A layout lands; `standing` holds where each item on show stands now.
    void begin(QHash<QString, QRect> standing);
    // Where the landed layout puts each item: only those it moves glide, and
    // a layout that moves none is no glide (no frames are drawn for it).
    void aimAt(const QHash<QString, QRect>& places);
    // Where the item stands now on its way to `target`.
    QRect at(const QString& key, const QRect& target) const;
    bool isGliding() const;
    // Every item at its place at once (the pointer came over the list).
    void finish() { m_start.reset(); m_from.clear(); }

private:
    std::function<double()> m_now;
    std::optional<double> m_start;
    QHash<QString, QRect> m_from;
};
