// Unity note and key ranges that sample file names carry.

#include "platform/TextNumbers.h"
#include "sample/SampleProperties.h"

#include <array>
#include <cstdint>

namespace vtb {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number formed by the digits at the end of the text, negative when a "-" precedes them; 0 when the
// text does not end in a digit. Values beyond the int range are clamped (they are never a note).
std::int64_t trailingInteger(std::string_view text, std::size_t& digitsStart) {
    std::size_t start = text.size();
    while (start > 0 && isDigit(text[start - 1]))
        --start;
    digitsStart = start;
    if (start == text.size())
        return 0;
    std::int64_t value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 1'000'000'000)
            value = 1'000'000'000;
    }
    return start > 0 && text[start - 1] == '-' ? -value : value;
}

int semitoneOfNoteLetter(char letter) {
    switch (letter) {
    case 'c': case 'C': return 0;
    case 'd': case 'D': return 2;
    case 'e': case 'E': return 4;
    case 'f': case 'F': return 5;
    case 'g': case 'G': return 7;
    case 'a': case 'A': return 9;
    case 'b': case 'B': return 11;
    default: return -1;
    }
}

} // namespace

void applyFileNameTags(std::string_view fileName, SampleProperties& properties) {
    if (fileName.find('-') == std::string_view::npos)
        return;
    const std::array<std::pair<std::string_view, int*>, 5> tags{{
        {"-KC", &properties.unityNote},
        {"-KL", &properties.lowNote},
        {"-KH", &properties.highNote},
        {"-VL", &properties.lowVelocity},
        {"-VH", &properties.highVelocity},
    }};
    for (const auto& [tag, field] : tags) {
        const std::size_t at = fileName.find(tag);
        if (at != std::string_view::npos)
            *field = readInteger(fileName.substr(at + tag.size(), 3));
    }
}

int unityNoteFromName(std::string_view name) {
    constexpr int fallback = 60;
    std::size_t digitsStart = 0;
    const std::int64_t number = trailingInteger(name, digitsStart);
    std::int64_t note = number;
    if (number == 0) {
        note = fallback;
    } else if (number <= 10) {
        // An octave number: look for a note letter, possibly sharpened, before it.
        std::string_view rest = name.substr(0, digitsStart);
        int sharp = 0;
        if (!rest.empty() && rest.back() == '#') {
            sharp = 1;
            rest.remove_suffix(1);
        }
        if (!rest.empty() && semitoneOfNoteLetter(rest.back()) >= 0)
            note = number * 12 + 24 + sharp + semitoneOfNoteLetter(rest.back());
    }
    if (note <= 0 || note >= 128)
        return fallback;
    return static_cast<int>(note);
}

} // namespace vtb
