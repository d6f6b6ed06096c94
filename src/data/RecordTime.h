#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace Data {

// A wall-clock date and time as the player's clock shows it, without a zone:
// what the record keys its match results by and what the profile's start day is.
using DateTime = std::chrono::local_time<std::chrono::milliseconds>;

// The current local date and time.
DateTime LocalNow();

// A date and time from its calendar parts (no range check).
DateTime MakeDateTime(int year, unsigned month, unsigned day, int hour, int minute, int second);

// Milliseconds since 1970-01-01 00:00 local, the form the store keeps.
int64_t ToLocalMillis(DateTime when);
DateTime FromLocalMillis(int64_t millis);

// "yyyy-MM-dd-hh-mm-ss": the hour on the 12-hour clock (01 to 12) with no
// AM/PM marker, so afternoon times read as morning ones. Other readers of the
// record text rely on exactly this form.
std::string FormatRecordDate(DateTime when);

// Reads the form above; the hour is taken as written (00 to 23 accepted).
// Absent when the text is not exactly that pattern or names no real date.
std::optional<DateTime> ParseRecordDate(std::string_view text);

}  // namespace Data
