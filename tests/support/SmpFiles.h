#pragma once
// Legacy ".SMP" sample files for tests, laid out byte by byte.

#include "support/WavFiles.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vtb::test {

// Bytes from a text of hexadecimal pairs; blanks are skipped.
inline std::string hex(std::string_view text) {
    std::string out;
    int high = -1;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<char>(high << 4 | digit));
            high = -1;
        }
    }
    return out;
}

// A legacy sample file holding the samples 1, -2, 0x1234 with the given loop, unity note and rate.
inline std::string smpFile(std::uint32_t loopStart, std::uint32_t loopEnd, std::uint8_t loopMode,
                           std::uint8_t unityNote, std::uint32_t rate) {
    std::string out(82, '\x11');
    out += std::string(30, ' ');
    putU32(out, 3);
    out += hex("0100 feff 3412");
    std::string trailer(215, '\x22');
    auto put32 = [&](std::size_t at, std::uint32_t value) {
        std::string bytes;
        putU32(bytes, value);
        trailer.replace(at, 4, bytes);
    };
    put32(2, loopStart);
    put32(6, loopEnd);
    trailer[10] = static_cast<char>(loopMode);
    trailer[202] = static_cast<char>(unityNote);
    put32(203, rate);
    return out + trailer;
}

} // namespace vtb::test
