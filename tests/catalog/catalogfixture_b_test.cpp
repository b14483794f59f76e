// An independent transcription of the second half of the built-in catalogue
// (file and document, system and sub-flow, AI, loop and transformer, utility
// types), compared against what the registry actually holds. It is written
// from the type descriptions, not from the definitions' code, so a slip in
// either shows up as a difference here.

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

struct ExpectedDefault {
    enum Kind { None, Text, Boolean, Integer, Double } kind = None;
    const char* text = "";
    bool boolean = false;
    qint64 integer = 0;
    double real = 0;
};

ExpectedDefault none() { return {}; }
ExpectedDefault text(const char* t) { return {ExpectedDefault::Text, t}; }
ExpectedDefault flag(bool b) { return {ExpectedDefault::Boolean, "", b}; }
ExpectedDefault integer(qint64 i) { return {ExpectedDefault::Integer, "", false, i}; }
ExpectedDefault real(double d) { return {ExpectedDefault::Double, "", false, 0, d}; }

struct ExpectedField {
    const char* key;
    const char* fieldType;
    ExpectedDefault defaultValue;
};

struct ExpectedPort {
    const char* id;
    const char* dataType;
};

struct ExpectedType {
    int position;              // 1-based place in the registration order
    const char* id;
    const char* category;
    std::vector<ExpectedPort> ports;
    const char* passthroughOutlet; // "" when the type names none
    bool destructive;
    std::vector<ExpectedField> fields;
};

