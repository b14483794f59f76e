#pragma once

#include "ui/inspector/fieldslots.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class ToneLabel;
class Workflow;

// The names of the start-mode timers upstream of a node: a depth-first walk
// over incoming connections (a node is visited once, so a cycle ends), the
// timer's "timerName" or "Timer 1", each name once, in order of discovery.
QStringList collectStartTimers(const Workflow& workflow, const QUuid& nodeID);

// A placeholder that is exactly one "{{reference}}" (at least five
// characters, no brace inside): itself; otherwise nothing.
std::optional<QString> singleReferencePlaceholder(const ConfigFieldSchema& schema);

// A pop-up menu of texts with one item that stands for empty text; the
// stored value selects its item (none when no item has it) and a choice
// writes the item's text.
class TextMenu final : public QWidget {
    Q_OBJECT
public:
    explicit TextMenu(QWidget* parent = nullptr);
    // Items as (label, stored text); rebuilt only when they change.
    void setItems(const QList<std::pair<QString, QString>>& items);
    void setValue(const QString& value);
    QComboBox* combo() const { return m_combo; }
    QStringList labels() const;
    QString currentLabel() const;

signals:
    void chosen(const QString& value);

private:
    QComboBox* m_combo = nullptr;
    QList<std::pair<QString, QString>> m_items;
};

// The timer field of a stop timer: the upstream start timers' names, or a
// warning row when there are none; fills a lone timer in by itself when the
// field is empty as it comes on screen.
class TimerPickerField final : public QWidget {
    Q_OBJECT
public:
    explicit TimerPickerField(FieldContext context, QWidget* parent = nullptr);
    void refresh();
    void autoSelectSingleTimer();
    TextMenu* menu() const { return m_menu; }
    bool showsWarning() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    FieldContext m_context;
    TextMenu* m_menu = nullptr;
    QWidget* m_warning = nullptr;
};

// The variable key field: the keys offered to the node, with a hint about
// the placeholder while it is empty; fills the first key in by itself when
// it comes on screen empty (never for "imagePath" and "arrayKey").
class VariableKeyPickerField final : public QWidget {
    Q_OBJECT
public:
    explicit VariableKeyPickerField(FieldContext context, QWidget* parent = nullptr);
    void refresh();
    void setVariables(const QList<PayloadVariable>& variables);
    void autoSelectFirstVariable();
    TextMenu* menu() const { return m_menu; }
    bool showsWarning() const;
    // The hint under the menu, empty while hidden.
    QString hintText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    FieldContext m_context;
    TextMenu* m_menu = nullptr;
    QWidget* m_warning = nullptr;
    ToneLabel* m_hint = nullptr;
};

// The warning row of both: an orange triangle and a secondary text.
QWidget* makeWarningRow(const QString& text, QWidget* parent);
