#pragma once

#include "catalog/nodetypedefinition.h"

#include <QList>
#include <QString>

#include <optional>

// The variable completion that the template text field, the template text
// area and the JSON body field share: which "{{" is open, what the picker
// lists, which row is highlighted and what Up, Down, Return and Escape do.
// No widgets: each host feeds it its text and caret and applies the answers.
//
// Completion works at the caret: the open token runs from the last "{{"
// before the caret to the caret, and an insertion replaces only that span,
// so whatever follows the caret (a later script line) is kept. With the
// caret at the end of the text this is the same as looking at the end.
class CompletionController {
public:
    // The "{{" before the caret that no "}}" closes before the caret.
    struct OpenToken {
        qsizetype start = 0;  // where the "{{" begins
        qsizetype caret = 0;  // the span ends here
        QString filter;       // what lies between, trimmed
        bool operator==(const OpenToken&) const = default;
    };
    static std::optional<OpenToken> openToken(const QString& text, qsizetype caret);

    // The variables whose key contains `filter` ignoring case, in the given
    // order; all of them for an empty filter. The picker lists the same rows.
    static QList<PayloadVariable> filtered(const QList<PayloadVariable>& variables, const QString& filter);

    // A new text and caret after inserting "{{key}}".
    struct Edit {
        qsizetype start = 0;   // the replaced span
        qsizetype length = 0;
        QString replacement;
        bool operator==(const Edit&) const = default;
    };
    // Where the reference goes. The template fields replace the open
    // token's span and, without one, insert at the caret. The JSON editor
    // replaces from the last "{{" before the caret to the caret, closed or
    // not ("{{a}} x" becomes "{{key}}"), and inserts nothing without one.
    enum class Anchor { OpenTokenOrCaret, LastOpeningBeforeCaret };
    static std::optional<Edit> insertion(const QString& text, qsizetype caret, const QString& key, Anchor anchor);
    static QString applied(const QString& text, const Edit& edit);

    enum class Key { Up, Down, Return, Escape };

    void setVariables(QList<PayloadVariable> variables);
    const QList<PayloadVariable>& variables() const { return m_variables; }

    // After every change of the text (typed or inserted) and every caret move.
    void refresh(const QString& text, qsizetype caret);
    // The platform closed the picker (focus went elsewhere).
    void dismiss() { m_shown = false; }

    bool isShown() const { return m_shown; }
    int index() const { return m_index; }
    QString filter() const { return m_token ? m_token->filter : QString(); }
    const std::optional<OpenToken>& token() const { return m_token; }
    QList<PayloadVariable> filteredVariables() const { return filtered(m_variables, filter()); }

    // What a key did while the picker is shown; ignored keys go to the editor.
    struct KeyResult {
        bool consumed = false;
        std::optional<QString> chosenKey;  // Return on a listed row
    };
    KeyResult handleKey(Key key);
    // A click on row `row` of the filtered list: its key, the picker closed.
    std::optional<QString> choose(int row);

private:
    void clampIndex();

    QList<PayloadVariable> m_variables;
    std::optional<OpenToken> m_token;
    bool m_shown = false;
    int m_index = 0;
};
