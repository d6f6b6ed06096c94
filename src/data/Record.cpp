/*
 * Converts the play record to and from two forms: lines of words, and JSON for the store. Both
 * readers fill a separate record and move it over the target only at the end, so refused input
 * changes nothing. The text form carries the player's identity and the per-mode figures but not
 * the older single totals; the JSON form carries those totals but no identity. NullCreate
 * completes a record after loading, moving older totals into the per-mode maps. Floats share one
 * pair of helpers, so NaN and infinities are spelled alike in both forms.
 */
#include "data/Record.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace Data {

using GameStruct::EnumFromName;
using GameStruct::EnumName;
using GameStruct::EnumValues;
using GameStruct::GameMode;
using GameStruct::PlayerClassType;
using nlohmann::json;

namespace {

// Gives each class an entry of 0, so the text form lists classes that were not played too.
Record::ClassCountMap ZeroClasses() {
  Record::ClassCountMap classes;
  for (auto type : EnumValues<PlayerClassType>()) classes[type] = 0;
  return classes;
}

// try_emplace adds only what is missing; counts already there are untouched.
void FillClasses(Record::ClassCountMap& classes) {
  for (auto type : EnumValues<PlayerClassType>()) classes.try_emplace(type, 0);
}

}  // namespace

void Record::NullCreate() {
  // This must come before the copy into ModeClassCount below, which would otherwise take over an
  // empty map.
  if (ClassCount.empty()) ClassCount = ZeroClasses();
  // An empty ModeKill is the sign of a new record or the older layout. Once filled it is no longer
  // empty, so a second call does not copy the old totals over newer survival figures.
  if (ModeKill.empty()) {
    // The other maps are reset as well: without ModeKill, whatever they hold is dropped.
    ModeKill.clear();
    ModeMaxKill.clear();
    ModeWin.clear();
    ModePlay.clear();
    ModeSurvivalTimes.clear();
    ModeLiveProb.clear();
    ModeClassCount.clear();
    for (auto mode : EnumValues<GameMode>()) {
      ModeKill[mode] = 0;
      ModeMaxKill[mode] = 0;
      ModeWin[mode] = 0;
      ModePlay[mode] = 0;
      ModeSurvivalTimes[mode] = {};
      ModeLiveProb[mode] = {};
      ModeClassCount[mode] = ZeroClasses();
    }
    // The older layout kept one set of totals; they were survival matches.
    ModeKill[GameMode::SURVIVAL] = Kill;
    // The totals are copied, not moved, so the old fields keep their values and ToJson writes them
    // again.
    ModeMaxKill[GameMode::SURVIVAL] = MaxKill;
    ModeWin[GameMode::SURVIVAL] = Win;
    ModePlay[GameMode::SURVIVAL] = Play;
    ModeSurvivalTimes[GameMode::SURVIVAL] = SurvivalTimes;
    ModeLiveProb[GameMode::SURVIVAL] = LiveProb;
    ModeClassCount[GameMode::SURVIVAL] = ClassCount;
  }
  // A stored record missing a mode or class (written by hand, or damaged)
  // still gets every entry the rest of the game looks up.
  for (auto mode : EnumValues<GameMode>()) {
    ModeKill.try_emplace(mode, 0);
    ModeMaxKill.try_emplace(mode, 0);
    ModeWin.try_emplace(mode, 0);
    ModePlay.try_emplace(mode, 0);
    ModeSurvivalTimes.try_emplace(mode);
    ModeLiveProb.try_emplace(mode);
    // The index creates an empty map for a missing mode, which is then filled with zeros.
    FillClasses(ModeClassCount[mode]);
  }
}

// ---------------------------------------------------------------- numbers

std::string FormatRecordFloat(float value) {
  // The words are fixed here because %G would spell these values differently. ParseRecordFloat
  // reads them back, since from_chars takes "nan" and "infinity" in either case.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[32];
  // Seven significant digits with trailing zeros dropped: 75 gives "75" and 12345678 gives
  // "1.234568E+07". A float can need nine digits to come back exactly, so the last bits may change
  // on a round trip.
  std::snprintf(buffer, sizeof buffer, "%.7G", static_cast<double>(value));
  return buffer;
}

