/*
 * Keeps the play record, options and report list in memory and copies them to the save store.
 * Construction sets defaults, then Load lays the stored values over them. Save and ApplyRecordText
 * both write through WriteProfile inside a transaction, so the stored keys change together. Errors
 * from writing are caught and logged here, and callers see at most a false result.
 */
#include "data/Profile.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "data/MatchState.h"
#include "model/Player.h"

namespace Data {

using GameStruct::PlayerClassType;

Profile::Profile(KeyValueStore& store, Clock clock) : store_(store), clock_(std::move(clock)) {
  chatReportList.clear();
  record.SurvivalTimes.clear();
  record.LiveProb.clear();
  record.ClassCount.clear();
  for (auto type : GameStruct::EnumValues<PlayerClassType>()) record.ClassCount[type] = 0;
  optNotify = true;
  optVibration = true;
  optBlack = false;
  record.Exp = 0;
  // Load must come last, because it overwrites only what it finds in the store.
  Load();
}

void Profile::Load() {
  if (store_.HasKey(SaveKey::RECORD)) {
    if (auto stored = store_.GetRecord(SaveKey::RECORD)) record = std::move(*stored);
  }
  // This runs whether or not a record was found, so an older or missing record also gets the
  // per-mode maps the other methods index.
  record.NullCreate();
  if (auto list = store_.GetStrings(SaveKey::CHAT_REPORT)) chatReportList = std::move(*list);
  if (auto value = store_.GetBool(SaveKey::OPT_VIBRATION)) optVibration = *value;
  if (auto value = store_.GetBool(SaveKey::OPT_BLACK)) optBlack = *value;
  if (auto value = store_.GetBool(SaveKey::OPT_NOTIFY)) optNotify = *value;

  auto day = store_.GetDateTime(SaveKey::START_DAY);
  // On the first run the clock's time becomes the start day and is stored at once. If that write
  // fails, the day still holds for this run.
  if (!day) {
    day = clock_();
    try {
      store_.SetDateTime(SaveKey::START_DAY, *day);
    } catch (const StoreError& e) {
      spdlog::error("profile: cannot store the start day: {}", e.what());
    }
  }
  startDay = *day;
}

// This neither opens a transaction nor catches errors; the caller does both. The record is a
// parameter so that ApplyRecordText can store a candidate before adopting it.
void Profile::WriteProfile(const Record& saved) {
  store_.SetRecord(SaveKey::RECORD, saved);
  store_.SetBool(SaveKey::OPT_VIBRATION, optVibration);
  store_.SetBool(SaveKey::OPT_BLACK, optBlack);
  store_.SetBool(SaveKey::OPT_NOTIFY, optNotify);
  store_.SetStrings(SaveKey::CHAT_REPORT, chatReportList);
}

void Profile::RecordMatchLost(const MatchState& match) {
  // Without a player there is no mode to file the match under.
  if (!match.player) return;
  const GameStruct::GameMode mode = match.player->Mode;
  record.ModeSurvivalTimes[mode].push_back(match.playTime);
  record.ModeMaxKill[mode] = std::max(record.ModeMaxKill[mode], match.tempMaxKill);
  // Without a start count (never set by a match start) the share is unknown:
  // 0 rather than a division by zero in the saved record.
  const float outlived =
      match.tempStartUser > 0
          ? static_cast<float>((1.0 - static_cast<double>(match.tempOrder) / match.tempStartUser) * 100.0)
          : 0.f;
  // An order of 5 among 20 starters gives (1 - 5/20) * 100 = 75.
  record.ModeLiveProb[mode][LocalNow()] = outlived;
  record.ModePlay[mode] += 1;
  Save();
}

bool Profile::Save() {
  try {
    // If a write throws, the transaction goes out of scope without Commit and the store keeps the
    // old values.
    KeyValueStore::Transaction tx(store_);
    WriteProfile(record);
    tx.Commit();
    return true;
  } catch (const StoreError& e) {
    spdlog::error("profile: save failed, the store keeps the previous profile: {}", e.what());
    return false;
  }
}

// Only the store is emptied; the values in memory stay, and a later Save writes them back.
void Profile::SaveReset() {
  try {
    store_.DeleteAll();
  } catch (const StoreError& e) {
    spdlog::error("profile: cannot erase the store: {}", e.what());
  }
}

bool Profile::StoreReportList() {
  try {
    store_.SetStrings(SaveKey::CHAT_REPORT, chatReportList);
    return true;
  } catch (const StoreError& e) {
    spdlog::error("profile: cannot store the report list: {}", e.what());
    return false;
  }
}

void Profile::AddReportUser(const std::string& name) {
  if (std::find(chatReportList.begin(), chatReportList.end(), name) != chatReportList.end()) return;
  chatReportList.push_back(name);
  // If storing fails, the name still stays in the list in memory, and the next Save includes it.
  StoreReportList();
}

bool Profile::RemoveReportUser(const std::string& name) {
  if (name.empty()) return false;
  const auto it = std::find(chatReportList.begin(), chatReportList.end(), name);
  if (it == chatReportList.end()) return false;
  chatReportList.erase(it);
  StoreReportList();
  // True means the name left the list in memory; a failed write is only logged.
  return true;
}

std::string Profile::RecordText(const GameStruct::Player& player) const {
  return record.GetData(RecordIdentity{player.Guid, startDay, player.Name});
}

bool Profile::ApplyRecordText(std::string_view text, GameStruct::Player& player, std::string* error) {
  // Text is read into copies, so a refused text or failed write leaves the live record and player
  // as they were.
  Record next = record;
  RecordIdentity identity{player.Guid, startDay, player.Name};
  if (const auto read = next.SetData(text, identity); !read) {
    if (error) *error = read.description;
    return false;
  }
  try {
    KeyValueStore::Transaction tx(store_);
    // The current options and report list are written along with the new record.
    WriteProfile(next);
    store_.SetString(SaveKey::GUID, identity.guid);
    store_.SetString(SaveKey::NAME, identity.name);
    store_.SetDateTime(SaveKey::START_DAY, identity.startDay);
    tx.Commit();
  } catch (const StoreError& e) {
    spdlog::error("profile: cannot store the loaded record: {}", e.what());
    if (error) *error = e.what();
    return false;
  }
  // This point is reached only after the commit, so memory follows the store and not the other way
  // round.
  record = std::move(next);
  player.Guid = identity.guid;
  player.Name = identity.name;
  startDay = identity.startDay;
  return true;
}

}  // namespace Data
