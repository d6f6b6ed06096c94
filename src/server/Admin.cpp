/*
 * Runs one moderation command against the server's SQLite database and reports the outcome as
 * text. RunAdmin parses the command line, settles the database path and the end time of a
 * sanction, then either prints a list or resolves the given name to an account and hands a filled
 * ModerationAction to the storage. Bad syntax, a bad settings file and a bad duration are refused
 * before the database is opened, so exit code 2 means that it was not reached. Exit code 1 covers
 * what is refused from there on, storage failures included.
 */
#include "server/Admin.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <ctime>
#include <sstream>

#include "server/ServerSettings.h"
#include "server/SqliteStorage.h"
#include "server/Text.h"

namespace RedzoneServer {

namespace {

int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The forever value is a marker and not a date, so it has to be caught before the conversion.
// Other values print in UTC whatever the machine's time zone is: 0 gives "1970-01-01 00:00:00
// UTC", 23 characters, which fits the buffer.
std::string TimeText(int64_t unix) {
  if (unix == Sanction::kForever) return "indefinitely";
  const std::time_t t = static_cast<std::time_t>(unix);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return buf;
}

// Tests for the forever value itself, since TimeText alone would yield "until indefinitely".
std::string Until(int64_t until) { return until == Sanction::kForever ? "indefinitely" : "until " + TimeText(until); }

const char* ProblemText(NameProblem p) {
  switch (p) {
    case NameProblem::None: return "fine";
    case NameProblem::BadEncoding: return "not valid UTF-8";
    case NameProblem::TooShort: return "shorter than 2 characters";
    case NameProblem::TooLong: return "longer than 12 characters";
    case NameProblem::ControlCharacter: return "holds a control character";
    case NameProblem::InvisibleCharacter: return "holds an invisible character";
    case NameProblem::LoneMark: return "holds a combining mark with no letter before it";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so compiler
  // warnings can point out a newly added NameProblem.
  return "refused";
}

// A name that passes CheckName is keyed from the form CheckName returns, the same way the rename
// branch builds newNameKey. One that fails is keyed as typed, so the search still runs and the
// operator gets an account or "no account named", not a complaint about spelling.
std::string KeyOf(const std::string& raw) {
  const auto check = CheckName(raw);
  return NameKey(check.problem == NameProblem::None ? check.name : raw);
}

}  // namespace

// Reads pairs of digits and one unit letter and adds them up: "1d12h" is 1 * 86400 + 12 * 3600 =
// 129600. Units may come in any order and may repeat, so "1h1h" is 7200. Spaces, signs and capital
// letters are refused.
std::optional<int64_t> ParseDuration(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int64_t total = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    int64_t n = 0;
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      n = n * 10 + (text[i] - '0');
      // Checked after each digit, so a long run of digits cannot overflow n. The limit is
      // 3162240000, and even that times the largest unit, 604800, stays far inside int64_t.
      if (n > 100LL * 366 * 86400) return std::nullopt;
      ++i;
    }
    // The first test catches a unit without a number ("d", "-5m"), the second a number without a
    // unit ("30"), which would otherwise read past the end below.
    if (i == start || i == text.size()) return std::nullopt;
    int64_t unit = 0;
    switch (text[i]) {
      case 's': unit = 1; break;
      case 'm': unit = 60; break;
      case 'h': unit = 3600; break;
      case 'd': unit = 86400; break;
      case 'w': unit = 7 * 86400; break;
      default: return std::nullopt;
    }
    ++i;
    total += n * unit;
    // Checked after each pair, which keeps the running sum bounded too. The limit itself passes:
    // "36600d" is accepted and "36601d" is not.
    if (total > 100LL * 366 * 86400) return std::nullopt;
  }
  // Digits alone do not make a duration: "0s" and "0d0h" get this far with a total of 0.
  if (total <= 0) return std::nullopt;
  return total;
}

