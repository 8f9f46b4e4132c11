#pragma once
// Texts of the values the compiler hands back to an editor.

#include <string>

namespace vtb {

// A double in the form an attribute holds it: up to six significant digits, no trailing zeros, no
// decimal point for whole numbers ("2.9625", "1", "0.00787402").
[[nodiscard]] std::string formatAttributeDouble(double value);

// The corrected-value result of an attribute rule: the realised value as text when it differs from
// the given one, else an empty text.
[[nodiscard]] std::string correctedValue(double realised, double given);

} // namespace vtb
