#pragma once
// Level and pitch conversions shared by the translation rules.

#include "platform/TextNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vtb {

// Non-finite readings (an overflowing exponent) count as 0, like any other unreadable number.
[[nodiscard]] inline double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// The whole part (toward zero) as an int, saturating at the int range; NaN gives 0.
[[nodiscard]] inline int truncateToInt(double value) {
    if (std::isnan(value))
        return 0;
    const double whole = std::trunc(value);
    if (whole >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (whole <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(whole);
}

// A whole-valued double as a 64-bit integer kept within +-2^40, far beyond any word address, so that
// address sums cannot overflow; NaN gives 0.
[[nodiscard]] inline std::int64_t wholeToAddress(double whole) {
    constexpr double limit = 1099511627776.0; // 2^40
    if (std::isnan(whole))
        return 0;
    return static_cast<std::int64_t>(std::clamp(whole, -limit, limit));
}

// The low 32 bits of a sum or product computed wide, as the chip fields keep the low bits of values.
[[nodiscard]] inline int wrapToInt(std::int64_t value) {
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu));
}

[[nodiscard]] inline double dbToLin(double decibels) {
    return std::pow(10.0, decibels / 20.0);
}
// -96 dB for silence.
[[nodiscard]] inline double linToDb(double linear) {
    return linear > 0.0 ? 20.0 * std::log10(linear) : -96.0;
}

// The legacy velocity offset field: offset/16 (toward zero), 8 lower for a falling slope.
[[nodiscard]] inline int dynOffset(int offset, double slope) {
    return slope < 0.0 ? offset / 16 - 8 : offset / 16;
}

// A pitch LFO depth in semitones (0 .. 7.9375) on the chip's square-law scale, kept within a signed
// byte.
[[nodiscard]] inline int pitchLfoAmount(double semitones) {
    const int exact = semitones >= 0
                          ? roundHalfUp(std::sqrt(semitones / 7.9375) * 127.0)
                          : truncateToInt(std::floor(0.5 - std::sqrt(-semitones / 7.9375) * 127.0));
    return std::clamp(exact, -128, 127);
}
// The fine-tune field of a pitch block: cents (0 .. 99 after the carry) in steps of 1/1.27 cent, and back.
[[nodiscard]] inline int detuneOfCents(double cents) {
    return roundHalfUp(cents * 1.27);
}
[[nodiscard]] inline int centsOfDetune(int detune) {
    return roundHalfUp(detune / 1.27);
}

// An interval as whole semitones (rounded down) and the cents above them (rounded).
struct SemitonesAndCents {
    int semitones;
    int cents;
};
[[nodiscard]] inline SemitonesAndCents splitInterval(double semitones) {
    const double whole = std::floor(semitones);
    return {truncateToInt(whole), roundHalfUp((semitones - whole) * 100.0)};
}

[[nodiscard]] inline double pitchLfoSemitones(int amount) {
    const double ratio = amount / 127.0;
    return std::abs(ratio) * ratio * 7.9375;
}

} // namespace vtb
