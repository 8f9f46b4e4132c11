#pragma once

#include <ctime>
#include <string>

namespace vtb {

// "12 Dec 2026 5:07:09pm": day, English month abbreviation, year, 12-hour clock with am/pm.
[[nodiscard]] std::string formatTimeText(const std::tm& time);
// The current local time in that form.
[[nodiscard]] std::string localTimeText();

} // namespace vtb
