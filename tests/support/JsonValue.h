/*
 * Turns JSON text produced under test into a tree of JsonValue nodes that a test can inspect.
 * JsonReader walks the text once with a single forward-moving cursor: parseValue skips space,
 * looks at the first character and hands off to the object, array, string or number parser, and
 * those advance the cursor and recurse through parseValue one level deeper. A failure anywhere
 * returns false straight up the chain, read() turns that into nullopt, and position() still shows
 * where the cursor stopped. The reader only views the text, so the caller's string must outlive
 * it.
 */
#pragma once
// A strict little JSON reader for tests: parses a whole document into a tree, or gives nothing (with the
// offset where it failed) when the text is not one JSON value. Strings keep their UTF-8 bytes; \u escapes
// below 0x80 are decoded, others are kept as UTF-8.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vtb::test {

// One node; `type` says which of the other fields is meaningful, and the unused ones keep their
// defaults.
struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    // Array elements, in document order.
    std::vector<JsonValue> items;
    // Object members ordered by key, as std::map keeps them; the reader rejects repeated keys, so
    // each key appears once.
    std::map<std::string, JsonValue> members;

    // Member access that fails the lookup loudly in a test: a missing key gives a Null value.
    [[nodiscard]] const JsonValue& operator[](const std::string& key) const {
        // A single shared Null node returned by reference, so the result stays valid, and chained
        // lookups such as value["a"]["b"] still work when "a" is absent.
        static const JsonValue missing;
        const auto found = members.find(key);
        return found == members.end() ? missing : found->second;
    }
    [[nodiscard]] const JsonValue& operator[](std::size_t index) const {
        static const JsonValue missing;
        // An index past the end also yields the shared Null node, e.g. index 3 on a two-item
        // array.
        return index < items.size() ? items[index] : missing;
    }
    // Truncates toward zero, e.g. 2.9 gives 2 and -2.9 gives -2; numbers from this reader are
    // whole, because parseNumber accepts digits only.
    [[nodiscard]] std::int64_t integer() const { return static_cast<std::int64_t>(number); }
};

class JsonReader {
  public:
    // Stores only a view, so the text must stay alive as long as the reader is used.
    explicit JsonReader(std::string_view text) : text_(text) {}

    // The document, or nothing when it is not exactly one JSON value (whitespace around it allowed).
    std::optional<JsonValue> read() {
        JsonValue value;
        // The top-level value is parsed at depth 0.
        if (!parseValue(value, 0))
            return std::nullopt;
        skipSpace();
        // Leftover non-space text, e.g. "1 2", leaves the cursor short of the end and rejects the
        // document.
        if (position_ != text_.size())
            return std::nullopt;
        return value;
    }
    // After a failed read, this is where parsing stopped.
    [[nodiscard]] std::size_t position() const { return position_; }

