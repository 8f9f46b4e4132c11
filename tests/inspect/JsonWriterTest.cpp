// The JSON writer: string escaping (including bytes that are not UTF-8) and the layout of nested values.

#include "inspect/JsonWriter.h"
#include "support/JsonValue.h"

#include <gtest/gtest.h>

#include <string>

namespace vtb::test {
namespace {

TEST(JsonStringTest, EscapesWhatJsonRequiresAndKeepsValidUtf8) {
    const struct {
        std::string text;
        std::string literal;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
        {"tab\tnew\nreturn\r", "\"tab\\tnew\\nreturn\\r\""},
        {std::string("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\""},
        {"del\x7F", "\"del\\u007f\""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9",
         "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9\""},    // e-acute, euro, emoji
        {"Latin-1 \xE9t\xE9", "\"Latin-1 \\u00e9t\\u00e9\""}, // bytes that are not UTF-8
        {"cut \xE2\x82", "\"cut \\u00e2\\u0082\""},           // a sequence cut short
        {"overlong \xC0\xAF", "\"overlong \\u00c0\\u00af\""}, // "/" in two bytes
        {"surrogate \xED\xA0\x80", "\"surrogate \\u00ed\\u00a0\\u0080\""},
        {"too high \xF4\x90\x80\x80", "\"too high \\u00f4\\u0090\\u0080\\u0080\""},
    };
    for (const auto& testCase : cases) {
        // SCOPED_TRACE tags any failure with the expected literal, so the failing case can be told
        // apart.
        SCOPED_TRACE(testCase.literal);
        EXPECT_EQ(jsonString(testCase.text), testCase.literal);
        // The literal reads back as a JSON string.
        EXPECT_TRUE(JsonReader(jsonString(testCase.text)).read());
    }
}

// The expected layout has two spaces per nesting level and a comma after every member but the
// last. An empty array closes on its own line as "[]", and a newline follows the final brace.
TEST(JsonWriterTest, NestsObjectsAndArraysWithCommasAndIndentation) {
    JsonWriter json;
    json.beginObject();
    json.key("name");
    json.value("kit");
    json.key("keys");
    json.beginArray();
    json.value(36);
    // 4294967296 is 2^32, so this checks that a 64-bit value is written in full.
    json.value(std::uint64_t{4294967296});
    json.endArray();
    json.key("empty");
    json.beginArray();
    json.endArray();
    json.key("slot");
    json.beginObject();
    json.key("address");
    json.null();
    json.key("long");
    json.value(false);
    json.endObject();
    json.endObject();
    EXPECT_EQ(json.text(), "{\n"
                           "  \"name\": \"kit\",\n"
                           "  \"keys\": [\n"
                           "    36,\n"
                           "    4294967296\n"
                           "  ],\n"
                           "  \"empty\": [],\n"
                           "  \"slot\": {\n"
                           "    \"address\": null,\n"
                           "    \"long\": false\n"
                           "  }\n"
                           "}\n");
}

} // namespace
} // namespace vtb::test
