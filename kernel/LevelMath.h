#pragma once
// Level and pitch conversions shared by the translation rules.

#include "platform/TextNumbers.h"

#include <algorithm>
#include <cmath>

namespace vtb {

[[nodiscard]] inline double dbToLin(double decibels) { return std::pow(10.0, decibels / 20.0); }
// -96 dB for silence.
[[nodiscard]] inline double linToDb(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : -96.0; }

// The legacy velocity offset field: offset/16 (toward zero), 8 lower for a falling slope.
[[nodiscard]] inline int dynOffset(int offset, double slope) { return slope < 0.0 ? offset / 16 - 8 : offset / 16; }

// A pitch LFO depth in semitones (0 .. 7.9375) on the chip's square-law scale, kept within a signed
// byte.
[[nodiscard]] inline int pitchLfoAmount(double semitones) {
    const int exact = semitones >= 0 ? roundHalfUp(std::sqrt(semitones / 7.9375) * 127.0)
                                     : static_cast<int>(std::floor(0.5 - std::sqrt(-semitones / 7.9375) * 127.0));
    return std::clamp(exact, -128, 127);
}
[[nodiscard]] inline double pitchLfoSemitones(int amount) {
    const double ratio = amount / 127.0;
    return std::abs(ratio) * ratio * 7.9375;
}

} // namespace vtb
