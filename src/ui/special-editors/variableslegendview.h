#pragma once

#include "catalog/nodetypedefinition.h"
#include "ui/inspector-kit/foldingbody.h"

#include <QWidget>

#include <functional>

class ClipboardWriter;
class CopyToastManager;
class InspectorSectionHeader;
class QVBoxLayout;

// The "Variables" block of the inspector: a header that opens and closes it
// and, while open, one row per variable offered to the node, its "{{key}}"
// pill and description. Clicking a row copies the placeholder as plain text
// and shows the copy toast. The open flag belongs to the host (saved per
// flow): a header click asks it to flip, and setExpanded() shows it.
class VariablesLegendView final : public QWidget {
    Q_OBJECT
public:
    VariablesLegendView(ClipboardWriter& clipboard, CopyToastManager& toasts, FoldMotion motion,
                        QWidget* parent = nullptr);

    // The token a row copies: "{{" + key + "}}", the key exactly as stored.
    static QString token(const QString& key);

    void setVariables(const QList<PayloadVariable>& variables);
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    InspectorSectionHeader* header() const { return m_header; }
    CollapseBox* body() const { return m_rows; }
    // The row of a variable, while open.
    QWidget* row(const QString& key) const;
    void copyToken(const PayloadVariable& variable);

signals:
    void toggleRequested();

private:
    void rebuildRows();

    ClipboardWriter& m_clipboard;
    CopyToastManager& m_toasts;
    InspectorSectionHeader* m_header;
    FoldMotion m_motion;
    CollapseBox* m_rows;
    QVBoxLayout* m_rowLayout;
    QList<PayloadVariable> m_variables;
    bool m_expanded = false;
};
