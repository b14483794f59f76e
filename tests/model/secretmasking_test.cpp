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

TEST(SecretMasking, CredentialText)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"Authorization: Bearer abcdefghij", "Authorization: Bearer ****efghij"},
        {"bearer abcdefghij", "bearer ****efghij"},
        {"Authorization: Basic dXNlcjpwYXNz", "Authorization: Basic ******pwYXNz"},
        {"basic dXNlcjpw", "basic **Nlcjpw"},
        {"BASIC abcdef", "BASIC abcdef"},                         // six: unchanged
        {"Basic abcdefg", "Basic *bcdefg"},                       // seven: one asterisk
        {"Basic 1234567 then Bearer abcdefghij", "Basic ************************efghij"}, // the earliest marker
        {"Basic", "Basic"},
        {"no credential here", "no credential here"},
        {"Bearer 👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽x", "Bearer **👍🏽👍🏽👍🏽👍🏽👍🏽x"}, // user-perceived characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(maskedCredentialText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
