#pragma once

#include "catalog/destructivehint.h"

#include <QWidget>

// The red-tinted warning under a configuration field whose node type's hint
// names that field: a small warning triangle and the hint's text, which wraps
// to its full height. For accessibility it is one element, "Destructive
// action — " and the text.
class DestructiveHintRow final : public QWidget {
    Q_OBJECT
public:
    explicit DestructiveHintRow(const DestructiveHint& hint, QWidget* parent = nullptr);
    DestructiveHint hint() const { return m_hint; }
    static QString accessibleLabel(const DestructiveHint& hint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DestructiveHint m_hint;
};
