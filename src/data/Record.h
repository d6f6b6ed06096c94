#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/RecordTime.h"
#include "model/Enums.h"
#include "model/ParseResult.h"

namespace Data {

// The identity lines of the record text; they live in the profile (the
// player's account id and name, the profile's start day), not in the record.
struct RecordIdentity {
  std::string guid;
  DateTime startDay{};
  std::string name;
};

// The player's lifetime statistics, per game mode, and a few one-time flags.
class Record {
 public:
  using GameMode = GameStruct::GameMode;
  using PlayerClassType = GameStruct::PlayerClassType;
  using LiveProbMap = std::map<DateTime, float>;
  using ClassCountMap = std::map<PlayerClassType, int32_t>;

  // Totals of the older layout without modes; only NullCreate reads them.
  int32_t Kill = 0;
  int32_t MaxKill = 0;
  int32_t Win = 0;
  int32_t Play = 0;
  std::vector<float> SurvivalTimes;
  LiveProbMap LiveProb;
  ClassCountMap ClassCount;  // empty: absent

  // Per-mode statistics; an empty ModeKill means a record of the older
  // layout (or a new one) that NullCreate has not completed yet.
  std::map<GameMode, int32_t> ModeKill;
  std::map<GameMode, int32_t> ModeMaxKill;
  std::map<GameMode, int32_t> ModeWin;
  std::map<GameMode, int32_t> ModePlay;
  std::map<GameMode, std::vector<float>> ModeSurvivalTimes;  // seconds, oldest first
  std::map<GameMode, LiveProbMap> ModeLiveProb;              // match end -> % outlived
  std::map<GameMode, ClassCountMap> ModeClassCount;

  bool Review = false;
  bool Share = false;
  bool Tutorial = false;
  int32_t Exp = 0;

  // Completes a loaded (or fresh) record: creates what is absent, converts a
  // record of the older layout by carrying its totals over to SURVIVAL, and
  // makes sure every mode and class has its entry.
  void NullCreate();

  // The line text of the cloud slot.
  std::string GetData(const RecordIdentity& identity) const;

  // Replaces the per-mode statistics (and whatever flags, Exp and identity
  // lines the text holds) with the text's. A text in which a known keyword's
  // line lacks a word or holds a value that does not parse is rejected as a
  // whole (Malformed, naming the line), and record and identity stay exactly
  // as they were.
  GameStruct::ParseResult SetData(std::string_view text, RecordIdentity& identity);

  // The stored form: JSON with every member. The per-mode members are left
  // out while ModeKill is empty, so an uncompleted record stays one of the
  // older layout.
  std::string ToJson() const;
  // A stored text that is not such JSON is Malformed and leaves out as it was.
  static GameStruct::ParseResult FromJson(std::string_view json, Record& out);

  bool operator==(const Record&) const = default;
};

// Numbers as the record text writes them: the general format with at most 7
// significant digits ("1.234568E+07", "1E-05"), "NaN", "Infinity", "-Infinity".
std::string FormatRecordFloat(float value);
std::optional<float> ParseRecordFloat(std::string_view text);
std::optional<int32_t> ParseRecordInt(std::string_view text);

}  // namespace Data
