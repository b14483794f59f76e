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

// Only where a credential stands: a scheme word followed by a credential, or
// the value of a secret-looking key. Written as in a header ("Bearer",
// "BASIC") the word is followed by a credential whatever its letters; the
// lower-case word in prose stays as written ("a basic summary" used to read
// "a basic *ummary"). A short credential is hidden whole (6 of 8 characters
// used to stay visible).
TEST(SecretMasking, CredentialText)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        // lower-case words in prose
        {"Write a basic summary", "Write a basic summary"},
        {"use basic English", "use basic English"},
        {"the bearer of this letter", "the bearer of this letter"},
        {"bearer abcdefghij", "bearer abcdefghij"},
        {"a basic r\u00e9sum\u00e9, then", "a basic r\u00e9sum\u00e9, then"},
        {"Basic", "Basic"},
        {"no credential here", "no credential here"},
        {"a password is needed", "a password is needed"},
        {"set maxTokens=512", "set maxTokens=512"},
        {"Rebasic dXNlcjpwYXNz", "Rebasic dXNlcjpwYXNz"},               // not a word of its own
        // lower-case words before a token-shaped run
        {"basic dXNlcjpw", "basic ********"},
        {"bearer 0123abcd", "bearer ********"},                           // hex
        {"bearer ab_cd-ef", "bearer ********"},                           // base64url
        {"bearer abcde\u0301fgh1", "bearer ********"},
        {"bearer abcdefghijklmnop", "bearer **********klmnop"},           // long letters alone
        // header forms: whatever follows
        {"Authorization: Bearer abcdefghij", "Authorization: Bearer ********"},
        {"BEARER abcdefghij", "BEARER ********"},
        {"{auth: Bearer abcdefghij}", "{auth: Bearer ********}"},
        {R"({"h": "Basic abcdefghij", "n": 1})", R"({"h": "Basic ********", "n": 1})"},
        {"Authorization: Basic dXNlcjpwYXNz", "Authorization: Basic ********"},
        {"Authorization: Bearer sk12", "Authorization: Bearer ********"},   // short: hidden whole
        {"Bearer ab!cd", "Bearer ********"},
        {"Bearer a\u0301bcdefghij", "Bearer ********"},                    // combining marks
        {"Bearer abcdefghijklmnopqrstu\u0301v", "Bearer ****************qrstu\u0301v"},  // a mark stays on its letter
        {"Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl", "Bearer *******************************************F0dXJl"},  // long: the last 6 stay
        {"Basic 1234567 then Bearer QWxhZGRpbjpvcGVu", "Basic ******** then Bearer **********pvcGVu"},
        // any run of spaces and tabs after the word, or one line break
        {"Bearer  abcdefghij", "Bearer  ********"},
        {"Bearer\tabcdefghij", "Bearer\t********"},
        {"Authorization: Bearer\nabcdefghij", "Authorization: Bearer\n********"},
        {"Authorization: Bearer \r\n\t abcdefghij", "Authorization: Bearer \r\n\t ********"},
        {"Basic \t dXNlcjpwYXNz", "Basic \t ********"},
        {"bearer\n0123abcd", "bearer\n********"},
        {"the bearer\nof this letter", "the bearer\nof this letter"},
        {"Bearer\n\nabcdefghij", "Bearer\n\nabcdefghij"},                      // a paragraph away: no token
        {"Bearer", "Bearer"},
        {"Bearers abcdefghij", "Bearers abcdefghij"},                          // not the scheme word
        // keyed values in text
        {R"({"user": "ada", "password": "hunter2"})", R"({"user": "ada", "password": "********"})"},
        {R"({"api_key":"sk-1", "note": "x"})", R"({"api_key":"********", "note": "x"})"},
        {"https://x.test/cb?access_token=abc123&state=ok", "https://x.test/cb?access_token=********&state=ok"},
        {"DB_PASSWORD=hunter2 ./run", "DB_PASSWORD=******** ./run"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maskedCredentialText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
