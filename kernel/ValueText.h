#pragma once
// Texts of the values the compiler reads from a document or hands back to an editor.

#include <string>
#include <string_view>

namespace vtb {

// A double in the form an attribute holds it: up to six significant digits, no trailing zeros, no
// decimal point for whole numbers ("2.9625", "1", "0.00787402").
[[nodiscard]] std::string formatAttributeDouble(double value);

// A double read back from the blocks, with as many digits as reading the text back needs to give the
// same value ("0.9047619047619048", "1", "-6").
[[nodiscard]] std::string formatReadBackDouble(double value);

// The corrected-value result of an attribute rule: the realised value as text when it differs from
// the given one, else an empty text.
[[nodiscard]] std::string correctedValue(double realised, double given);

// Chip code of a key-tracking keyword ("KbdType"), ignoring case: "Standard" 0, "Kbd table 1" 2,
// "Fixed" 3; -1 for any other text.
[[nodiscard]] int keyboardTypeCode(std::string_view keyword);
// The keyword of a key-tracking code, the decimal of a code without one.
[[nodiscard]] std::string keyboardTypeText(int code);

// The trailing decimal number of a text ("Envelope2" -> 2, "Velocity 3" -> 3); 0 when there is none.
[[nodiscard]] int trailingNumber(std::string_view text);

} // namespace vtb
