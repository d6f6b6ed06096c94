/*
 * Turns a finished match into a text file and holds the folder of such files to a count.
 * WriteMatchRecord takes name and text from the same record, writes a temp file in the target
 * folder, renames it to a free name and then prunes. Pruning knows its files by the date pattern
 * that MatchRecordFileName produces, so the name format and IsRecordName must change together.
 */
#include "data/MatchRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "data/PrivateFiles.h"
#include "engine/RichText.h"

namespace Data {

namespace fs = std::filesystem;

namespace {

// The modulo keeps the result at two digits: 7 gives "07" and 123 gives "23".
std::string Two(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02u", v % 100);
  return buf;
}

struct Stamp {
  int year;
  unsigned month, day, hour, minute;
};

// No time zone is applied: the day is split off by flooring and the remainder is the time of day,
// so the stamp is local only because `when` already is.
Stamp StampOf(DateTime when) {
  const auto day = std::chrono::floor<std::chrono::days>(when);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::seconds>(when - day)};
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
          static_cast<unsigned>(hms.hours().count()), static_cast<unsigned>(hms.minutes().count())};
}

// Fractions are dropped, and negative or NaN input counts as 0. Hours appear only when there are
// some: 75.9 gives "01:15", 3725 gives "1:02:05".
std::string Clock(float seconds) {
  const long total = seconds > 0 ? static_cast<long>(seconds) : 0;
  const long h = total / 3600, m = total / 60 % 60, s = total % 60;
  std::string out = h > 0 ? std::to_string(h) + ":" + Two(static_cast<unsigned>(m)) : Two(static_cast<unsigned>(m));
  return out + ":" + Two(static_cast<unsigned>(s));
}

// Tags off, and no control characters but line ends and tabs: the file is
// read in terminals too.
std::string Plain(const std::string& text) {
  std::string out = engine::StripRichText(text);
  // Bytes from 0x80 up are kept, so multi-byte UTF-8 characters stay whole.
  std::erase_if(out, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\n' && c != '\t') || u == 0x7f;
  });
  return out;
}

// Underscores are replaced too, which leaves "_" as the separator between the parts of a name.
// "New York" gives "New-York", and empty text gives "-" so that no part goes missing.
std::string SafeName(const std::string& s) {
  std::string out;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    out += (std::isalnum(u) || c == '-') ? c : '-';
  }
  return out.empty() ? std::string("-") : out;
}

// "2026-12-25_1432_": the part every record name starts with.
bool IsRecordName(const std::string& name) {
  static const char pattern[] = "dddd-dd-dd_dddd_";
  // sizeof counts the terminating zero, so the shortest name accepted is 17 - 1 + 4 = 20
  // characters.
  if (name.size() < sizeof pattern - 1 + 4 || !name.ends_with(".txt")) return false;
  for (std::size_t i = 0; i + 1 < sizeof pattern; ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
    if (pattern[i] == 'd' ? !digit : name[i] != pattern[i]) return false;
  }
  return true;
}

// write may take only part of the bytes, so the loop goes on from what is done. On failure errno
// is left for the caller to read.
bool WriteAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
}

}  // namespace

std::string MatchRecordText(const MatchRecord& r) {
  const Stamp t = StampOf(r.when);
  std::string out;
  // Every line passes through Plain here, so names, notices and log rows need no cleaning before.
  auto line = [&out](const std::string& s) { out += Plain(s) + "\n"; };
  line("redzone match record");
  line("Date: " + std::to_string(t.year) + "-" + Two(t.month) + "-" + Two(t.day) + " " + Two(t.hour) + ":" +
       Two(t.minute));
  if (!r.player.empty()) line("Player: " + r.player);
  line("Mode: " + r.mode);
  line("City: " + r.city);
  line("Result: " + r.result);
  if (!r.cause.empty()) line("Cause of death: " + r.cause);
  line("Survival time: " + Clock(r.survivalSeconds));
  line("Kills: " + std::to_string(r.kills));
  auto section = [&](const char* title, const std::vector<std::string>& rows) {
    line("");
    line(title);
    if (rows.empty()) line("  -");
    for (const std::string& row : rows) line("  " + row);
  };
  section("Equipment", r.equipment);
  section("Inventory", r.inventory);
  std::vector<std::string> notices;
  for (const MatchNotice& n : r.notices) notices.push_back("[" + Clock(n.time) + "] " + n.text);
  section("Notices", notices);
  line("");
  line("Log");
  for (const std::string& row : r.log) line(row);
  return out;
}

