/*
 * Converts wall-clock times to and from calendar parts, millisecond counts and the record's date
 * text. The clock reading and the parsed text both end in MakeDateTime, which does no checking, so
 * ParseRecordDate validates first. The text drops milliseconds and the half of the day, so
 * formatting a value and parsing it back can give a different time.
 */
#include "data/RecordTime.h"

#include <ctime>

#include <fmt/format.h>

namespace Data {

using namespace std::chrono;

DateTime LocalNow() {
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // std::tm stops at whole seconds, so the fraction comes from the same clock reading and is added
  // back below.
  auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  if (millis < 0) millis += 1000;
  return MakeDateTime(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday), local.tm_hour, local.tm_min,
                      local.tm_sec) +
         milliseconds{millis};
}

DateTime MakeDateTime(int year, unsigned month, unsigned day, int hour, int minute, int second) {
  // A day past the month's end runs on into the next month: 2023-02-30 becomes March 2.
  const local_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
  return DateTime{date} + hours{hour} + minutes{minute} + seconds{second};
}

int64_t ToLocalMillis(DateTime when) { return when.time_since_epoch().count(); }

DateTime FromLocalMillis(int64_t millis) { return DateTime{milliseconds{millis}}; }

std::string FormatRecordDate(DateTime when) {
  // floor rounds down even before 1970, so the time of day left over is never negative.
  const auto day = floor<days>(when);
  const year_month_day date{day};
  const hh_mm_ss time{floor<seconds>(when - day)};
  // Hours 0 and 12 both give 12, and 15 gives 3.
  int hour12 = static_cast<int>(time.hours().count()) % 12;
  if (hour12 == 0) hour12 = 12;
  return fmt::format("{:04}-{:02}-{:02}-{:02}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), hour12,
                     time.minutes().count(), time.seconds().count());
}

namespace {

// Exactly `width` decimal digits at `pos`.
std::optional<int> Digits(std::string_view text, std::size_t pos, std::size_t width) {
  // Does no bounds check; the caller must ensure that the text reaches pos + width.
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<DateTime> ParseRecordDate(std::string_view text) {
  // yyyy-MM-dd-hh-mm-ss: 19 characters, dashes at fixed places.
  if (text.size() != 19) return std::nullopt;
  for (std::size_t dash : {4u, 7u, 10u, 13u, 16u})
    if (text[dash] != '-') return std::nullopt;
  const auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2),
             h = Digits(text, 11, 2), mi = Digits(text, 14, 2), s = Digits(text, 17, 2);
  if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
  const year_month_day date{std::chrono::year{*y} / std::chrono::month{static_cast<unsigned>(*mo)} /
                            std::chrono::day{static_cast<unsigned>(*d)}};
  // Refuses dates such as February 30 before MakeDateTime could shift them to another day.
  if (!date.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  return MakeDateTime(*y, static_cast<unsigned>(*mo), static_cast<unsigned>(*d), *h, *mi, *s);
}

}  // namespace Data