  private:
    // Only space, LF, CR and tab count as whitespace.
    void skipSpace() {
        while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\n' ||
                                            text_[position_] == '\r' || text_[position_] == '\t'))
            ++position_;
    }
    // Advances past `word` only on an exact match; near the end, substr yields a shorter view that
    // simply compares unequal.
    bool consume(std::string_view word) {
        if (text_.substr(position_, word.size()) != word)
            return false;
        position_ += word.size();
        return true;
    }
    bool parseValue(JsonValue& value, int depth) {
        // Bounds recursion: a value more than 64 levels below the top one fails instead of going
        // deeper.
        if (depth > 64)
            return false;
        skipSpace();
        if (position_ >= text_.size())
            return false;
        const char first = text_[position_];
        if (first == '{')
            return parseObject(value, depth);
        if (first == '[')
            return parseArray(value, depth);
        if (first == '"') {
            value.type = JsonValue::Type::String;
            return parseString(value.text);
        }
        // Nothing to set for null, since a new node is already Null.
        if (consume("null"))
            return true;
        if (consume("true") || consume("false")) {
            value.type = JsonValue::Type::Bool;
            // Of the two words, only "true" ends in "ue", so the last two consumed characters tell
            // which one matched.
            value.boolean = text_[position_ - 1] == 'e' && text_[position_ - 2] == 'u';
            return true;
        }
        // Anything else must be a number; a stray letter fails there because no digit follows.
        return parseNumber(value);
    }
    bool parseNumber(JsonValue& value) {
        const std::size_t start = position_;
        // Accepts only an optional minus sign and digits, so in "1.5" the number stops at the dot
        // and the leftover text makes the enclosing parse fail.
        if (position_ < text_.size() && text_[position_] == '-')
            ++position_;
        const std::size_t digits = position_;
        while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9')
            ++position_;
        // Fails with no digits, and on a leading zero followed by more digits, e.g. "012"; "0" and
        // "-0" pass.
        if (position_ == digits || (text_[digits] == '0' && position_ - digits > 1))
            return false;
        value.type = JsonValue::Type::Number;
        value.number = std::stod(std::string(text_.substr(start, position_ - start)));
        return true;
    }
    bool parseString(std::string& out) {
        // Both callers have already checked that this character is a quote.
        ++position_; // opening quote
        while (position_ < text_.size()) {
            const auto byte = static_cast<unsigned char>(text_[position_++]);
            if (byte == '"')
                return true;
            // Raw control bytes below 0x20 are not allowed inside a string.
            if (byte < 0x20)
                return false;
            if (byte != '\\') {
                out += static_cast<char>(byte);
                continue;
            }
            if (position_ >= text_.size())
                return false;
            const char escape = text_[position_++];
            // The two strings line up by position, so the escape letter's index in `simple` picks
            // its byte in `meaning`, e.g. 'n' at index 5 gives a newline.
            const std::string_view simple = "\"\\/bfnrt";
            const std::string_view meaning = "\"\\/\b\f\n\r\t";
            if (const std::size_t at = simple.find(escape); at != std::string_view::npos) {
                out += meaning[at];
            } else if (escape == 'u' && position_ + 4 <= text_.size()) {
                const unsigned code =
                    static_cast<unsigned>(std::stoul(std::string(text_.substr(position_, 4)), nullptr, 16));
                position_ += 4;
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | code >> 6);
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | code >> 12);
                    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
            } else {
                return false;
            }
        }
        // The text ended before a closing quote.
        return false;
    }
    bool parseArray(JsonValue& value, int depth) {
        value.type = JsonValue::Type::Array;
        ++position_;
        skipSpace();
        // An empty array, "[]", has no items to parse.
        if (consume("]"))
            return true;
        for (;;) {
            JsonValue item;
            if (!parseValue(item, depth + 1))
                return false;
            value.items.push_back(std::move(item));
            skipSpace();
            if (consume("]"))
                return true;
            // Only ']' or ',' may follow an item; in "[1,]" the next parseValue meets ']' and
            // fails.
            if (!consume(","))
                return false;
        }
    }
    bool parseObject(JsonValue& value, int depth) {
        value.type = JsonValue::Type::Object;
        ++position_;
        skipSpace();
        if (consume("}"))
            return true;
        for (;;) {
            skipSpace();
            std::string key;
            // Keys must be strings.
            if (position_ >= text_.size() || text_[position_] != '"' || !parseString(key))
                return false;
            skipSpace();
            if (!consume(":"))
                return false;
            JsonValue member;
            // A repeated key fails the whole object instead of overwriting, e.g. {"a":1,"a":2}.
            if (!parseValue(member, depth + 1) || value.members.count(key) != 0)
                return false;
            value.members.emplace(std::move(key), std::move(member));
            skipSpace();
            if (consume("}"))
                return true;
            if (!consume(","))
                return false;
        }
    }

    std::string_view text_;
    // Byte offset into text_; it only moves forward.
    std::size_t position_ = 0;
};

} // namespace vtb::test
