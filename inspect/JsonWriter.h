#pragma once
// A small JSON writer: objects, arrays, strings, integers, booleans and null, indented by two spaces.
// Strings are escaped; bytes that are not valid UTF-8 are written as the Latin-1 characters they stand
// for, so that the output is always valid JSON whatever the text came from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {

class JsonWriter {
  public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next member of the current object.
    void key(std::string_view name);

    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(std::int64_t number);
    void value(std::uint64_t number);
    void value(int number) { value(static_cast<std::int64_t>(number)); }
    void value(unsigned number) { value(static_cast<std::uint64_t>(number)); }
    void value(bool flag);
    void null();

    // A member of the current object: its key and its value.
    template <typename Value> void member(std::string_view name, const Value& memberValue) {
        key(name);
        value(memberValue);
    }
    // The same, null when there is no value.
    template <typename Value> void member(std::string_view name, const std::optional<Value>& memberValue) {
        key(name);
        if (memberValue)
            value(*memberValue);
        else
            null();
    }

    // The document written so far, with a final line feed once the outermost value is complete.
    [[nodiscard]] const std::string& text() const { return text_; }

  private:
    void beforeValue();
    void open(char bracket);
    void close(char bracket);
    void newLine();

    std::string text_;
    // One entry per open object or array: whether it has a member yet.
    std::vector<bool> hasMembers_;
    bool afterKey_ = false;
};

// `text` as a JSON string literal, quotes included.
[[nodiscard]] std::string jsonString(std::string_view text);

} // namespace vtb