int RunAdmin(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"redzone-server admin: moderation on the server's database", "redzone-server admin"};
  // Exactly one subcommand must be given. The branches below rely on it, as the last one takes
  // whatever is left to be a rename.
  app.require_subcommand(1);
  std::string config, db;
  app.add_option("--config", config, "TOML settings file (its db setting names the database)");
  app.add_option("--db", db, "SQLite database file");

  // These variables are shared between subcommands, which works because only one subcommand is
  // parsed per run.
  int limit = 20;
  std::string name, newName, reason, duration;
  auto* reports = app.add_subcommand("reports", "the most-reported names with their reports");
  reports->add_option("--limit", limit, "how many names (default 20)")->check(CLI::Range(1, 1000));
  auto* log = app.add_subcommand("log", "the latest moderation actions");
  log->add_option("--limit", limit, "how many actions (default 20)")->check(CLI::Range(1, 1000));
  auto* mute = app.add_subcommand("mute", "refuse the player's chat lines");
  auto* ban = app.add_subcommand("ban", "refuse the player's logins and end the session");
  for (auto* sub : {mute, ban}) {
    sub->add_option("NAME", name, "the player's name")->required();
    sub->add_option("--for", duration, "how long: 90s, 30m, 12h, 7d, 2w or sums like 1d12h (default: no end)");
    sub->add_option("--reason", reason, "recorded with the action");
  }
  auto* unmute = app.add_subcommand("unmute", "lift a mute");
  auto* unban = app.add_subcommand("unban", "lift a ban");
  for (auto* sub : {unmute, unban}) {
    sub->add_option("NAME", name, "the player's name")->required();
    sub->add_option("--reason", reason, "recorded with the action");
  }
  auto* rename = app.add_subcommand("rename", "give the account a new name that its logins keep");
  rename->add_option("NAME", name, "the player's name")->required();
  rename->add_option("NEWNAME", newName, "the new name (the rules of a login name)")->required();
  rename->add_option("--reason", reason, "recorded with the action");
  // Lets --config and --db stand after the subcommand as well as before it. The empty filter
  // selects all subcommands, not just parsed ones, so this has to follow the last add_subcommand.
  for (auto* sub : app.get_subcommands({})) sub->fallthrough();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::ostringstream o, e2;
    // CLI11 also reports a help request as a ParseError, with exit code 0. Its text goes to out,
    // and the library's various error codes are folded into 2.
    const int code = app.exit(e, o, e2);
    out << o.str();
    err << e2.str();
    return code == 0 ? 0 : 2;
  }

  ServerSettings settings;
  // Later sources win: the default path, then the db setting of the TOML file, then --db.
  settings.db = DefaultDatabasePath();
  try {
    if (!config.empty()) ApplyTomlFile(config, settings);
  } catch (const std::exception& e) {
    err << "redzone-server admin: " << e.what() << "\n";
    return 2;
  }
  if (!db.empty()) settings.db = db;

  int64_t until = Sanction::kForever;
  if (!duration.empty()) {
    const auto seconds = ParseDuration(duration);
    if (!seconds) {
      err << "redzone-server admin: --for '" << duration << "': expected a duration such as 30m, 12h, 7d or 1d12h\n";
      return 2;
    }
    // The storage gets an absolute end time, not a length. Without --for, until keeps the forever
    // value.
    until = UnixNow() + *seconds;
  }

  try {
    SqliteStorage storage(settings.db);

    if (reports->parsed()) {
      const auto list = storage.MostReported(limit);
      if (list.empty()) out << "no reports\n";
      // Taken once, so that all names in the list are judged at the same moment.
      const int64_t now = UnixNow();
      for (const auto& a : list) {
        out << a.name;
        // A reported name need not belong to an account, and sanctions can be looked up only by
        // account id.
        if (a.accountId) {
          out << " (account " << *a.accountId << ")";
          if (auto s = storage.SanctionOf(*a.accountId)) {
            if (s->BannedAt(now)) out << " [banned " << Until(s->bannedUntil) << "]";
            if (s->MutedAt(now)) out << " [muted " << Until(s->mutedUntil) << "]";
          }
        } else {
          out << " (no account)";
        }
        out << ": " << a.count << (a.count == 1 ? " report\n" : " reports\n");
        for (const auto& r : a.reports)
          out << "  " << TimeText(r.unixTime) << "  by " << (r.reporterName.empty() ? "?" : r.reporterName) << "\n";
      }
      return 0;
    }
    if (log->parsed()) {
      const auto entries = storage.ModerationLog(limit);
      if (entries.empty()) out << "no moderation actions\n";
      for (const auto& e : entries) {
        out << TimeText(e.unixTime) << "  " << e.action << " " << e.name << " (account " << e.accountId << ")";
        // Only these two actions carry an end time worth printing.
        if (e.action == "mute" || e.action == "ban") out << " " << Until(e.until);
        if (!e.detail.empty()) out << " -> " << e.detail;
        if (!e.reason.empty()) out << ": " << e.reason;
        out << "\n";
      }
      return 0;
    }

    const auto id = storage.FindAccountIdByNameKey(KeyOf(name));
    if (!id) {
      err << "redzone-server admin: no account named '" << name << "'\n";
      return 1;
    }
    const auto account = storage.FindAccountById(*id);
    ModerationAction action;
    action.accountId = *id;
    action.reason = reason;
    action.unixTime = UnixNow();
    std::string done;
    if (mute->parsed() || ban->parsed()) {
      action.kind = mute->parsed() ? ModerationKind::Mute : ModerationKind::Ban;
      action.until = until;
      done = std::string(mute->parsed() ? "muted" : "banned") + " '" + account->name + "' (account " +
             std::to_string(*id) + ") " + Until(until);
    } else if (unmute->parsed() || unban->parsed()) {
      action.kind = unmute->parsed() ? ModerationKind::Unmute : ModerationKind::Unban;
      done = std::string(unmute->parsed() ? "unmuted" : "unbanned") + " '" + account->name + "' (account " +
             std::to_string(*id) + ")";
    } else {
      // Only rename is left here. The new name must pass CheckName, and the form it returns is
      // stored and keyed, not the text as typed.
      const auto check = CheckName(newName);
      if (check.problem != NameProblem::None) {
        err << "redzone-server admin: the name '" << newName << "' is " << ProblemText(check.problem) << "\n";
        return 1;
      }
      action.kind = ModerationKind::Rename;
      action.newName = check.name;
      action.newNameKey = NameKey(check.name);
      done = "renamed '" + account->name + "' (account " + std::to_string(*id) + ") to '" + check.name + "'";
    }
    // The sentence in done was built beforehand but is printed only once Moderate has returned
    // true.
    if (!storage.Moderate(action)) {
      err << "redzone-server admin: the name '" << action.newName << "' is taken\n";
      return 1;
    }
    out << done << (reason.empty() ? "" : ": " + reason) << "\n";
    return 0;
  } catch (const StorageError& e) {
    err << "redzone-server admin: " << settings.db.string() << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace RedzoneServer
