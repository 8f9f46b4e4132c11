// The corrected value an applied attribute gives back is written the way printf's "%g" writes it.

#include "kernel/ValueText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vtb {
namespace {

// Reference text comes straight from the C library, and the length snprintf returns sizes the
// string, so nothing in the 64-byte buffer past the output is copied.
std::string printfGeneral(double value) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%g", value);
    return std::string(buffer, static_cast<std::size_t>(length));
}

TEST(ValueText, AttributeDoublesAreWrittenAsPrintfWritesThem) {
    // The fixed cases sit where %g changes form: 0.0001 stays fixed but 0.00001 becomes 1e-05, and
    // 999999.5 rounds up to 1000000 at six digits, so it prints as 1e+06; signed zero, halfway
    // ties, subnormals and infinities are covered too.
    std::vector<double> values{0.0,     -0.0,     1.0,      -1.0,     2.9625,    0.00787402, 1.0 / 127.0,
                               100000,  999999.5, 1e6,      1234567,  0.0001,    0.00001,    123456.5,
                               0.5,     2.5,      -96.0,    1e-300,   5e-324,    1e300,      -1e-5,
                               39.48,   0.1975,   255.0,    65535.0,  1.0 / 3.0, 2.0 / 3.0,  9.9999995,
                               0.99999949999, std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::max(), std::numeric_limits<double>::min()};
    // What the rules realise: levels over 127, 63, 31 and 100 steps, their decibels, and scaled steps.
    for (int step = 0; step <= 255; ++step) {
        for (const double range : {127.0, 63.0, 31.0, 100.0, 65025.0})
            values.push_back(step / range);
        // Step 0 would take log10 of zero, so -96.0 is pushed instead; step 127 gives exactly 0.0.
        values.push_back(step > 0 ? 20.0 * std::log10(step / 127.0) : -96.0);
        values.push_back(step * 0.1975);
        values.push_back(step * 39.48);
        values.push_back((step - 127) * 0.75);
        values.push_back(1280.0 / (step + 1));
    }
    // A fixed seed makes the 20000 random values the same on every run: mantissas within ±10
    // scaled by 10^-12 to 10^12.
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> exponent(-12.0, 12.0);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    for (int i = 0; i < 20000; ++i)
        values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    for (const double value : values)
        ASSERT_EQ(formatAttributeDouble(value), printfGeneral(value)) << value;
    // NaN of either sign is checked outside the loop, and both sides give whatever sign text the C
    // library prints for it.
    EXPECT_EQ(formatAttributeDouble(std::nan("")), printfGeneral(std::nan("")));
    EXPECT_EQ(formatAttributeDouble(-std::nan("")), printfGeneral(-std::nan("")));
}

TEST(ValueText, AnUnchangedValueHasNoCorrection) {
    // Equal values give empty text, while 0.503937 differs from 0.5 and comes back as its %g text,
    // with its six digits unchanged.
    EXPECT_EQ(correctedValue(0.5, 0.5), "");
    EXPECT_EQ(correctedValue(0.503937, 0.5), "0.503937");
}

} // namespace
} // namespace vtb
