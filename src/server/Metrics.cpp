/*
 * Collects the node's event counts and writes them out as Prometheus text. Events arrive as
 * relaxed additions, possibly in the middle of a scrape, so the text is not one consistent
 * snapshot. Metrics::Render goes through the counters in a fixed order and writes each family as a
 * Header followed by its Sample lines. Sessions open and matches running are not stored but
 * derived from two growing counters, held at zero when the reads cross. Tick times go through
 * DurationHistogram, which keeps separate buckets and adds them up only while rendering.
 */
#include "server/Metrics.h"

#include <cstdio>

namespace RedzoneServer {

namespace {

// Indexed by the numeric GameMode value, so the order must follow the enum.
constexpr const char* kModeLabels[Metrics::kModes] = {"survival", "team", "zombie"};
// Indexed by LoginRefusal. The assert below compares only the number of entries, so a reordered
// enum would compile and count under the wrong reason.
constexpr const char* kRefusalLabels[] = {"invalid_name", "name_taken", "banned", "in_match", "database"};
static_assert(std::size(kRefusalLabels) == static_cast<std::size_t>(LoginRefusal::Count));

// A mode outside the table is counted under index 0, survival, instead of writing past the arrays.
// A negative value becomes huge in the cast and lands there too.
std::size_t ModeIndex(GameStruct::GameMode mode) {
  const auto i = static_cast<std::size_t>(mode);
  return i < Metrics::kModes ? i : 0;
}

uint64_t Load(const std::atomic<uint64_t>& c) { return c.load(std::memory_order_relaxed); }

void Header(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

// Without labels the braces are left out altogether. The integer overloads end up here through
// to_string.
void Sample(std::string& out, std::string_view name, std::string_view labels, std::string_view value) {
  out.append(name);
  if (!labels.empty()) out.append("{").append(labels).append("}");
  out.append(" ").append(value).append("\n");
}

void Sample(std::string& out, std::string_view name, std::string_view labels, int64_t value) {
  Sample(out, name, labels, std::to_string(value));
}

void Sample(std::string& out, std::string_view name, std::string_view labels, uint64_t value) {
  Sample(out, name, labels, std::to_string(value));
}

// Nine significant digits print the bucket bounds as they are written, so 0.00025 gives "0.00025"
// and not a long binary tail.
std::string Number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// Label values come from our own code, but stay valid whatever they hold.
std::string LabelValue(std::string_view v) {
  // A backslash or quote gets a backslash in front; a line feed becomes the two characters \n,
  // since a raw one would end the sample line early.
  std::string out;
  for (char c : v) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

void DurationHistogram::Observe(double seconds) {
  // Written as a negated comparison so that NaN, which fails every comparison, becomes 0 along
  // with negative times.
  if (!(seconds >= 0)) seconds = 0;
  std::size_t i = 0;
  while (i < kBounds.size() && seconds > kBounds[i]) ++i;
  // Bounds are inclusive: 0.003 s passes 0.0025 and stops at 0.005, index 5. A time above 1.0 s
  // belongs to no bucket and shows only in the count, which is the +Inf line.
  if (i < kBounds.size()) buckets_[i].fetch_add(1, std::memory_order_relaxed);
  count_.fetch_add(1, std::memory_order_relaxed);
  sumNanos_.fetch_add(static_cast<uint64_t>(seconds * 1e9), std::memory_order_relaxed);
}

void DurationHistogram::Render(std::string& out, std::string_view name) const {
  // Read the count first: buckets observed after it only make the buckets
  // larger, and +Inf is the count, so the series stays monotonic.
  const uint64_t count = count_.load(std::memory_order_relaxed);
  const uint64_t sum = sumNanos_.load(std::memory_order_relaxed);
  uint64_t cumulative = 0;
  const std::string bucket = std::string(name) + "_bucket";
  for (std::size_t i = 0; i < kBounds.size(); ++i) {
    // Buckets are stored separately but must be written as running totals. If ticks arriving
    // during the scrape push the total to 11 after a count of 10 was read, min writes 10, so no
    // bucket exceeds +Inf.
    cumulative += buckets_[i].load(std::memory_order_relaxed);
    Sample(out, bucket, "le=\"" + Number(kBounds[i]) + "\"", std::min(cumulative, count));
  }
  Sample(out, bucket, "le=\"+Inf\"", count);
  Sample(out, std::string(name) + "_sum", "", Number(static_cast<double>(sum) / 1e9));
  Sample(out, std::string(name) + "_count", "", count);
}

void Metrics::MatchStarted(GameStruct::GameMode mode, int32_t bots) {
  Add(matchesStarted[ModeIndex(mode)]);
  // The check also keeps a negative number from turning into a huge unsigned addition.
  // MatchFinished must later get the same number, or the bots gauge drifts.
  if (bots > 0) {
    Add(botsStarted, static_cast<uint64_t>(bots));
    botsPlaying.fetch_add(bots, std::memory_order_relaxed);
  }
}

void Metrics::MatchFinished(GameStruct::GameMode mode, int32_t bots) {
  Add(matchesFinished[ModeIndex(mode)]);
  if (bots > 0) botsPlaying.fetch_sub(bots, std::memory_order_relaxed);
}

void Metrics::LimitHit(std::string_view limit, uint64_t times) {
  std::lock_guard lock(limitsMutex_);
  // The map's transparent comparison finds a string_view directly; a string is built only the
  // first time a limit is named.
  auto it = limits_.find(limit);
  if (it == limits_.end()) it = limits_.emplace(std::string(limit), std::make_unique<Counter>(0)).first;
  Add(*it->second, times);
}

std::string Metrics::Render() const {
  std::string out;
  out.reserve(4096);

  Header(out, "redzone_sessions", "gauge", "Game connections open now.");
  const uint64_t closed = Load(sessionsClosed), opened = Load(sessionsOpened);
  // The subtraction is unsigned, so without the comparison a close read ahead of its open would
  // wrap to an enormous gauge.
  Sample(out, "redzone_sessions", "", opened > closed ? opened - closed : uint64_t{0});
  Header(out, "redzone_sessions_opened_total", "counter", "Game connections accepted.");
  Sample(out, "redzone_sessions_opened_total", "", Load(sessionsOpened));
  Header(out, "redzone_players_online", "gauge", "Logged-in players now.");
  // The stored value is signed and may dip below zero for a moment; only the output is clamped.
  Sample(out, "redzone_players_online", "", std::max<int64_t>(0, playersOnline.load(std::memory_order_relaxed)));
  Header(out, "redzone_logins_total", "counter", "Successful logins.");
  Sample(out, "redzone_logins_total", "", Load(logins));
  Header(out, "redzone_login_refusals_total", "counter", "Logins answered with the refusal, by reason.");
  for (std::size_t i = 0; i < refusals.size(); ++i)
    Sample(out, "redzone_login_refusals_total", std::string("reason=\"") + kRefusalLabels[i] + "\"",
           Load(refusals[i]));

  Header(out, "redzone_chat_lines_total", "counter", "Lobby chat lines sent to a channel.");
  Sample(out, "redzone_chat_lines_total", "", Load(chatLines));
  Header(out, "redzone_chat_muted_total", "counter", "Chat lines refused because the sender is muted.");
  Sample(out, "redzone_chat_muted_total", "", Load(chatMuted));
  Header(out, "redzone_reports_total", "counter", "Chat reports stored.");
  Sample(out, "redzone_reports_total", "", Load(reports));

  Header(out, "redzone_matches_running", "gauge", "Matches in progress, by mode.");
  for (std::size_t m = 0; m < kModes; ++m) {
    // The two loads are separate, so a match may start and finish in between: started 4 and
    // finished 5 is written as 0.
    const auto started = Load(matchesStarted[m]);
    const auto finished = Load(matchesFinished[m]);
    Sample(out, "redzone_matches_running", std::string("mode=\"") + kModeLabels[m] + "\"",
           started > finished ? started - finished : uint64_t{0});
  }
  Header(out, "redzone_matches_started_total", "counter", "Matches started, by mode.");
  for (std::size_t m = 0; m < kModes; ++m)
    Sample(out, "redzone_matches_started_total", std::string("mode=\"") + kModeLabels[m] + "\"",
           Load(matchesStarted[m]));
  Header(out, "redzone_matches_finished_total", "counter", "Matches finished, by mode.");
  for (std::size_t m = 0; m < kModes; ++m)
    Sample(out, "redzone_matches_finished_total", std::string("mode=\"") + kModeLabels[m] + "\"",
           Load(matchesFinished[m]));
  Header(out, "redzone_bots", "gauge", "Bots playing in running matches.");
  Sample(out, "redzone_bots", "", std::max<int64_t>(0, botsPlaying.load(std::memory_order_relaxed)));
  Header(out, "redzone_bots_started_total", "counter", "Bots that joined a match.");
  Sample(out, "redzone_bots_started_total", "", Load(botsStarted));

  Header(out, "redzone_match_tick_duration_seconds", "histogram",
         "Time one tick of the match shard takes, every match included.");
  tick.Render(out, "redzone_match_tick_duration_seconds");

  Header(out, "redzone_database_errors_total", "counter", "Failed database operations.");
  Sample(out, "redzone_database_errors_total", "", Load(databaseErrors));
  Header(out, "redzone_database_up", "gauge", "1 while the database answers, 0 after a failure.");
  // The explicit uint64_t picks one Sample overload; a plain int would be ambiguous between the
  // signed and unsigned ones.
  Sample(out, "redzone_database_up", "", uint64_t{DatabaseUp() ? 1u : 0u});
  Header(out, "redzone_moderation_changes_total", "counter",
         "Moderation changes picked up from the database.");
  Sample(out, "redzone_moderation_changes_total", "", Load(moderationChanges));

  Header(out, "redzone_limit_hits_total", "counter", "Requests or connections turned away by a limit.");
  {
    // LimitHit may insert a new name from another thread, so the walk holds the same mutex. Until
    // a limit is first hit, the family has its header and no samples.
    std::lock_guard lock(limitsMutex_);
    for (const auto& [name, counter] : limits_)
      Sample(out, "redzone_limit_hits_total", "limit=\"" + LabelValue(name) + "\"", Load(*counter));
  }
  return out;
}

}  // namespace RedzoneServer
