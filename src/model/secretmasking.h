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

// `text` with the credential after the first "Bearer " or "Basic " (any
// letter case) masked: everything after that marker counts as the
// credential; when it has at least 7 user-perceived characters, all but its
// last 6 become asterisks. Shorter credentials and texts without a marker are
// unchanged.
QString maskedCredentialText(const QString& text);

// The same masking after the first of `markers` (each matched in any letter
// case; the earliest occurrence wins).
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
