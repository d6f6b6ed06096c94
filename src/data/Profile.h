#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/KeyValueStore.h"
#include "data/Record.h"
#include "data/RecordTime.h"
#include "engine/Component.h"

namespace GameStruct {
class Player;
}  // namespace GameStruct

namespace Data {

class MatchState;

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

// The player's profile: the play record, the options and the report list,
// read from and written to the save store. A component of the scene.
class Profile : public engine::Component {
 public:
  using Clock = std::function<DateTime()>;

  // Sets the creation defaults and loads the profile.
  explicit Profile(KeyValueStore& store, Clock clock = LocalNow);
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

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
  void RecordMatchLost(const MatchState& match);

  // Appends a name not yet in the report list and stores the list.
  void AddReportUser(const std::string& name);
  // False for an empty name or one not in the list; otherwise removes it,
  // stores the list, true.
  bool RemoveReportUser(const std::string& name);

  // The record's text form with the identity lines of `player`.
  std::string RecordText(const GameStruct::Player& player) const;
  // Reads a record text (a cloud copy): the statistics, flags, Exp, the
  // player's Guid and Name and the start day are replaced, then saved with
  // "guid", "name" and "start_day" in one transaction. False, with nothing
  // changed, for a text the record refuses or a failed write.
  bool ApplyRecordText(std::string_view text, GameStruct::Player& player, std::string* error = nullptr);

  std::vector<std::string> chatReportList;

  bool optVibration = true;
  bool optBlack = false;
  bool optNotify = true;

  Record record;
  DateTime startDay{};

 private:
  bool StoreReportList();
  // The five keys of Save; throws StoreError.
  void WriteProfile(const Record& saved);

  KeyValueStore& store_;
  Clock clock_;
};

}  // namespace Data
