#include "inspect/JsonWriter.h"

#include <fmt/format.h>

namespace vtb {

namespace {

// Length of the valid UTF-8 sequence at the start of `text`, 0 when it does not start with one.
std::size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    // Leads 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms; 0xF5
    // and above would exceed 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t index = 1; index < length; ++index) {
        if ((byte(index) & 0xC0) != 0x80)
            return 0;
        codePoint = codePoint << 6 | (byte(index) & 0x3Fu);
    }
    // Indexed by length, this gives the least code point each length may encode, rejecting
    // overlong forms. For example, E2 82 AC decodes to 0x20AC, which is at least 0x800, so it has
    // length 3.
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string jsonString(std::string_view text) {
    std::string quoted = "\"";
    for (std::size_t index = 0; index < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[index]);
        if (byte == '"' || byte == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(byte);
        } else if (byte == '\n') {
            quoted += "\\n";
        } else if (byte == '\r') {
            quoted += "\\r";
        } else if (byte == '\t') {
            quoted += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            quoted += fmt::format("\\u{:04x}", byte);
        } else if (byte >= 0x80) {
            const std::size_t length = utf8SequenceLength(text.substr(index));
            if (length == 0) {
                quoted += fmt::format("\\u{:04x}", byte);
            } else {
                quoted.append(text.substr(index, length));
                index += length;
                continue;
            }
        } else {
            quoted += static_cast<char>(byte);
        }
        ++index;
    }
    quoted += '"';
    return quoted;
}

void JsonWriter::newLine() {
    text_ += '\n';
    text_.append(2 * hasMembers_.size(), ' ');
}

// After a key the value follows on the same line. Otherwise, in an open container, a comma is
// added once there is an earlier element, and the value then starts on a new line indented two
// spaces per open level. At the top level nothing is added.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasMembers_.empty()) {
        if (hasMembers_.back())
            text_ += ',';
        hasMembers_.back() = true;
        newLine();
    }
}

void JsonWriter::open(char bracket) {
    beforeValue();
    text_ += bracket;
    hasMembers_.push_back(false);
}

// Pops before indenting, so the closing bracket lines up with its opener. An empty container
// closes on the same line as "{}". Closing the outermost level adds the final line feed, so
// beginObject, member("a", 1) and endObject give "{\n  \"a\": 1\n}\n".
void JsonWriter::close(char bracket) {
    const bool hadMembers = !hasMembers_.empty() && hasMembers_.back();
    if (!hasMembers_.empty())
        hasMembers_.pop_back();
    if (hadMembers)
        newLine();
    text_ += bracket;
    if (hasMembers_.empty())
        text_ += '\n';
}

void JsonWriter::beginObject() {
    open('{');
}

void JsonWriter::endObject() {
    close('}');
}

void JsonWriter::beginArray() {
    open('[');
}

void JsonWriter::endArray() {
    close(']');
}

// Writes the key and sets afterKey_, so the next value or open call skips the comma and new line
// that beforeValue would otherwise add.
void JsonWriter::key(std::string_view name) {
    beforeValue();
    text_ += jsonString(name);
    text_ += ": ";
    afterKey_ = true;
}

void JsonWriter::value(std::string_view text) {
    beforeValue();
    text_ += jsonString(text);
}

void JsonWriter::value(std::int64_t number) {
    beforeValue();
    text_ += std::to_string(number);
}

void JsonWriter::value(std::uint64_t number) {
    beforeValue();
    text_ += std::to_string(number);
}

void JsonWriter::value(bool flag) {
    beforeValue();
    text_ += flag ? "true" : "false";
}

void JsonWriter::null() {
    beforeValue();
    text_ += "null";
}

} // namespace vtb
