#pragma once

#include <QString>
#include <QUrl>

// The inline Markdown of the builder's reply and question cards as rich text
// for a label: our own reader's runs (bold, italic, code, links), every piece
// of text escaped, white space and line breaks kept. The model's text never
// goes through Qt's Markdown or HTML import, which would load images and
// follow markup the reply never meant to carry. A link becomes a link only
// for http, https and mailto; any other destination stays plain text.
namespace CardMarkdown {

QString richText(const QString& markdown);
// Whether a card may open the address (http, https or mailto).
bool isOpenable(const QUrl& url);

} // namespace CardMarkdown
