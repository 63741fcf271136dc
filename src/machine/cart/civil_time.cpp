// Proleptic Gregorian calendar arithmetic over 400-year eras of 146,097 days,
// valid for dates before 1970 as well.

#include "machine/cart/rtc.h"

namespace gba {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kDaysPerEra = 146097;
constexpr std::int64_t kEpochShift = 719468;  // days from 0000-03-01 to 1970-01-01

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    // Division truncates toward zero, so an inexact quotient of mixed signs drops by one: -1 /
    // 86400 gives 0 - 1 = -1, the day before the epoch.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, so a leap day comes last and
    // shifts no other month.
    y -= m <= 2;
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;                             // [0, 399]
    const std::int64_t mp = m > 2 ? m - 3 : m + 9;                      // March = 0
    const std::int64_t doy = (153 * mp + 2) / 5 + std::int64_t{d} - 1;  // a long day runs on
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;     // [0, 146096]
    return era * kDaysPerEra + doe - kEpochShift;
}

}  // namespace

std::int64_t GbaRtc::linear_seconds(const Civil& c) {
    // Only the month is clamped; a day or hour beyond its range carries on into the total.
    const unsigned month = c.month < 1 ? 1 : (c.month > 12 ? 12 : c.month);
    return days_from_civil(c.year, month, c.day) * kSecondsPerDay + std::int64_t{c.hour} * 3600 +
           std::int64_t{c.minute} * 60 + c.second;
}

GbaRtc::Civil GbaRtc::civil_from_seconds(std::int64_t s) {
    const std::int64_t days = floor_div(s, kSecondsPerDay);
    const std::int64_t rem = s % kSecondsPerDay;
    const std::int64_t secs = rem < 0 ? rem + kSecondsPerDay : rem;  // [0, 86399]
    const std::int64_t z = days + kEpochShift;
    const std::int64_t era = floor_div(z, kDaysPerEra);
    const std::int64_t doe = z - era * kDaysPerEra;
    // Taking out the leap days leaves 365 per year. On the era's last day, 146096 - 100 + 4 - 1 =
    // 145999 gives year 399; without the final term it would be 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverts the month formula of days_from_civil: day 31 gives 157 / 153 = 1, April, while day
    // 30 gives 152 / 153 = 0, March.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;

    Civil c;
    // Years beyond 32 bits only come from damaged inputs; they wrap.
    c.year = static_cast<std::int32_t>(yoe + era * 400 + (month <= 2));
    c.month = static_cast<std::uint8_t>(month);
    c.day = static_cast<std::uint8_t>(doy - (153 * mp + 2) / 5 + 1);
    // Adding 7 keeps days before 1970 within 0-6, with Sunday as 0.
    c.weekday = static_cast<std::uint8_t>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
    c.hour = static_cast<std::uint8_t>(secs / 3600);
    c.minute = static_cast<std::uint8_t>(secs / 60 % 60);
    c.second = static_cast<std::uint8_t>(secs % 60);
    return c;
}

}  // namespace gba
