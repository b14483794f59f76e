#pragma once

#include "catalog/destructivehint.h"
#include "ui/inspector/fieldslots.h"

#include <functional>
#include <optional>

class DestructiveHintRow;
class QVBoxLayout;

// One configuration field of the selected node: its label line, the editor
// its field type calls for, and the destructive hint that names this field.
// Editors show the stored value (else the schema's default, never written
// by itself) and write at once through the flow's model: text as typed,
// menus on a choice (`activated`), switches on a click, the number field a
// double when it commits (Return or leaving it). A refresh syncs the shown
// value in place and never writes.
class ConfigFieldView final : public FieldRow {
    Q_OBJECT
public:
    explicit ConfigFieldView(FieldContext context, QWidget* parent = nullptr);
    ~ConfigFieldView() override;

    void refresh() override;
    void setVariables(const QList<PayloadVariable>& variables) override;

    // The hint of the node type for the current configuration, when it
    // names this field.
    std::optional<DestructiveHint> fieldDestructiveHint() const;
    bool showsLabelLine() const { return m_labelLine != nullptr; }
    DestructiveHintRow* hintRow() const { return m_hintRow; }
    // The editor widget (a TemplateTextField, a QComboBox …) for tests.
    QWidget* editor() const { return m_editor; }

    // The number field's reading of a typed text: a decimal in the user's
    // locale without group separators; nothing for anything else.
    static std::optional<double> parseNumber(const QString& text, const QLocale& locale);
    static QString formatNumber(double value, const QLocale& locale);

private:
    void build();
    void buildTextField();
    void buildNumber();
    void buildBoolean();
    void buildDropdown();
    void buildPath(bool directory);
    void buildProviderMenu();
    void syncHint();

    QVBoxLayout* m_column = nullptr;
    QWidget* m_labelLine = nullptr;
    QWidget* m_editor = nullptr;
    DestructiveHintRow* m_hintRow = nullptr;
    std::optional<DestructiveHint> m_shownHint;
    std::function<void()> m_sync;
    std::function<void(const QList<PayloadVariable>&)> m_offer;
};
