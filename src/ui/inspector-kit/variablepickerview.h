#pragma once

#include "catalog/nodetypedefinition.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class VariablePickerModel;

// The completion list a template field shows under itself while "{{" is
// open: the variables whose key contains the filter (ignoring case), the
// highlighted row, and a click that reports its variable. It is a frameless
// window that never takes focus, so the field keeps the keyboard and its
// Up, Down, Return and Escape; the host owns the highlight and the choice.
class VariablePickerView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr int kMaxListHeight = 240;

    explicit VariablePickerView(QWidget* parent = nullptr);
    ~VariablePickerView() override;

    // The rows for a filter: the same rule the hosts resolve Return with.
    static QList<PayloadVariable> filteredVariables(const QList<PayloadVariable>& variables, const QString& filter);

    // The key split around the first case-insensitive match of the filter;
    // nothing for an empty filter, no match, or a key whose lower-case form
    // changes its length (it is drawn plain).
    struct HighlightedKey {
        QString before;
        QString match;
        QString after;
        bool operator==(const HighlightedKey&) const = default;
    };
    static std::optional<HighlightedKey> highlightedKey(const QString& key, const QString& filter);

    // Everything the host shows; the list is rebuilt only when the
    // variables or the filter change, and the selected row scrolls into the
    // middle when the index changes.
    void setContent(const QList<PayloadVariable>& variables, const QString& filter, int selectedIndex);
    int selectedIndex() const { return m_selectedIndex; }
    QString filter() const { return m_filter; }
    int rowCount() const;
    // How a row names its variable: what the host inserts around the key
    // ("{{" and "}}" unless told otherwise), so the list shows what a choice
    // writes.
    void setReferenceForm(const QString& prefix, const QString& suffix);
    // The reference row `row` shows ("{{key}}").
    QString rowText(int row) const;
    // The shown rows (tests and the screens read them).
    QList<PayloadVariable> rows() const;
    bool showsEmptyMessage() const;
    // Shows the window below `anchor`, as wide as the list wants.
    void showBelow(QWidget* anchor);
    // Where row `row` is drawn, in this widget's coordinates.
    QRect rowRect(int row) const;

signals:
    void variableClicked(const PayloadVariable& variable);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateHeight();

    QList<PayloadVariable> m_variables;
    QString m_filter;
    int m_selectedIndex = -1;
    VariablePickerModel* m_model = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_empty = nullptr;
};
