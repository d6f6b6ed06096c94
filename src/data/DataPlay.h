#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/DataGame.h"
#include "data/KeyValueStore.h"
#include "data/Record.h"
#include "data/RecordTime.h"
#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Routine.h"
#include "model/Enums.h"
#include "model/Player.h"
#include "model/Point.h"
#include "model/Records.h"
#include "model/Zone.h"

namespace Data {

class DataText;

// Keys of the save store; the value types are fixed.
namespace SaveKey {
inline constexpr std::string_view RECORD = "record";                // Record
inline constexpr std::string_view OPT_VIBRATION = "opt_vibration";  // bool
inline constexpr std::string_view OPT_BLACK = "opt_black";          // bool
inline constexpr std::string_view OPT_NOTIFY = "opt_notify";        // bool
inline constexpr std::string_view CHAT_REPORT = "chat_report";      // list of strings
inline constexpr std::string_view START_DAY = "start_day";          // date and time
inline constexpr std::string_view GUID = "guid";                    // string
inline constexpr std::string_view NAME = "name";                    // string
inline constexpr std::string_view LANG = "lang";                    // Language as integer
}  // namespace SaveKey

// The profile holder: the local player, the current zone, the play record,
// the options and the running match, read from and written to the save store.
// A behaviour of the scene: its Update counts the play time, its routine the
// skill cool-down.
class DataPlay : public engine::Behaviour {
 public:
  using Clock = std::function<DateTime()>;

  // Sets the creation defaults and loads the profile.
  // The class table is read from `game`, which outlives the holder.
  DataPlay(KeyValueStore& store, const DataGame& game, Clock clock = LocalNow);
  DataPlay(const DataPlay&) = delete;
  DataPlay& operator=(const DataPlay&) = delete;

  KeyValueStore& Store() { return store_; }

  // Reads the profile; missing keys keep the creation defaults.
  void Load();
  // Writes "record", "opt_vibration", "opt_black", "opt_notify" and
  // "chat_report" in one transaction: the store holds the old profile or the
  // new one, never a mix. False (and a logged error) when the write failed.
  bool Save();
  // Erases every key of the store.
  void SaveReset();
  // A match played to its end without a win (a death, or leaving it): the
  // survival time, the most kills, the share of players outlived and the play
  // are added to the record of the player's mode, which is saved.
  void RecordMatchLost();

  // Appends a name not yet in the report list and stores the list.
  void AddReportUser(const std::string& name);
  // False for an empty name or one not in the list; otherwise removes it,
  // stores the list, true.
  bool RemoveReportUser(const std::string& name);

  // A hit on the local player; nothing for damage <= 0. A MECHANIC's vehicle
  // takes less by its class's vehicle armour. True when the vehicle was wrecked.
  bool Damage(int32_t damage, bool direct);

  // (Re)starts the skill cool-down at the class's CoolTime in whole seconds,
  // counted down by one each second. Needs the holder's node to be active.
  void CoolTime();

  // The localized city name of the player's mode.
  std::string GetModeName(const DataText& text) const;
  static std::string_view ModeNameKey(GameStruct::GameMode mode);

  // The record's text form with the profile's identity lines.
  std::string RecordText() const;
  // Reads a record text (a cloud copy): the statistics, flags, Exp, the
  // player's Guid and Name and the start day are replaced, then saved with
  // "guid", "name" and "start_day" in one transaction. False, with nothing
  // changed, for a text the record refuses or a failed write.
  bool ApplyRecordText(std::string_view text, std::string* error = nullptr);

  std::shared_ptr<GameStruct::Player> player;
  GameStruct::Zone currentZone;
  std::shared_ptr<GameStruct::ZoneData> zoneData;
  GameStruct::Point roomOffset;
  std::vector<GameStruct::Point> deactiveZone;
  int32_t chatChannel = 0;
  std::vector<std::string> chatReportList;

  bool optVibration = true;
  bool optBlack = false;
  bool optNotify = true;

  Record record;
  DateTime startDay{};

  int32_t tempMaxKill = 0;
  int32_t tempStartUser = 0;
  int32_t tempOrder = 0;
  int32_t tempRedRemain = 0;
  int32_t tempBlueRemain = 0;
  bool isTutorial = false;
  bool isPractice = false;

  int32_t coolTimeRemaining = 0;
  float playTime = 0;
  bool isDeath = false;
  bool isEnd = false;
  bool inRoom = false;

 protected:
  // Play time while in ZONE or BATTLE.
  void Update(float dt) override;
  bool NeedsFrames() const override;

 private:
  engine::Routine CoolTimeCountdown();
  bool StoreReportList();
  // The five keys of Save; throws StoreError.
  void WriteProfile(const Record& saved);

  KeyValueStore& store_;
  const DataGame& game_;
  Clock clock_;
  engine::Coroutine coolTimeRoutine_;
};

}  // namespace Data
