/*
 * Formats a broken-down time as short English text, and fills one from the current clock in local
 * time.
 */
#include "platform/TimeText.h"

#include <array>
#include <cstdio>

namespace vtb {

std::string formatTimeText(const std::tm& time) {
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A month outside 0..11 falls back to the first name instead of indexing past the table.
    const int month = (time.tm_mon >= 0 && time.tm_mon < 12) ? time.tm_mon : 0;
    // Hours 0 and 12 both show as 12, so 00:30 gives "12:30...am" and 13:05 gives "1:05...pm".
    const int hour12 = time.tm_hour % 12 == 0 ? 12 : time.tm_hour % 12;
    char text[64];
    // Minutes and seconds are padded to two digits, the hour and day are not.
    std::snprintf(text, sizeof text, "%d %s %d %d:%02d:%02d%s", time.tm_mday, months[month], time.tm_year + 1900,
                  hour12, time.tm_min, time.tm_sec, time.tm_hour < 12 ? "am" : "pm");
    return text;
}

std::string localTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return formatTimeText(local);
}

} // namespace vtb
