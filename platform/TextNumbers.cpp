/*
 * Reads the number texts of documents by scanning characters directly rather than with a
 * locale-aware parser. readInteger and readDouble skip leading blanks and an optional sign with
 * the shared skip helpers, readHex collects hexadecimal digits wherever they appear through
 * hexDigitValue, and roundHalfUp turns a double into an int. No reader reports an error: a scan
 * simply stops at the first character it cannot use.
 */
#include "platform/TextNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vtb {
namespace {

// Only the six ASCII blank characters count, so non-ASCII spaces stop the scan.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

std::size_t skipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at;
}

} // namespace

// Stops at the first non-digit, so "  +12abc" gives 12, and "-" alone or "abc" gives 0.
int readInteger(std::string_view text) {
    std::size_t at = skipBlanks(text, 0);
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    // Unsigned arithmetic wraps instead of overflowing, so overlong digit runs keep their low 32
    // bits without undefined behaviour.
    std::uint32_t value = 0;
    for (; at < text.size() && isDigit(text[at]); ++at)
        value = value * 10u + static_cast<std::uint32_t>(text[at] - '0');
    // Negating in unsigned form and converting back turns "-5" into 5 and then -5, and wraps the
    // same way for values near the int limits.
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

// Non-digits are dropped rather than ending the scan, and each digit shifts the value four bits,
// so digits beyond the eighth push the oldest ones out.
std::uint32_t readHex(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = hexDigitValue(c);
        if (digit >= 0)
            value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

double readDouble(std::string_view text) {
    const std::size_t start = skipBlanks(text, 0);
    std::size_t at = start;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        ++at;
    const std::size_t integerEnd = skipDigits(text, at);
    // A number needs a digit on at least one side of the point: "5.", ".5" and "5" are accepted,
    // while "." or "-" alone return 0.
    bool anyDigit = integerEnd > at;
    at = integerEnd;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fractionEnd = skipDigits(text, at + 1);
        anyDigit = anyDigit || fractionEnd > at + 1;
        at = fractionEnd;
    }
    if (!anyDigit)
        return 0.0;
    bool exponentNegative = false;
    // An exponent is taken only when digits follow it; in "3e" or "3e+" the 'e' is left out of the
    // number and any sign seen is forgotten.
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '-' || text[exponent] == '+')) {
            exponentNegative = text[exponent] == '-';
            ++exponent;
        }
        const std::size_t exponentEnd = skipDigits(text, exponent);
        if (exponentEnd > exponent)
            at = exponentEnd;
        else
            exponentNegative = false;
    }
    // from_chars rejects a leading '+'; it is skipped here and adds nothing.
    std::size_t numberStart = start;
    // The earlier return for a text without digits guarantees that start is inside the text here.
    if (text[numberStart] == '+')
        ++numberStart;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + numberStart, text.data() + at, value);
    // exponentNegative decides which way the range was exceeded: "1e-999" gives 0 and "1e999"
    // gives infinity, each carrying the sign of the text.
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: zero for a tiny magnitude, infinity for a huge one.
        const bool negative = text[start] == '-';
        const double magnitude = exponentNegative ? 0.0 : std::numeric_limits<double>::infinity();
        return negative ? -magnitude : magnitude;
    }
    return value;
}

// Ties round upwards, not away from zero: 2.5 gives 3 and -2.5 gives floor(-2.0) = -2.
int roundHalfUp(double value) {
    if (std::isnan(value))
        return 0;
    const double rounded = std::floor(value + 0.5);
    // Comparing as doubles before converting keeps out-of-range values and infinities from
    // reaching an undefined cast.
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

int hexDigitValue(char c) {
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace vtb
