#include "ui/inspector-kit/completioncontroller.h"

#include <algorithm>

namespace {

const QString kOpen = QStringLiteral("{{");
const QString kClose = QStringLiteral("}}");

}  // namespace

std::optional<CompletionController::OpenToken> CompletionController::openToken(const QString& text, qsizetype caret)
{
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    if (caret < 2)
        return std::nullopt;
    // The whole pair must lie before the caret.
    const qsizetype start = text.lastIndexOf(kOpen, caret - 2);
    if (start < 0)
        return std::nullopt;
    const QStringView rest = QStringView(text).mid(start + 2, caret - start - 2);
    if (rest.contains(kClose))
        return std::nullopt;
    return OpenToken{start, caret, rest.trimmed().toString()};
}

QList<PayloadVariable> CompletionController::filtered(const QList<PayloadVariable>& variables, const QString& filter)
{
    if (filter.isEmpty())
        return variables;
    const QString needle = filter.toLower();
    QList<PayloadVariable> kept;
    for (const PayloadVariable& variable : variables) {
        if (variable.key.toLower().contains(needle))
            kept.append(variable);
    }
    return kept;
}

std::optional<CompletionController::Edit> CompletionController::insertion(const QString& text, qsizetype caret,
                                                                          const QString& key, Anchor anchor)
{
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    const QString reference = kOpen + key + kClose;
    if (anchor == Anchor::LastOpeningBeforeCaret) {
        // The whole pair must lie before the caret.
        const qsizetype start = caret < 2 ? -1 : text.lastIndexOf(kOpen, caret - 2);
        if (start < 0)
            return std::nullopt;
        return Edit{start, caret - start, reference};
    }
    if (const auto token = openToken(text, caret))
        return Edit{token->start, caret - token->start, reference};
    return Edit{caret, 0, reference};
}

QString CompletionController::applied(const QString& text, const Edit& edit)
{
    QString result = text;
    result.replace(edit.start, edit.length, edit.replacement);
    return result;
}

void CompletionController::setVariables(QList<PayloadVariable> variables)
{
    m_variables = std::move(variables);
    if (m_variables.isEmpty())
        m_shown = false;
    clampIndex();
}

void CompletionController::refresh(const QString& text, qsizetype caret)
{
    m_token = openToken(text, caret);
    if (m_token && !m_variables.isEmpty() && !m_shown) {
        m_index = 0;
        m_shown = true;
    } else if (!m_token && m_shown) {
        m_shown = false;
    }
    clampIndex();
}

void CompletionController::clampIndex()
{
    const int count = int(filteredVariables().size());
    if (m_index >= count)
        m_index = std::max(0, count - 1);
}

CompletionController::KeyResult CompletionController::handleKey(Key key)
{
    if (!m_shown)
        return {};
    const int count = int(filteredVariables().size());
    switch (key) {
    case Key::Up:
        if (m_index > 0)
            m_index--;
        return {true, std::nullopt};
    case Key::Down:
        if (m_index < count - 1)
            m_index++;
        return {true, std::nullopt};
    case Key::Escape:
        m_shown = false;
        return {true, std::nullopt};
    case Key::Return:
        return {true, choose(m_index)};
    }
    return {};
}

std::optional<QString> CompletionController::choose(int row)
{
    const QList<PayloadVariable> rows = filteredVariables();
    if (row < 0 || row >= rows.size())
        return std::nullopt;
    m_shown = false;
    return rows.at(row).key;
}
