#pragma once

#include "ui/inspector/fieldslots.h"

#include <QSet>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;
class TemplateTextField;
class TextMenu;
class ToggleSwitch;
class QToolButton;
class QComboBox;
class QLineEdit;

// A condition node's rules as stored: "rules" when it is a non-empty list of
// maps, else the one older rule kept in the top-level "field", "operator",
// "value" and "negate".
namespace ConditionRules {

struct Operator {
    QString id;
    QString symbol;
};
const QList<Operator>& operators();
inline const QString customTag = QStringLiteral("__custom__");

QList<AnyCodable::Map> read(const AnyCodable::Map& config);
QString field(const AnyCodable::Map& rule);
QString op(const AnyCodable::Map& rule);
QString value(const AnyCodable::Map& rule);
bool negate(const AnyCodable::Map& rule);
QString logic(const AnyCodable::Map& config);
bool caseInsensitive(const AnyCodable::Map& config);
bool hasTextOperator(const QList<AnyCodable::Map>& rules);
// The field menu's label of a stored field that is no offered key: the
// field itself when its first dotted piece is a key, else with " (missing)".
QString storedFieldLabel(const QString& field, const QList<PayloadVariable>& variables);

}  // namespace ConditionRules

// The rule editor of a condition node: one row per rule (negate, field,
// operator, value, remove), AND/OR between two or more rules, and the case
// switch while any rule compares text. Every change writes the whole rule
// list at once; rows keep their widgets (and a typing user's focus and caret)
// across the refreshes their own writes cause.
class ConditionConfigRow final : public ConditionEditorSlot {
    Q_OBJECT
public:
    explicit ConditionConfigRow(ConditionEditorContext context, QWidget* parent = nullptr);
    ~ConditionConfigRow() override;

    void refresh() override;
    void setVariables(const QList<PayloadVariable>& variables) override;

    QList<AnyCodable::Map> rules() const;
    void addRule();
    void removeRule(int position);
    void updateRule(int position, const QString& key, const AnyCodable& value);
    void setLogic(const QString& logic);
    void setCaseInsensitive(bool on);
    const QSet<int>& customFieldRows() const { return m_customFieldRows; }
    void setCustomField(int position, bool custom);

    // What the rows show (tests and the screens).
    int rowCount() const { return int(m_rows.size()); }
    QStringList fieldMenuLabels(int position) const;  // empty in free-text mode
    bool showsFieldText(int position) const;
    bool showsValue(int position) const;
    bool showsRemove(int position) const;
    bool showsLogic() const;
    bool showsCaseRow() const;
    TemplateTextField* valueField(int position) const;
    QLineEdit* fieldText(int position) const;
    QComboBox* fieldMenu(int position) const;
    QComboBox* operatorMenu(int position) const;

private:
    struct Row;
    void saveRules(const QList<AnyCodable::Map>& rules);
    void write(const QString& key, const AnyCodable& value);
    Row* makeRow(int position);
    void syncRow(Row& row, const AnyCodable::Map& rule, int count);

    QList<Row*> m_rows;
    QSet<int> m_customFieldRows;
    QVBoxLayout* m_rowLayout = nullptr;
    QWidget* m_logic = nullptr;
    QToolButton* m_and = nullptr;
    QToolButton* m_or = nullptr;
    QWidget* m_caseRow = nullptr;
    ToggleSwitch* m_case = nullptr;
};
