#pragma once

#include <QString>
#include <QStringList>

class PayloadValue;

// One rule for what must never appear in the clear where values are shown
// (run logs, copied log text, canvas text): values under secret-looking keys
// and credentials written after an authorization scheme.

// True when `key`, lower-cased and without "_" and "-", equals or ends in
// password, passwd, passphrase, secret, token, apikey, authorization or
// cookie. "maxTokens" and "tokenBudget" are not secret names: a plural or a
// word that merely starts with "token" stays visible.
bool isSecretKeyName(const QString& key);

// `text` with every credential in it masked, and the rest as written:
// - after "Bearer" or "Basic" starting a word and the white space after it
//   (any run of spaces and tabs, with at most one line break among them, so
//   a token on the line after the word is masked too), the run of characters
//   up to the next white space (or the quote, comma, semicolon or closing bracket
//   that ends the value it stands in). Written with a capital ("Bearer",
//   "BASIC"), the word is followed by a credential whatever its letters;
//   written in lower case, only a run that looks like one (a digit, one of
//   + / = _, a capital after its first character, or 16 characters or more)
//   is masked, so "a basic summary" stays as it is;
// - the value of a secret-looking key (isSecretKeyName) written as
//   `"key": "value"` or `key=value`, hidden whole.
// A credential of fewer than 16 characters is hidden whole; in a longer one
// all but the last 6 characters become asterisks. Characters are counted as
// a reader sees them: a letter with combining marks is one.
QString maskedCredentialText(const QString& text);

// The scheme-word masking after each of `markers`, scheme words without
// their white space (each matched in any letter case, followed by white
// space as above, and treated as above by the case of its first letter).
// Every masking of credentials after a scheme word goes through here.
QString maskedTextAfterMarker(const QString& text, const QStringList& markers);

// What stands for a value hidden whole (its length is not shown either).
inline const QString hiddenSecretText = QStringLiteral("********");

// The value's log text (PayloadValue::logText's form) with every credential
// masked: texts through maskedCredentialText, and the entries of maps whose
// key isSecretKeyName accepts hidden whole, at any depth.
QString maskedLogText(const PayloadValue& value);

// The text of a payload entry: hidden whole under a secret key name,
// otherwise maskedLogText of the value.
QString maskedEntryText(const QString& key, const PayloadValue& value);
