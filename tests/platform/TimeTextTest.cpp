/*
 * Checks that formatTimeText writes a std::tm on a twelve-hour clock with an am/pm suffix.
 */
#include "platform/TimeText.h"

#include <gtest/gtest.h>

namespace vtb {
namespace {

// month is zero-based, as tm_mon is; only the year is shifted by 1900.
std::tm makeTime(int day, int month, int year, int hour, int minute, int second) {
    std::tm time{};
    time.tm_mday = day;
    time.tm_mon = month;
    time.tm_year = year - 1900;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

TEST(TimeTextTest, UsesTwelveHourClockWithAmPm) {
    // Hour 0 prints as 12am, and the hour has no leading zero.
    EXPECT_EQ(formatTimeText(makeTime(3, 0, 2026, 0, 5, 9)), "3 Jan 2026 12:05:09am");
    EXPECT_EQ(formatTimeText(makeTime(12, 11, 2026, 12, 0, 0)), "12 Dec 2026 12:00:00pm");
    EXPECT_EQ(formatTimeText(makeTime(28, 1, 2027, 17, 52, 16)), "28 Feb 2027 5:52:16pm");
}

} // namespace
} // namespace vtb