std::optional<float> ParseRecordFloat(std::string_view text) {
  // from_chars takes a leading minus but no plus, so one plus is removed by hand. "+5" is then
  // read as 5, while "+-5" and "++5" are refused.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty() || text.front() == '+') return std::nullopt;
  float value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text: "1.5x" stops early and is refused, and "1e99" is refused
  // as out of range for a float.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Follows the same sign rules as ParseRecordFloat. "12.5" is refused because reading stops at the
// point, and "2147483648" because it does not fit in 32 bits.
std::optional<int32_t> ParseRecordInt(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty() || text.front() == '+') return std::nullopt;
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// ---------------------------------------------------------------- text form

std::string Record::GetData(const RecordIdentity& identity) const {
  // Each line is a key followed by words parted by single spaces, the layout SetData splits. A new
  // kind of line needs a branch there, or it is skipped on reading.
  std::string out;
  auto line = [&out](std::string text) {
    out += text;
    out += '\n';
  };
  line(fmt::format("REVIEW {}", Review ? 1 : 0));
  line(fmt::format("SHARE {}", Share ? 1 : 0));
  line(fmt::format("TUTORIAL {}", Tutorial ? 1 : 0));
  line("GUID " + identity.guid);
  line("STARTDAY " + FormatRecordDate(identity.startDay));
  line("NAME " + identity.name);
  line(fmt::format("EXP {}", Exp));
  // Looks up without inserting, as the record is const here; a missing mode is written as 0.
  auto count = [](const std::map<GameMode, int32_t>& map, GameMode mode) {
    const auto it = map.find(mode);
    return it == map.end() ? 0 : it->second;
  };
  for (auto mode : EnumValues<GameMode>()) {
    const auto name = EnumName(mode);
    line(fmt::format("KILL {} {}", name, count(ModeKill, mode)));
    line(fmt::format("KILLMAX {} {}", name, count(ModeMaxKill, mode)));
    line(fmt::format("WIN {} {}", name, count(ModeWin, mode)));
    line(fmt::format("PLAY {} {}", name, count(ModePlay, mode)));
    // Lists give one line an entry and none when empty. SetData relies on this: it starts from
    // empty lists and appends.
    if (auto it = ModeSurvivalTimes.find(mode); it != ModeSurvivalTimes.end())
      for (float time : it->second) line(fmt::format("SURVIVALTIME {} {}", name, FormatRecordFloat(time)));
    // SetData takes the date from the third word and the value from the fourth, so the date format
    // must stay free of spaces.
    if (auto it = ModeLiveProb.find(mode); it != ModeLiveProb.end())
      for (const auto& [when, value] : it->second)
        line(fmt::format("LIVEPROB {} {} {}", name, FormatRecordDate(when), FormatRecordFloat(value)));
    if (auto it = ModeClassCount.find(mode); it != ModeClassCount.end())
      for (const auto& [type, n] : it->second) line(fmt::format("CLASSCOUNT {} {} {}", name, EnumName(type), n));
  }
  return out;
}

namespace {

// The parts are views into `text`, which must outlive them. The loop runs one step past the end to
// push the last part, so even empty text gives one part. Neighbouring separators give empty parts:
// "a  b" splits at spaces into "a", "" and "b".
std::vector<std::string_view> Split(std::string_view text, auto isSeparator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || isSeparator(text[i])) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

GameStruct::ParseResult Record::SetData(std::string_view text, RecordIdentity& identity) {
  // Starting from a copy means that flags, Exp and identity values the text does not mention keep
  // their present values.
  Record next = *this;
  RecordIdentity nextIdentity = identity;
  // The per-mode figures are replaced, not merged. Without this reset, SURVIVALTIME lines would be
  // added to the times already held.
  for (auto mode : EnumValues<GameMode>()) {
    next.ModeKill[mode] = 0;
    next.ModeMaxKill[mode] = 0;
    next.ModeWin[mode] = 0;
    next.ModePlay[mode] = 0;
    next.ModeSurvivalTimes[mode] = {};
    next.ModeLiveProb[mode] = {};
    next.ModeClassCount[mode] = ZeroClasses();
  }

  std::size_t lineNumber = 0;
  std::string_view current;
  auto reject = [&](std::string_view why) {
    return GameStruct::ParseResult::Fail(GameStruct::ParseStatus::Malformed,
                                         fmt::format("line {} \"{}\": {}", lineNumber, current, why));
  };

  const auto lines = Split(text, [](char c) { return c == '\r' || c == '\n'; });
  for (std::string_view lineText : lines) {
    ++lineNumber;
    if (lineText.empty()) continue;
    current = lineText;
    const auto words = Split(lineText, [](char c) { return c == ' '; });
    // Split returns at least one part, so the first word can be read without a check.
    const std::string_view key = words[0];
    // A minimum, not an exact count: further words on a line are ignored.
    auto need = [&](std::size_t n) { return words.size() >= n; };
    // Reads the second word unchecked, so call it only after need(2) or more has passed.
    auto mode = [&]() { return EnumFromName<GameMode>(words[1]); };

    // A key that matches no branch is passed over without an error.
    if (key == "REVIEW" || key == "SHARE" || key == "TUTORIAL") {
      if (!need(2)) return reject("missing value");
      bool& flag = key == "REVIEW" ? next.Review : key == "SHARE" ? next.Share : next.Tutorial;
      // Only "1" sets the flag; another word, such as "true", clears it.
      flag = words[1] == "1";
    } else if (key == "EXP") {
      if (!need(2)) return reject("missing value");
      const auto value = ParseRecordInt(words[1]);
      if (!value) return reject("not an integer");
      next.Exp = *value;
    } else if (key == "KILL" || key == "KILLMAX" || key == "WIN" || key == "PLAY") {
      if (!need(3)) return reject("missing value");
      const auto m = mode();
      if (!m) return reject("unknown mode");
      const auto value = ParseRecordInt(words[2]);
      if (!value) return reject("not an integer");
      auto& map = key == "KILL" ? next.ModeKill : key == "KILLMAX" ? next.ModeMaxKill
                  : key == "WIN" ? next.ModeWin : next.ModePlay;
      // A repeated line overwrites the earlier one, so the last value counts.
      map[*m] = *value;
    } else if (key == "SURVIVALTIME") {
      if (!need(3)) return reject("missing value");
      const auto m = mode();
      if (!m) return reject("unknown mode");
      const auto value = ParseRecordFloat(words[2]);
      if (!value) return reject("not a number");
      // Times are appended, so the order of the lines is kept and equal times stay as separate
      // entries.
      next.ModeSurvivalTimes[*m].push_back(*value);
    } else if (key == "LIVEPROB") {
      if (!need(4)) return reject("missing value");
      const auto m = mode();
      if (!m) return reject("unknown mode");
      const auto when = ParseRecordDate(words[2]);
      if (!when) return reject("not a date");
      const auto value = ParseRecordFloat(words[3]);
      if (!value) return reject("not a number");
      // The date is the map key, so a second line with the same mode and date replaces the first.
      next.ModeLiveProb[*m][*when] = *value;
    } else if (key == "CLASSCOUNT") {
      if (!need(4)) return reject("missing value");
      const auto m = mode();
      if (!m) return reject("unknown mode");
      const auto type = EnumFromName<PlayerClassType>(words[2]);
      if (!type) return reject("unknown class");
      const auto value = ParseRecordInt(words[3]);
      if (!value) return reject("not an integer");
      // Classes the text does not name keep the 0 set by the reset above.
      next.ModeClassCount[*m][*type] = *value;
    } else if (key == "GUID") {
      if (!need(2)) return reject("missing value");
      nextIdentity.guid = std::string(words[1]);
    } else if (key == "STARTDAY") {
      if (!need(2)) return reject("missing value");
      const auto when = ParseRecordDate(words[1]);
      if (!when) return reject("not a date");
      nextIdentity.startDay = *when;
    } else if (key == "NAME") {
      if (!need(2)) return reject("missing value");
      nextIdentity.name = std::string(words[1]);
    }
  }
  *this = std::move(next);
  // Record and identity are both replaced only here, after every line has been accepted.
  identity = std::move(nextIdentity);
  return GameStruct::ParseResult::Ok();
}

// ---------------------------------------------------------------- stored form

namespace {

// JSON has no NaN or infinities; keep them as the words the text form uses.
json FloatToJson(float value) {
  // nlohmann::json would write a non-finite number as null, and the value would be lost.
  if (!std::isfinite(value)) return FormatRecordFloat(value);
  return value;
}

float FloatFromJson(const json& j) {
  if (j.is_number()) return j.get<float>();
  if (j.is_string()) {
    // Only the non-finite words are accepted as strings: "NaN" is read, but "1.5" in quotes is
    // refused, since finite values are stored as numbers.
    if (auto value = ParseRecordFloat(j.get<std::string>()); value && !std::isfinite(*value)) return *value;
  }
  throw std::invalid_argument("not a number: " + j.dump());
}

// Checks the range in 64 bits before narrowing, so 3000000000 throws instead of wrapping. A number
// with a fraction part, even 5.0, is not an integer to the library and throws too.
int32_t IntFromJson(const json& j) {
  constexpr auto kMin = std::numeric_limits<int32_t>::min();
  constexpr auto kMax = std::numeric_limits<int32_t>::max();
  if (j.is_number_unsigned() && j.get<uint64_t>() <= static_cast<uint64_t>(kMax))
    return static_cast<int32_t>(j.get<uint64_t>());
  // is_number_integer is true for unsigned values as well, so they are excluded here. Otherwise
  // 18446744073709551615, read as signed, would become -1 and pass.
  if (j.is_number_integer() && !j.is_number_unsigned() && j.get<int64_t>() >= kMin && j.get<int64_t>() <= kMax)
    return static_cast<int32_t>(j.get<int64_t>());
  throw std::invalid_argument("not a 32-bit integer: " + j.dump());
}

json TimesToJson(const std::vector<float>& times) {
  json out = json::array();
  for (float t : times) out.push_back(FloatToJson(t));
  return out;
}

std::vector<float> TimesFromJson(const json& j) {
  std::vector<float> out;
  // get_ref throws when the value is not an array, and FromJson turns that into a failed result.
  for (const auto& t : j.get_ref<const json::array_t&>()) out.push_back(FloatFromJson(t));
  return out;
}

json LiveProbToJson(const Record::LiveProbMap& map) {
  json out = json::array();
  // Each entry is an array of local milliseconds and value, the exact shape LiveProbFromJson asks
  // for.
  for (const auto& [when, value] : map) out.push_back(json::array({ToLocalMillis(when), FloatToJson(value)}));
  return out;
}

Record::LiveProbMap LiveProbFromJson(const json& j) {
  Record::LiveProbMap out;
  for (const auto& pair : j.get_ref<const json::array_t&>()) {
    // The shape is tested from left to right, so the elements are touched only once the pair is
    // known to have two.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer())
      throw std::invalid_argument("not a date and value pair: " + pair.dump());
    // If a date occurs twice, the later pair wins.
    out[FromLocalMillis(pair[0].get<int64_t>())] = FloatFromJson(pair[1]);
  }
  return out;
}

template <class E, class V, class ToJson>
json EnumMapToJson(const std::map<E, V>& map, ToJson toJson) {
  // Created as an object so that an empty map is written as {} and not as null, which FromJson
  // would treat as absent.
  json out = json::object();
  for (const auto& [key, value] : map) {
    const auto name = EnumName(key);
    // A value without a name cannot serve as a key and is left out.
    if (!name.empty()) out[std::string(name)] = toJson(value);
  }
  return out;
}

// Keys naming no member (a later version's mode, say) are dropped.
template <class E, class V, class FromJson>
std::map<E, V> EnumMapFromJson(const json& j, FromJson fromJson) {
  // Values are converted only under known names, so an odd value beneath an unknown name does no
  // harm, while a bad one beneath a known name throws.
  std::map<E, V> out;
  for (const auto& [name, value] : j.get_ref<const json::object_t&>())
    if (auto key = EnumFromName<E>(name)) out[*key] = fromJson(value);
  return out;
}

json ClassesToJson(const Record::ClassCountMap& map) {
  return EnumMapToJson(map, [](int32_t n) { return json(n); });
}

Record::ClassCountMap ClassesFromJson(const json& j) {
  // The result holds just the classes found in the JSON; NullCreate adds the rest for the per-mode
  // maps.
  return EnumMapFromJson<PlayerClassType, int32_t>(j, IntFromJson);
}

json ModeCountsToJson(const std::map<GameMode, int32_t>& map) {
  return EnumMapToJson(map, [](int32_t n) { return json(n); });
}

std::map<GameMode, int32_t> ModeCountsFromJson(const json& j) {
  return EnumMapFromJson<GameMode, int32_t>(j, IntFromJson);
}

}  // namespace

// Writes one compact JSON object whose member names must match those FromJson looks up.
std::string Record::ToJson() const {
  json j = json::object();
  j["Kill"] = Kill;
  j["MaxKill"] = MaxKill;
  j["Win"] = Win;
  j["Play"] = Play;
  j["SurvivalTimes"] = TimesToJson(SurvivalTimes);
  j["LiveProb"] = LiveProbToJson(LiveProb);
  // An empty map is left out, reads back as empty, and is then filled by NullCreate.
  if (!ClassCount.empty()) j["ClassCount"] = ClassesToJson(ClassCount);
  // The per-mode members are written together or not at all, decided by the same map NullCreate
  // tests. A record still in the older layout therefore stays recognisable after a round trip.
  if (!ModeKill.empty()) {
    j["ModeKill"] = ModeCountsToJson(ModeKill);
    j["ModeMaxKill"] = ModeCountsToJson(ModeMaxKill);
    j["ModeWin"] = ModeCountsToJson(ModeWin);
    j["ModePlay"] = ModeCountsToJson(ModePlay);
    j["ModeSurvivalTimes"] = EnumMapToJson(ModeSurvivalTimes, TimesToJson);
    j["ModeLiveProb"] = EnumMapToJson(ModeLiveProb, LiveProbToJson);
    j["ModeClassCount"] = EnumMapToJson(ModeClassCount, ClassesToJson);
  }
  j["Review"] = Review;
  j["Share"] = Share;
  j["Tutorial"] = Tutorial;
  j["Exp"] = Exp;
  return j.dump();
}

// The result may lack modes or classes, so call NullCreate on it before indexing, as Profile::Load
// does.
GameStruct::ParseResult Record::FromJson(std::string_view text, Record& out) {
  try {
    const json j = json::parse(text);
    if (!j.is_object()) throw std::invalid_argument("not an object");
    Record r;
    // A null member is treated like a missing one and leaves the default of a new Record.
    auto member = [&j](const char* name) -> const json* {
      const auto it = j.find(name);
      return it == j.end() || it->is_null() ? nullptr : &*it;
    };
    // Only true and false are accepted; 1 or "true" throws.
    auto flag = [](const json& v) {
      if (!v.is_boolean()) throw std::invalid_argument("not a flag: " + v.dump());
      return v.get<bool>();
    };
    // One bad member fails the whole text: the exception leaves the block and the half-filled
    // record is discarded.
    if (auto v = member("Kill")) r.Kill = IntFromJson(*v);
    if (auto v = member("MaxKill")) r.MaxKill = IntFromJson(*v);
    if (auto v = member("Win")) r.Win = IntFromJson(*v);
    if (auto v = member("Play")) r.Play = IntFromJson(*v);
    if (auto v = member("SurvivalTimes")) r.SurvivalTimes = TimesFromJson(*v);
    if (auto v = member("LiveProb")) r.LiveProb = LiveProbFromJson(*v);
    if (auto v = member("ClassCount")) r.ClassCount = ClassesFromJson(*v);
    if (auto v = member("ModeKill")) r.ModeKill = ModeCountsFromJson(*v);
    if (auto v = member("ModeMaxKill")) r.ModeMaxKill = ModeCountsFromJson(*v);
    if (auto v = member("ModeWin")) r.ModeWin = ModeCountsFromJson(*v);
    if (auto v = member("ModePlay")) r.ModePlay = ModeCountsFromJson(*v);
    if (auto v = member("ModeSurvivalTimes"))
      r.ModeSurvivalTimes = EnumMapFromJson<GameMode, std::vector<float>>(*v, TimesFromJson);
    if (auto v = member("ModeLiveProb"))
      r.ModeLiveProb = EnumMapFromJson<GameMode, LiveProbMap>(*v, LiveProbFromJson);
    if (auto v = member("ModeClassCount"))
      r.ModeClassCount = EnumMapFromJson<GameMode, ClassCountMap>(*v, ClassesFromJson);
    if (auto v = member("Review")) r.Review = flag(*v);
    if (auto v = member("Share")) r.Share = flag(*v);
    if (auto v = member("Tutorial")) r.Tutorial = flag(*v);
    if (auto v = member("Exp")) r.Exp = IntFromJson(*v);
    // `out` is touched only after all members have been read.
    out = std::move(r);
    return GameStruct::ParseResult::Ok();
  } catch (const std::exception& e) {
    // Both the library's own exceptions and the invalid_argument thrown by the helpers derive from
    // std::exception, so malformed input ends here as a failed result.
    return GameStruct::ParseResult::Fail(GameStruct::ParseStatus::Malformed, e.what());
  }
}

}  // namespace Data
