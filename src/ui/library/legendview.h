#pragma once

#include "catalog/nodetypedefinition.h"

#include <QAbstractButton>
#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>

// The node-category legend: one chip per category ("Triggers", "Actions",
// "Conditions", "Transformers", "Emitters", "Utilities"), each with its
// category's colour. With an `onSelect` action the chips are buttons that
// filter the library by category; selected chips are drawn filled.
class LegendView final : public QWidget {
    Q_OBJECT
public:
    static const QList<std::pair<NodeCategory, QString>>& chips();

    explicit LegendView(std::function<void(NodeCategory)> onSelect = {}, QWidget* parent = nullptr);
    void setSelected(const QSet<NodeCategory>& selected);
    QSet<NodeCategory> selected() const { return m_selected; }
    QAbstractButton* chip(NodeCategory category) const;

private:
    std::function<void(NodeCategory)> m_onSelect;
    QSet<NodeCategory> m_selected;
    QList<QAbstractButton*> m_chips;
};
