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
// - after "Bearer " or "Basic " (any letter case, starting a word), a run of
//   base64, base64url or hex characters that looks like a credential (it
//   holds a digit, one of + / = _, a capital after its first letter, or is 20
//   characters or more), so "a basic summary" stays as it is;
// - the value of a secret-looking key (isSecretKeyName) written as
//   `"key": "value"` or `key=value`, hidden whole.
// A credential of fewer than 24 characters is hidden whole, a longer one
// keeps its last 4 characters.
QString maskedCredentialText(const QString& text);

// The scheme-word masking after each of `markers` (each matched in any
// letter case).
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
