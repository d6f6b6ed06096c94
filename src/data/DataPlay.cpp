/*
 * Holds the local player's profile in memory, copies it to and from the key-value store, and runs
 * the play-time and cool-down counters of a match. The constructor registers the holder, sets
 * defaults and lets Load overwrite what the store has. Saving and importing a record share
 * WriteProfile inside a transaction, while the report list is also stored alone after each edit.
 * Store errors on writes are caught and logged here, so play goes on with the state in memory.
 */
#include "data/DataPlay.h"

#include <algorithm>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "data/DataText.h"

namespace Data {

using GameStruct::GameMode;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;

namespace {
DataPlay* g_instance = nullptr;
}

// Load runs last, because the defaults set before it would otherwise wipe what was read.
DataPlay::DataPlay(KeyValueStore& store, const DataGame& game, Clock clock)
    : store_(store), game_(game), clock_(std::move(clock)) {
  g_instance = this;
  player = std::make_shared<GameStruct::Player>();
  coolTimeRemaining = 0;
  zoneData = std::make_shared<GameStruct::ZoneData>();
  deactiveZone.clear();
  chatReportList.clear();
  record.SurvivalTimes.clear();
  record.LiveProb.clear();
  record.ClassCount.clear();
  for (auto type : GameStruct::EnumValues<PlayerClassType>()) record.ClassCount[type] = 0;
  optNotify = true;
  optVibration = true;
  optBlack = false;
  record.Exp = 0;
  Load();
}

DataPlay::~DataPlay() {
  // Clears the pointer only if it is still this holder's: a newer holder built before this one
  // dies has already taken it over.
  if (g_instance == this) g_instance = nullptr;
}

DataPlay& DataPlay::Instance() {
  if (!g_instance) throw std::logic_error("DataPlay: no profile holder in this scene");
  return *g_instance;
}

bool DataPlay::HasInstance() { return g_instance != nullptr; }

void DataPlay::Init(const Screens& screens) {
  lobbyCanvas_ = screens.lobby;
  gameCanvas_ = screens.game;
  lobbyScroll_ = screens.lobbyLog;
  gameScroll_ = screens.gameLog;
  tutorial_ = screens.tutorial;
  if (screens.layout) screens.layout->SetActive(true);
  if (screens.game) screens.game->SetActive(false);
  if (screens.lobbyScreen) screens.lobbyScreen->SetActive(true);
  if (screens.alternative) engine::Destroy(screens.alternative);
}

UI::ScrollCtrl* DataPlay::GetScroll() const {
  // Without a player the state counts as INTRO, which selects the game log.
  return GetScroll(player ? player->State : PlayerState::INTRO);
}

UI::ScrollCtrl* DataPlay::GetScroll(PlayerState state) const {
  return state == PlayerState::LOBBY ? lobbyScroll_.get() : gameScroll_.get();
}

void DataPlay::Load() {
  if (store_.HasKey(SaveKey::RECORD)) {
    if (auto stored = store_.GetRecord(SaveKey::RECORD)) record = std::move(*stored);
  }
  // Runs for a stored record as well as for a fresh one.
  record.NullCreate();
  if (auto list = store_.GetStrings(SaveKey::CHAT_REPORT)) chatReportList = std::move(*list);
  if (auto value = store_.GetBool(SaveKey::OPT_VIBRATION)) optVibration = *value;
  if (auto value = store_.GetBool(SaveKey::OPT_BLACK)) optBlack = *value;
  if (auto value = store_.GetBool(SaveKey::OPT_NOTIFY)) optNotify = *value;

  auto day = store_.GetDateTime(SaveKey::START_DAY);
  if (!day) {
    // On a first run the current time becomes the start day. If storing it fails, startDay is
    // still set for this run, and the next Load finds no key and tries again.
    day = clock_();
    try {
      store_.SetDateTime(SaveKey::START_DAY, *day);
    } catch (const StoreError& e) {
      spdlog::error("profile: cannot store the start day: {}", e.what());
    }
  }
  startDay = *day;
}

// Takes the record as an argument so that ApplyRecordText can write a new one before it replaces
// the member; the options and the report list come from the current members.
void DataPlay::WriteProfile(const Record& saved) {
  store_.SetRecord(SaveKey::RECORD, saved);
  store_.SetBool(SaveKey::OPT_VIBRATION, optVibration);
  store_.SetBool(SaveKey::OPT_BLACK, optBlack);
  store_.SetBool(SaveKey::OPT_NOTIFY, optNotify);
  store_.SetStrings(SaveKey::CHAT_REPORT, chatReportList);
}

void DataPlay::RecordMatchLost() {
  if (!player) return;
  const GameStruct::GameMode mode = player->Mode;
  record.ModeSurvivalTimes[mode].push_back(playTime);
  record.ModeMaxKill[mode] = std::max(record.ModeMaxKill[mode], tempMaxKill);
  // Without a start count (never set by a match start) the share is unknown:
  // 0 rather than a division by zero in the saved record.
  const float outlived =
      tempStartUser > 0 ? static_cast<float>((1.0 - static_cast<double>(tempOrder) / tempStartUser) * 100.0) : 0.f;
  // With tempOrder 5 and tempStartUser 20 the stored value is (1 - 5/20) * 100 = 75.
  record.ModeLiveProb[mode][LocalNow()] = outlived;
  record.ModePlay[mode] += 1;
  Save();
}

bool DataPlay::Save() {
  try {
    KeyValueStore::Transaction tx(store_);
    // A StoreError thrown here skips the Commit, so none of the keys written so far take effect.
    WriteProfile(record);
    tx.Commit();
    return true;
  } catch (const StoreError& e) {
    spdlog::error("profile: save failed, the store keeps the previous profile: {}", e.what());
    return false;
  }
}

// Only the store is emptied. The members keep their values, so a later Save writes the profile
// back.
void DataPlay::SaveReset() {
  try {
    store_.DeleteAll();
  } catch (const StoreError& e) {
    spdlog::error("profile: cannot erase the store: {}", e.what());
  }
}

bool DataPlay::StoreReportList() {
  try {
    store_.SetStrings(SaveKey::CHAT_REPORT, chatReportList);
    return true;
  } catch (const StoreError& e) {
    spdlog::error("profile: cannot store the report list: {}", e.what());
    return false;
  }
}

void DataPlay::AddReportUser(const std::string& name) {
  if (std::find(chatReportList.begin(), chatReportList.end(), name) != chatReportList.end()) return;
  chatReportList.push_back(name);
  StoreReportList();
}

// The result speaks of the list in memory: a failed write is only logged, and the next Save writes
// the list again.
bool DataPlay::RemoveReportUser(const std::string& name) {
  if (name.empty()) return false;
  const auto it = std::find(chatReportList.begin(), chatReportList.end(), name);
  if (it == chatReportList.end()) return false;
  chatReportList.erase(it);
  StoreReportList();
  return true;
}

bool DataPlay::Damage(int32_t damage, bool direct) {
  if (damage <= 0) return false;
  int32_t vehicleArmor = 0;
  // Other classes pass 0 as vehicle armour. The cast drops any fraction of Value3, so 2.9 counts
  // as 2.
  if (player->Class == PlayerClassType::MECHANIC)
    vehicleArmor = static_cast<int32_t>(game_.GetClass(PlayerClassType::MECHANIC).Value3);
  return player->Damage(damage, direct, vehicleArmor);
}

void DataPlay::CoolTime() {
  // A countdown still running must stop first, or two routines would both lower coolTimeRemaining
  // and it would run out too fast.
  if (coolTimeRoutine_) StopCoroutine(coolTimeRoutine_);
  coolTimeRemaining = static_cast<int32_t>(game_.GetClass(player->Class).CoolTime);
  coolTimeRoutine_ = StartCoroutine(CoolTimeCountdown());
}

engine::Routine DataPlay::CoolTimeCountdown() {
  // The wait comes before the decrement, so a value of 3 reaches 0 after three waits of a second;
  // a start value of 0 ends at once.
  while (coolTimeRemaining > 0) {
    co_await engine::WaitForSeconds{1};
    --coolTimeRemaining;
  }
}

void DataPlay::Update(float dt) {
  if (player->State == PlayerState::ZONE || player->State == PlayerState::BATTLE) playTime += dt;
}

// Play time is counted frame by frame, so a match keeps the frames coming;
// the lobby and the title can sleep.
bool DataPlay::NeedsFrames() const {
  // Keep these states the same as in Update, which needs frames to add up playTime.
  return player->State == PlayerState::ZONE || player->State == PlayerState::BATTLE;
}

std::string_view DataPlay::ModeNameKey(GameMode mode) {
  switch (mode) {
    case GameMode::TEAM:
      return "UI_NATION_TOKYO_NAME";
    case GameMode::ZOMBIE:
      return "UI_NATION_NEWYORK_NAME";
    // SURVIVAL and any value outside the enum share the key after the switch.
    case GameMode::SURVIVAL:
      break;
  }
  return "UI_NATION_SEOUL_NAME";
}

std::string DataPlay::GetModeName() const { return DataText::Instance().GetText(ModeNameKey(player->Mode)); }

std::string DataPlay::RecordText() const {
  return record.GetData(RecordIdentity{player->Guid, startDay, player->Name});
}

bool DataPlay::ApplyRecordText(std::string_view text, std::string* error) {
  // The text is read into copies, so a refused text or a failed write leaves the members as they
  // were.
  Record next = record;
  RecordIdentity identity{player->Guid, startDay, player->Name};
  if (const auto read = next.SetData(text, identity); !read) {
    if (error) *error = read.description;
    return false;
  }
  try {
    KeyValueStore::Transaction tx(store_);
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
  // Reached only after the commit, so memory never runs ahead of the store.
  record = std::move(next);
  player->Guid = identity.guid;
  player->Name = identity.name;
  startDay = identity.startDay;
  return true;
}

}  // namespace Data