const std::vector<ExpectedType>& expectedTypes()
{
    static const std::vector<ExpectedType> types = {
        {29, "action.zip", "action", {{"inlet_input", "file"}, {"outlet_output", "any"}}, "", false,
         {{"source", "variablePicker", none()},
          {"destination", "text", none()},
          {"compressionLevel", "dropdown", text("fast")},
          {"onExisting", "dropdown", text("overwrite")},
          {"createDirectories", "boolean", flag(true)}}},
        {30, "action.unzip", "action",
         {{"inlet_input", "file"}, {"outlet_contents", "any"}, {"outlet_file", "any"}}, "outlet_contents", false,
         {{"archivePath", "variablePicker", none()},
          {"destination", "text", none()},
          {"overwrite", "dropdown", text("overwrite")}}},
        {31, "action.bluetooth_scan", "action",
         {{"inlet_input", "any"}, {"outlet_done", "any"}, {"outlet_device", "any"}}, "outlet_done", false,
         {{"target", "dropdown", text("anything")},
          {"device", "devicePicker", none()},
          {"includePairedOffline", "boolean", flag(false)}}},
        {32, "action.run_ferrowisp", "action",
         {{"inlet_input", "any"}, {"outlet_flow", "any"}, {"outlet_done", "any"}, {"outlet_passthrough", "any"}},
         "outlet_passthrough", false,
         {{"runSpec", "runFerrowispPicker", none()}}},
        {33, "action.move_trash", "action", {{"inlet_input", "any"}, {"outlet_output", "any"}}, "", true,
         {{"filePath", "text", none()},
          {"dryRun", "boolean", flag(false)},
          {"permanent", "boolean", flag(false)}}},
        {34, "action.delete_file", "action", {{"inlet_input", "any"}, {"outlet_output", "any"}}, "", true,
         {{"filePath", "text", none()},
          {"dryRun", "boolean", flag(false)}}},
        {35, "action.write_file", "action", {{"inlet_input", "any"}, {"outlet_output", "any"}}, "", false,
         {{"filePath", "text", none()},
          {"content", "textArea", none()},
          {"mode", "dropdown", text("overwrite")},
          {"createDirectories", "boolean", flag(true)}}},
        {36, "action.simulate_keys", "action", {{"inlet_input", "any"}, {"outlet_output", "any"}}, "", false,
         {{"shortcut", "hotkeyRecorder", none()}}},
        {37, "action.apple_notes", "action", {{"inlet_input", "any"}, {"outlet_output", "any"}}, "", false,
         {{"operation", "dropdown", text("create")},
          {"title", "text", none()},
          {"body", "textArea", none()},
          {"folder", "text", none()},
          {"noteName", "text", none()},
          {"content", "textArea", none()},
          {"query", "text", none()},
          {"searchFolder", "text", none()},
          {"limit", "number", real(5.0)}}},
        {38, "action.apple_music", "action", {{"inlet_input", "any"}, {"outlet_output", "any"}}, "", false,
         {{"action", "dropdown", text("search_play")},
          {"searchQuery", "text", none()},
          {"searchType", "dropdown", text("song")},
          {"shuffle", "boolean", flag(false)},
          {"startAt", "text", none()}}},
        {39, "action.apple_reminders", "action", {{"inlet_input", "any"}, {"outlet_output", "any"}}, "", false,
         {{"operation", "dropdown", text("create")},
          {"title", "text", none()},
          {"list", "text", none()},
          {"dueDate", "text", none()},
          {"notes", "textArea", none()},
          {"priority", "dropdown", text("0")},
          {"list", "text", none()},
          {"completed", "boolean", flag(false)},
          {"limit", "number", integer(10)},
          {"title", "text", none()},
          {"list", "text", none()},
          {"markAs", "boolean", flag(true)}}},
        {40, "ai.prompt", "ai", {{"inlet_input", "any"}, {"outlet_result", "string"}}, "", false,
         {{"prompt", "textArea", none()},
          {"systemPrompt", "textArea", none()},
          {"imagePath", "variablePicker", text("")},
          {"provider", "providerPicker", none()},
          {"model", "modelPicker", none()},
          {"temperature", "number", real(0.7)},
          {"maxTokens", "number", real(0.0)},
          {"outputSchema", "textArea", none()}}},
        {41, "ai.agent", "ai", {{"inlet_input", "any"}, {"outlet_result", "any"}}, "", false,
         {{"goal", "textArea", none()},
          {"systemPrompt", "textArea", none()},
          {"provider", "providerPicker", none()},
          {"model", "modelPicker", none()},
          {"temperature", "number", real(0.7)},
          {"maxIterations", "number", real(10.0)},
          {"tokenBudget", "number", real(0.0)},
          {"verify", "boolean", flag(true)},
          {"verificationPrompt", "textArea", none()}}},
        {42, "transformer.for_each", "transformer",
         {{"inlet_input", "any"}, {"outlet_loop", "any"}, {"outlet_done", "any"}}, "outlet_done", false,
         {{"arrayKey", "variablePicker", none()},
          {"itemKey", "text", text("item")},
          {"onError", "dropdown", text("stop")}}},
        {43, "control.while", "transformer",
         {{"inlet_input", "any"}, {"outlet_loop", "any"}, {"outlet_done", "any"}}, "outlet_done", false,
         {{"conditionField", "text", text("done")},
          {"conditionValue", "text", text("true")},
          {"conditionMode", "dropdown", text("until")},
          {"maxIterations", "number", real(20.0)}}},
        {44, "transformer.template", "transformer", {{"inlet_input", "any"}, {"outlet_output", "string"}}, "", false,
         {{"template", "textArea", none()},
          {"outputKey", "text", text("text")}}},
        {45, "transformer.math", "transformer", {{"inlet_input", "any"}, {"outlet_output", "number"}}, "", false,
         {{"expression", "text", none()},
          {"outputKey", "text", text("result")},
          {"precision", "number", real(-1.0)}}},
        {46, "transformer.map_keys", "transformer", {{"inlet_input", "any"}, {"outlet_output", "any"}}, "", false,
         {{"mappings", "keyValue", none()},
          {"passthrough", "boolean", flag(true)}}},
        {47, "transformer.extract_text_ocr", "transformer", {{"inlet_input", "image"}, {"outlet_output", "any"}}, "",
         false,
         {{"imagePath", "variablePicker", none()},
          {"recognitionLevel", "dropdown", text("accurate")},
          {"usesLanguageCorrection", "boolean", flag(true)},
          {"outputKey", "text", text("extractedText")}}},
        {48, "transformer.extract_image_metadata", "transformer",
         {{"inlet_input", "image"}, {"outlet_output", "any"}}, "", false,
         {{"imagePath", "variablePicker", none()}}},
        {49, "transformer.extract_text_pdf", "transformer",
         {{"inlet_input", "file"}, {"outlet_document", "any"}, {"outlet_page", "any"}}, "outlet_document", false,
         {{"filePath", "variablePicker", none()},
          {"pageRange", "text", none()},
          {"outputKey", "text", text("text")},
          {"renderPageImages", "boolean", flag(false)}}},
        {50, "action.breakpoint", "utility", {{"inlet_input", "any"}, {"outlet_output", "any"}}, "", false,
         {{"label", "text", none()}}},
        {51, "note", "utility", {}, "", false,
         {{"text", "textArea", none()}}},
        {52, "utility.log_viewer", "utility", {{"inlet_input", "any"}, {"outlet_output", "any"}}, "outlet_output",
         false, {}},
        {53, "utility.file_log_viewer", "utility", {{"inlet_input", "any"}}, "", false,
         {{"filePath", "text", none()},
          {"maxLines", "number", real(50.0)}}},
        {54, "utility.time_series_viewer", "utility",
         {{"inlet_input", "any"}, {"outlet_pass-through", "any"}}, "outlet_pass-through", false,
         {{"valueKey", "variablePicker", none()},
          {"maxPoints", "number", real(100.0)},
          {"yMin", "number", real(0.0)},
          {"yMax", "number", real(100.0)},
          {"autoRange", "boolean", flag(true)}}},
        {55, "utility.log", "utility", {{"inlet_input", "any"}, {"outlet_pass-through", "any"}}, "", false, {}},
        {56, "utility.timer", "utility", {{"inlet_input", "any"}, {"outlet_output", "any"}}, "", false,
         {{"mode", "dropdown", text("start")},
          {"timerName", "text", text("Timer 1")},
          {"stopTimerName", "timerPicker", none()}}},
    };
    return types;
}

