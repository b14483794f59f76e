#include "builder/applyerror.h"
#include "builder/configvalue.h"

#include "builderfixture.h"

#include <QDir>

#include <pwd.h>

#include <gtest/gtest.h>

namespace {

TEST(ApplyError, Messages)
{
    using E = ApplyError;
    const std::pair<ApplyError, const char*> cases[] = {
        {E::DuplicateRef{"n1"}, "Duplicate node ref 'n1' \xE2\x80\x94 refs must be unique within a draft"},
        {E::UnknownTypeID{"x.y", std::nullopt}, "Unknown typeID 'x.y'"},
        {E::UnknownTypeID{"trigger.file_change", QStringLiteral("trigger.file_changed")},
         "Unknown typeID 'trigger.file_change' \xE2\x80\x94 did you mean 'trigger.file_changed'?"},
        {E::UnknownPort{"n2", "inlet_x", "inlet"}, "Node 'n2' has no inlet port 'inlet_x'"},
        {E::TypeIncompatible{"image", "string"}, "Port type mismatch: 'image' outlet cannot connect to 'string' inlet"},
        {E::Cycle{"a", "outlet_o", "b", "inlet_i"}, "Connection [a, outlet_o, b, inlet_i] would create a cycle"},
        {E::DuplicateConnection{"a", "outlet_out", "b", "inlet_in"},
         "Duplicate connection: a.outlet_out \xE2\x86\x92 b.inlet_in"},
        {E::UnknownConfigKey{"watcher", "pth", {"path", "recursive"}},
         "Node 'watcher' has no config key 'pth' (valid keys: path, recursive)"},
        {E::UnknownConfigKey{"n1", "k", {}}, "Node 'n1' has no config key 'k' (valid keys: none)"},
        {E::InvalidDropdownValue{"n1", "mode", "Move", {"move", "copy"}},
         "Node 'n1' config 'mode': 'Move' is not a valid option (allowed: move, copy)"},
        {E::UnknownVariable{"n2", "content", "file_name"},
         "Node 'n2' config 'content': variable '{{file_name}}' is not available from upstream nodes"},
        {E::InvalidFieldValue{"n1", "recursive", "yes", "boolean (true or false)"},
         "Node 'n1' config 'recursive': 'yes' is not a valid boolean (true or false)"},
        {E::MalformedConnection{0}, "Connection at index 0 must have exactly 4 elements [srcRef, outletID, tgtRef, inletID]"},
        {E::UnknownNodeRef{2, "n9"}, "Connection at index 2 references unknown node ref 'n9'"},
        {E::UnknownOpRef{4, "x"}, "Op at index 4 references unknown node ref 'x'"},
        {E::UnknownConnection{"a", "o", "b", "i"}, "No connection a.o \xE2\x86\x92 b.i exists to disconnect"},
        {E::EmptyBuild{}, "A build must contain at least one node. If you cannot build a valid workflow, respond with "
                          "an \"ask\" instead."},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(error.message().toUtf8(), QByteArray(text));
    EXPECT_NE(ApplyError(E::UnknownVariable{"n", "k", "a"}), ApplyError(E::UnknownVariable{"n", "k", "b"}));
    EXPECT_NE(ApplyError(E::UnknownTypeID{"x", std::nullopt}), ApplyError(E::UnknownTypeID{"x", QString()}));
}

struct CoercionCase {
    const char* text;
    ConfigFieldType type;
    AnyCodable expected;
    const char* expectedType; // of the warning, or null for none
};

TEST(ConfigValue, CoercesByFieldType)
{
    using T = ConfigFieldType;
    const CoercionCase cases[] = {
        {" 42 ", T::Number, qint64(42), nullptr},
        {"+7", T::Number, qint64(7), nullptr},
        {"-0", T::Number, qint64(0), nullptr},
        {"3.5", T::Number, 3.5, nullptr},
        {"1e3", T::Number, 1000.0, nullptr},
        {"0x1p3", T::Number, 8.0, nullptr},
        {"99999999999999999999", T::Number, 1e20, nullptr},
        {"\xC2\xA0" "5\t", T::Number, qint64(5), nullptr}, // no-break space and tab are blanks
        {"12 apples", T::Number, "12 apples", "number"},
        {"", T::Number, "", "number"},
        {"42\n", T::Number, "42\n", "number"},
        {"\n42", T::Number, "\n42", "number"},
        // No JSON form: refused, so the node never holds a value it cannot save.
        {"inf", T::Number, "inf", "number"},
        {"-Infinity", T::Number, "-Infinity", "number"},
        {"nan", T::Number, "nan", "number"},
        {"1e999", T::Number, "1e999", "number"},
        {"{{payload.size}}", T::Number, "{{payload.size}}", nullptr},
        {"TRUE", T::Boolean, true, nullptr},
        {"  false ", T::Boolean, false, nullptr},
        {"yes", T::Boolean, "yes", "boolean (true or false)"},
        {"1", T::Boolean, "1", "boolean (true or false)"},
        {" padded text ", T::Text, " padded text ", nullptr},
        {"3", T::Dropdown, "3", nullptr},
    };
    for (const CoercionCase& c : cases) {
        QList<ApplyError> warnings;
        const AnyCodable value = coerceConfigValue(QString::fromUtf8(c.text), c.type, "n1", "k", warnings);
        EXPECT_EQ(value, c.expected) << c.text;
        if (c.expectedType) {
            ASSERT_EQ(warnings.size(), 1) << c.text;
            EXPECT_EQ(warnings[0], ApplyError(ApplyError::InvalidFieldValue{"n1", "k", QString::fromUtf8(c.text),
                                                                           QString::fromLatin1(c.expectedType)}));
        } else {
            EXPECT_TRUE(warnings.isEmpty()) << c.text;
        }
    }
}

TEST(ConfigValue, ExpandsTildesWithoutAShell)
{
    const QString home = QDir::homePath();
    passwd* root = getpwnam("root");
    ASSERT_NE(root, nullptr);
    const std::pair<const char*, QString> cases[] = {
        {"~", home},
        {"~/Documents/in", home + "/Documents/in"},
        {"/tmp/~x", "/tmp/~x"},
        {"~root", QString::fromLocal8Bit(root->pw_dir)},
        {"~root/inbox", QString::fromLocal8Bit(root->pw_dir) + "/inbox"},
        {"~no-such-user-ferrowisps", "~no-such-user-ferrowisps"},
        {"~$(id)", "~$(id)"},
        {"~`id`/x", "~`id`/x"},
        {"~root;id", "~root;id"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(expandedTilde(QString::fromUtf8(text)), expected) << text;
}

TEST(ConfigValue, ValidatesKeysOptionsAndPaths)
{
    BuilderFixture fixture;
    const NodeTypeDefinition move = *fixture.registry().definition("action.move");
    const NodeTypeDefinition watch = *fixture.registry().definition("trigger.file_changed");
    const NodeTypeDefinition note = *fixture.registry().definition("test.probe");

    ConfigValidation unknown = validateConfigValue("x", "pth", "watcher", watch);
    EXPECT_FALSE(unknown.applied);
    EXPECT_EQ(unknown.typedValue, AnyCodable("x"));
    EXPECT_EQ(unknown.warnings, (QList<ApplyError>{ApplyError::UnknownConfigKey{"watcher", "pth", {"path", "recursive"}}}));
    EXPECT_EQ(validateConfigValue("x", "k", "n1", note).warnings[0].message(),
              "Node 'n1' has no config key 'k' (valid keys: none)");

    ConfigValidation option = validateConfigValue("Move", "mode", "n1", move);
    EXPECT_TRUE(option.applied);
    EXPECT_EQ(option.typedValue, AnyCodable("Move"));
    EXPECT_EQ(option.warnings, (QList<ApplyError>{ApplyError::InvalidDropdownValue{"n1", "mode", "Move", {"move", "copy"}}}));
    EXPECT_EQ(validateConfigValue("{{NEEDS_INPUT: mode}}", "mode", "n1", move).warnings.size(), 1);
    EXPECT_TRUE(validateConfigValue("copy", "mode", "n1", move).warnings.isEmpty());

    EXPECT_EQ(validateConfigValue("~/out", "destination", "n1", move).typedValue, AnyCodable(QDir::homePath() + "/out"));
    EXPECT_EQ(validateConfigValue("~/out", "mode", "n1", move).typedValue, AnyCodable("~/out"));
    EXPECT_EQ(validateConfigValue("inf", "retries", "n1", move).warnings,
              (QList<ApplyError>{ApplyError::InvalidFieldValue{"n1", "retries", "inf", "number"}}));
}

} // namespace
