#pragma once
// The game-services account on a desktop: the account id and name come from
// the settings, "signed in" means the slot folder is there and writable, and
// the saved games are the files of that folder (SavedGames). The lobby's
// cloud save and load copy the play record to and from the "RECORD" slot.
//
// The platform's replies (sign-in, open, commit, read) arrive on a later
// frame, as they would from a remote service, so the loading indicator is
// on screen while a call is in flight.
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/Component.h"
#include "platform/SavedGames.h"

namespace Data {
class MatchState;
class Profile;
}

namespace Platform {

struct AccountSettings {
  std::string id;    // the slot names' prefix; the same id on two machines shares their slots
  std::string name;  // shown in the log
  std::filesystem::path slotDirectory;

  // The login name for both, the slot folder under the data directory.
  static AccountSettings Defaults();
  // Fills the empty fields from Defaults().
  AccountSettings WithDefaults() const;
  static std::string LoginName();
};

// What the service shows; the scene wires these (the popup lives above this layer).
struct AccountHooks {
  // Popup.Show: a finished text, OK action, cancel action, label keys.
  std::function<void(const std::string& content, std::function<void()> ok, std::function<void()> cancel,
                     const std::string& okAlias, const std::string& cancelAlias)>
      popup;
  // Shows (true) or hides the loading indicator; none by default.
  std::function<void(bool shown)> loading;
  // Ends the app; by default Application::Quit.
  std::function<void()> quit;
};

class AccountService : public engine::Behaviour {
 public:
  // Gets a loaded slot's text; returns false when the text was refused
  // (the record is then unchanged and the load counts as failed).
  using OnLoadCallback = std::function<bool(const std::string& text)>;
  // The time elapsed since local midnight.
  using TimeOfDay = std::function<std::chrono::milliseconds()>;

  static constexpr const char* RECORD_TAG = "RECORD";

  explicit AccountService(AccountSettings settings = {}, AccountHooks hooks = {}, TimeOfDay clock = LocalTimeOfDay);
  ~AccountService() override;

  void Init();
  void Login();
  bool CheckLogin() const { return signedIn_; }
  void SaveToCloud(const std::string& data, const std::string& tag);
  void LoadFromCloud(const std::string& tag, OnLoadCallback callback);
  void OpenSavedGame(const std::string& fileName, bool saved);
  void OnSave(SlotStatus status, const SlotMetadata& metadata);
  void OnLoad(SlotStatus status, const SlotMetadata& metadata);
  void AnalyticsCheck();

  // The profile's cloud copy: its record text into the "RECORD" slot, and
  // back (the loaded text replaces the record and the identity, stored at once).
  void SaveRecord(const Data::Profile& profile, const Data::MatchState& match);
  void LoadRecord(Data::Profile& profile, Data::MatchState& match);

  const AccountSettings& settings() const { return settings_; }
  SavedGames& slots() { return slots_; }
  // Platform replies still to come.
  bool Busy() const { return !replies_.empty() || signingIn_; }

  static std::chrono::milliseconds LocalTimeOfDay();

  OnLoadCallback loadCallback;
  std::string saveData;

 protected:
  void Awake() override;
  void Update(float dt) override;
  bool NeedsFrames() const override { return !replies_.empty(); }

 private:
  std::string SlotName(const std::string& tag) const { return settings_.id + "_" + tag; }
  void Later(std::function<void()> reply) { replies_.push_back(std::move(reply)); }
  void StartSignIn(bool forCall);
  void Popup(const char* key, std::function<void()> ok = nullptr);
  void Loading(bool shown);

  AccountSettings settings_;
  AccountHooks hooks_;
  TimeOfDay clock_;
  SavedGames slots_;
  bool signedIn_ = false;
  bool signingIn_ = false;
  bool signInForCall_ = false;
  std::deque<std::function<void()>> replies_;
};

}  // namespace Platform