std::optional<AnyCodable> toAnyCodable(const ExpectedDefault& expected)
{
    switch (expected.kind) {
    case ExpectedDefault::None: return std::nullopt;
    case ExpectedDefault::Text: return AnyCodable(QString::fromUtf8(expected.text));
    case ExpectedDefault::Boolean: return AnyCodable(expected.boolean);
    case ExpectedDefault::Integer: return AnyCodable(expected.integer);
    case ExpectedDefault::Double: return AnyCodable(expected.real);
    }
    return std::nullopt;
}

QString describe(const std::optional<AnyCodable>& value)
{
    if (!value)
        return QStringLiteral("(none)");
    const char* kinds[] = {"null", "boolean", "integer", "double", "text", "list", "map", "other"};
    return QStringLiteral("%1 %2").arg(QLatin1String(kinds[int(value->kind())]), value->description());
}

TEST(CatalogFixtureB, RegistryMatchesTheTranscription)
{
    NodeTypeRegistry registry;
    registerBuiltInNodeTypes(registry);
    const QList<NodeTypeDefinition> order = builtInNodeTypes();

    for (const ExpectedType& expected : expectedTypes()) {
        SCOPED_TRACE(expected.id);
        ASSERT_LE(expected.position, order.size());
        EXPECT_EQ(order.at(expected.position - 1).id.toStdString(), expected.id);

        const auto type = registry.definition(QString::fromUtf8(expected.id));
        ASSERT_TRUE(type.has_value());
        EXPECT_EQ(nodeCategoryRawValue(type->category).toStdString(), expected.category);
        EXPECT_EQ(type->isDestructive, expected.destructive);
        EXPECT_EQ(type->passthroughOutletID.value_or(QString()).toStdString(), expected.passthroughOutlet);

        QStringList expectedPorts, actualPorts;
        for (const ExpectedPort& port : expected.ports)
            expectedPorts.append(QStringLiteral("%1:%2").arg(QString::fromUtf8(port.id), QString::fromUtf8(port.dataType)));
        for (const PortDefinition& port : type->ports)
            actualPorts.append(QStringLiteral("%1:%2").arg(port.id, portDataTypeRawValue(port.dataType)));
        EXPECT_EQ(actualPorts.join('\n').toStdString(), expectedPorts.join('\n').toStdString());

        QStringList expectedFields, actualFields;
        for (const ExpectedField& field : expected.fields) {
            expectedFields.append(QStringLiteral("%1:%2 = %3")
                                      .arg(QString::fromUtf8(field.key), QString::fromUtf8(field.fieldType),
                                           describe(toAnyCodable(field.defaultValue))));
        }
        for (const ConfigFieldSchema& field : type->configSchema) {
            actualFields.append(QStringLiteral("%1:%2 = %3")
                                    .arg(field.id, configFieldTypeRawValue(field.fieldType),
                                         describe(field.defaultValue)));
        }
        EXPECT_EQ(actualFields.join('\n').toStdString(), expectedFields.join('\n').toStdString());

        // The text above cannot tell 5.0 from 5.00000001; compare the values too.
        if (type->configSchema.size() == qsizetype(expected.fields.size())) {
            for (qsizetype i = 0; i < type->configSchema.size(); ++i) {
                const auto want = toAnyCodable(expected.fields[size_t(i)].defaultValue);
                const auto& have = type->configSchema[i].defaultValue;
                EXPECT_EQ(have.has_value(), want.has_value()) << type->configSchema[i].id.toStdString();
                if (have && want) {
                    EXPECT_TRUE(*have == *want) << type->configSchema[i].id.toStdString();
                }
            }
        }
    }
}

} // namespace