std::string MatchRecordFileName(const MatchRecord& r) {
  const Stamp t = StampOf(r.when);
  char date[32];
  // Zero padding gives the fixed width that IsRecordName tests and that lets names sort by time.
  std::snprintf(date, sizeof date, "%04d-%s-%s_%s%s", t.year, Two(t.month).c_str(), Two(t.day).c_str(),
                Two(t.hour).c_str(), Two(t.minute).c_str());
  return std::string(date) + "_" + SafeName(r.mode) + "_" + SafeName(r.city) + ".txt";
}

fs::path WriteMatchRecord(const fs::path& dir, const MatchRecord& record, int keep, std::string* error) {
  std::error_code ec = CreatePrivateDirectories(dir);
  if (ec) {
    Fail(error, "cannot create " + dir.string() + ": " + ec.message());
    return {};
  }
  const std::string name = MatchRecordFileName(record);
  fs::path target = dir / name;
  const std::string stem = name.substr(0, name.size() - 4);
  // A match ending in the same minute with the same mode and city gets "_2", then "_3", up to
  // "_999".
  for (int n = 2; fs::exists(target, ec) && n < 1000; ++n) target = dir / (stem + "_" + std::to_string(n) + ".txt");

  // The temp file lies in the target folder so that the rename stays within one file system. Its
  // leading dot fails IsRecordName, so a leftover is not counted as a record. mkstemp fills in the
  // X's in place, hence the mutable string.
  std::string temp = (dir / ("." + name + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    Fail(error, "cannot create a file in " + dir.string() + ": " + std::strerror(errno));
    return {};
  }
  int err = 0;
  // The steps stop at the first failure, so errno belongs to that step. fsync comes before the
  // rename, so the final name is not given to data still waiting to be written.
  if (::fchmod(fd, 0600) != 0 || !WriteAll(fd, MatchRecordText(record)) || ::fsync(fd) != 0) err = errno;
  // close can report a late write error; an earlier error is kept over it.
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    Fail(error, "cannot write " + target.string() + ": " + std::strerror(err));
    return {};
  }
  // The new file is already in the folder and counts toward `keep`.
  PruneMatchRecords(dir, keep);
  return target;
}

void PruneMatchRecords(const fs::path& dir, int keep) {
  struct File {
    fs::path path;
    std::string prefix;
    fs::file_time_type time;
  };
  std::vector<File> files;
  std::error_code ec;
  // A folder that cannot be opened gives the end iterator at once, and nothing is pruned.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsRecordName(name) || !it->is_regular_file(ec)) continue;
    // The first 15 characters are the date and minute, as in "2026-12-25_1432".
    files.push_back({it->path(), name.substr(0, 15), it->last_write_time(ec)});
  }
  if (static_cast<int>(files.size()) <= std::max(keep, 0)) return;
  // The name's minute first; within a minute the file written later.
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) {
    // The prefix has a fixed width, so text order is time order.
    if (a.prefix != b.prefix) return a.prefix > b.prefix;
    if (a.time != b.time) return a.time > b.time;
    return a.path.filename().string() > b.path.filename().string();
  });
  // The list is newest first: with 12 files and a `keep` of 10, entries 10 and 11 go. A failed
  // removal does not stop the others.
  for (std::size_t i = static_cast<std::size_t>(std::max(keep, 0)); i < files.size(); ++i) fs::remove(files[i].path, ec);
}

}  // namespace Data
