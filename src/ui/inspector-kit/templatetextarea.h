#pragma once

#include "catalog/nodetypedefinition.h"

#include <QPlainTextEdit>

class CompletionHost;

// The multi-line twin of TemplateTextField for text areas (13-point system
// text, at least 72 high) and code (12-point monospaced, at least 96 high):
// the same "{{" completion at the caret; while the picker is hidden Return,
// Up and Down keep their editor meaning. It grows with its text.
class TemplateTextArea final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TemplateTextArea(bool monospaced, int minHeight, QWidget* parent = nullptr);
    ~TemplateTextArea() override;

    void setVariables(const QList<PayloadVariable>& variables);
    // A script's body is run as it stands ("{{...}}" is never filled in):
    // the script reads the payload from its environment, so the completion
    // offers the keys the script receives and inserts "$PAYLOAD_<key>".
    void setInsertsEnvironmentReferences(bool environment);
    // The model's value; nothing happens when it is the text shown.
    void setValue(const QString& value);
    QString value() const { return toPlainText(); }
    bool isMonospaced() const { return m_monospaced; }
    int minimumTextHeight() const { return m_minHeight; }

    CompletionHost& completion() const { return *m_completion; }
    void insertVariable(const QString& key);

    QSize sizeHint() const override;

signals:
    void valueEdited(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    CompletionHost* m_completion = nullptr;
    QList<PayloadVariable> m_variables;
    bool m_environmentReferences = false;
    const bool m_monospaced;
    const int m_minHeight;
    bool m_syncing = false;
};
