#include "model/secretmasking.h"

#include <gtest/gtest.h>

TEST(SecretMasking, SecretKeyNames)
{
    struct Case { const char* key; bool secret; };
    const Case cases[] = {
        {"password", true},       {"DB_PASSWORD", true},   {"passwd", true},
        {"passphrase", true},     {"clientSecret", true},  {"token", true},
        {"X-Auth-Token", true},   {"access_token", true},  {"apiKey", true},
        {"api-key", true},        {"API_KEY", true},       {"Authorization", true},
        {"Set-Cookie", true},     {"cookie", true},
        {"maxTokens", false},     {"tokenBudget", false},  {"secretary", false},
        {"passwordHint", false},  {"key", false},          {"", false},
        {"authorizationURL", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSecretKeyName(QString::fromUtf8(c.key)), c.secret) << c.key;
}

// Only where a credential stands: a scheme word followed by an encoded
// credential, or the value of a secret-looking key. Prose that merely uses
// the words stays as written ("a basic summary" used to read "a basic
// *ummary"), and a short credential is hidden whole (6 of 8 characters used
// to stay visible).
TEST(SecretMasking, CredentialText)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        // prose
        {"Write a basic summary", "Write a basic summary"},
        {"Basic Summary of the bearer bonds", "Basic Summary of the bearer bonds"},
        {"the Bearer of this letter", "the Bearer of this letter"},
        {"Basic", "Basic"},
        {"no credential here", "no credential here"},
        {"a password is needed", "a password is needed"},
        {"set maxTokens=512", "set maxTokens=512"},
        {"Rebasic dXNlcjpwYXNz", "Rebasic dXNlcjpwYXNz"},               // not a word of its own
        // headers
        {"Authorization: Basic dXNlcjpwYXNz", "Authorization: Basic ********"},
        {"basic dXNlcjpw", "basic ********"},
        {"Authorization: Bearer sk12", "Authorization: Bearer ********"},   // short: hidden whole
        {"bearer 0123abcd", "bearer ********"},                           // hex
        {"Bearer ab_cd-ef", "Bearer ********"},                           // base64url
        {"Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl", "Bearer ********dXJl"},  // long: last 4
        {"Bearer abcdefghijklmnopqrstuvwxyz", "Bearer ********wxyz"},    // long letters alone
        {"Basic 1234567 then Bearer QWxhZGRpbjpvcGVu!", "Basic ******** then Bearer ********!"},
        // keyed values in text
        {R"({"user": "ada", "password": "hunter2"})", R"({"user": "ada", "password": "********"})"},
        {R"({"api_key":"sk-1", "note": "x"})", R"({"api_key":"********", "note": "x"})"},
        {"https://x.test/cb?access_token=abc123&state=ok", "https://x.test/cb?access_token=********&state=ok"},
        {"DB_PASSWORD=hunter2 ./run", "DB_PASSWORD=******** ./run"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maskedCredentialText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
