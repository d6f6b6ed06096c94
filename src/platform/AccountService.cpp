/*
 * Signs the player in and moves the record text between the game and slots in a saved-games
 * directory. Work is split into steps handed to Later, and Update runs the queued replies, so a
 * save or load spans several steps: open the slot, then commit or read it. The loading indicator
 * goes up when a request starts and down on its final step, whether it worked or not. Results
 * reach the player through the popup hook, details through the log.
 */
#include "platform/AccountService.h"

#include <pwd.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "data/MatchState.h"
#include "data/Profile.h"
#include "data/DataText.h"
#include "engine/Object.h"
#include "engine/Stage.h"
#include "engine/Unicode.h"
#include "platform/Analytics.h"
#include "session/Session.h"
#include "transport/LogText.h"

namespace Platform {

namespace {
// Falls back to the key itself while the session has no text component, so a message can still be
// shown or logged.
std::string Text(const char* key) {
  return Redzone::Find(&Redzone::Session::text) ? Redzone::Session::Current().Texts().GetText(key) : std::string(key);
}
}  // namespace

// Tries the USER variable, then the account entry of the effective user, then a fixed name. Empty
// strings are passed over, so the result is never empty.
std::string AccountSettings::LoginName() {
  if (const char* user = std::getenv("USER"); user && *user) return user;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  return "player";
}

AccountSettings AccountSettings::Defaults() {
  const std::string login = LoginName();
  return AccountSettings{login, login, SavedGames::DefaultDirectory()};
}

AccountSettings AccountSettings::WithDefaults() const {
  AccountSettings out = *this;
  if (out.id.empty() || out.name.empty() || out.slotDirectory.empty()) {
    // Looked up only when a field is missing, then applied field by field: a given id with an
    // empty name keeps the id and takes the login as its name.
    const AccountSettings d = Defaults();
    if (out.id.empty()) out.id = d.id;
    if (out.name.empty()) out.name = d.name;
    if (out.slotDirectory.empty()) out.slotDirectory = d.slotDirectory;
  }
  return out;
}

std::chrono::milliseconds AccountService::LocalTimeOfDay() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&t, &local);
  // The broken-down time stops at whole seconds, so the fraction comes from now itself. A local
  // time of 14:05:09.250 gives 50,709,250 ms.
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()) % 1000;
  return hours(local.tm_hour) + minutes(local.tm_min) + seconds(local.tm_sec) + ms;
}

// slots_ is built from settings_, so settings_ has to stay declared ahead of slots_ in the class;
// members are initialised in declaration order, not in the order listed here.
AccountService::AccountService(AccountSettings settings, AccountHooks hooks, TimeOfDay clock)
    : settings_(settings.WithDefaults()),
      hooks_(std::move(hooks)),
      clock_(std::move(clock)),
      slots_(settings_.slotDirectory) {
  // Only quit gets a default. The popup and loading hooks may stay empty and are tested before
  // each call.
  if (!hooks_.quit) hooks_.quit = [] { engine::Application::Quit(); };
}

AccountService::~AccountService() = default;

void AccountService::Awake() {
  Init();
  Login();
  AnalyticsCheck();
}

void AccountService::Init() {
  spdlog::info("account: {} ({}), saved games in {}", settings_.name, settings_.id, slots_.directory().string());
}

void AccountService::Login() {
  if (CheckLogin()) return;
  StartSignIn(false);
}

// Keeps at most one sign-in pending. A call made meanwhile only merges its flag: if the quiet
// startup Login is still waiting when a save asks to sign in, the flag turns true and a failure
// then shows the popup.
void AccountService::StartSignIn(bool forCall) {
  signInForCall_ = signInForCall_ || forCall;
  if (signingIn_) return;
  signingIn_ = true;
  Later([this] {
    // Both flags are reset before the outcome is known, so a failed sign-in can be tried again and
    // a later quiet one does not inherit the popup.
    signingIn_ = false;
    const bool forCall = std::exchange(signInForCall_, false);
    std::string why;
    if (slots_.EnsureReachable(&why)) {
      signedIn_ = true;
      spdlog::info("account: signed in as {}", settings_.name);
      Loading(false);
      return;
    }
    spdlog::warn("account: sign-in failed: {}", why);
    if (forCall) {
      // The save or load that asked for it is dropped; so is its indicator.
      Loading(false);
      Popup("CODE_POPUP_FAIL_LOGIN");
    }
  });
}

void AccountService::SaveToCloud(const std::string& data, const std::string& tag) {
  // Raised before the login check because both ways on lower it again: the sign-in reply, or
  // OnSave once the slot has been handled.
  Loading(true);
  if (!CheckLogin()) {
    StartSignIn(true);
    return;
  }
  saveData = data;
  OpenSavedGame(SlotName(tag), true);
}

void AccountService::LoadFromCloud(const std::string& tag, OnLoadCallback callback) {
  loadCallback = std::move(callback);
  Loading(true);
  if (!CheckLogin()) {
    StartSignIn(true);
    return;
  }
  OpenSavedGame(SlotName(tag), false);
}

void AccountService::OpenSavedGame(const std::string& fileName, bool saved) {
  Later([this, fileName, saved] {
    SlotMetadata metadata;
    const SlotStatus status = slots_.Open(fileName, metadata);
    if (saved)
      OnSave(status, metadata);
    else
      OnLoad(status, metadata);
  });
}

void AccountService::OnSave(SlotStatus status, const SlotMetadata& metadata) {
  if (status != SlotStatus::Success) {
    spdlog::warn("account: cannot open {} to save: {}", metadata.name, ToString(status));
    Popup("CODE_POPUP_FAIL_CLOUDSAVE");
    Loading(false);
    return;
  }
  // metadata is captured by value: the reference belongs to a local of the callback in
  // OpenSavedGame, which is gone when this step runs.
  Later([this, metadata] {
    const SlotStatus committed = slots_.Commit(metadata, SlotChange{clock_()}, saveData);
    if (committed != SlotStatus::Success) spdlog::warn("account: cannot save {}: {}", metadata.name, ToString(committed));
    Popup(committed == SlotStatus::Success ? "CODE_POPUP_SUCCESS_CLOUDSAVE" : "CODE_POPUP_FAIL_CLOUDSAVE");
    Loading(false);
  });
}

void AccountService::OnLoad(SlotStatus status, const SlotMetadata& metadata) {
  if (status != SlotStatus::Success) {
    spdlog::warn("account: cannot open {} to load: {}", metadata.name, ToString(status));
    Popup("CODE_POPUP_FAIL_CLOUDLOAD");
    Loading(false);
    return;
  }
  Later([this, metadata] {
    std::string bytes;
    const SlotStatus read = slots_.Read(metadata, bytes);
    // Stays false for an empty slot, a failed read and a refused text, so all three end in the
    // same failure popup.
    bool taken = false;
    if (read == SlotStatus::Success && bytes.empty()) {
      // Nothing was ever saved there: an empty text would clear the record.
      spdlog::warn("account: {} is empty; nothing to load", metadata.name);
    } else if (read == SlotStatus::Success) {
      const std::string text = engine::ToUtf8(engine::ToU32(bytes));
      // With no callback set, the text counts as accepted.
      taken = !loadCallback || loadCallback(text);
      if (!taken) spdlog::warn("account: the text of {} was refused", metadata.name);
    } else {
      spdlog::warn("account: cannot read {}: {}", metadata.name, ToString(read));
    }
    if (taken) {
      // Only OK quits; the popup may outlive this component (a scene reload).
      Popup("CODE_POPUP_SUCCESS_CLOUDLOAD", [quit = hooks_.quit] {
        if (quit) quit();
      });
    } else {
      Popup("CODE_POPUP_FAIL_CLOUDLOAD");
    }
    Loading(false);
  });
}

// Only logs. A missing or unavailable analytics service does not hold up startup.
void AccountService::AnalyticsCheck() {
  AnalyticsService* analytics = Redzone::Find(&Redzone::Session::analytics);
  const char* status = !analytics ? "missing" : analytics->CheckDependencies() ? "available" : "unavailable";
  if (std::string_view(status) != "available") spdlog::error("analytics: dependency status {}", status);
}

void AccountService::SaveRecord(const Data::Profile& profile, const Data::MatchState& match) {
  SaveToCloud(profile.RecordText(*match.player), RECORD_TAG);
}

void AccountService::LoadRecord(Data::Profile& profile, Data::MatchState& match) {
  // The reply runs in a later step, when the profile or match may already be destroyed. Handles
  // let it notice that and return false, which OnLoad reports as a failed load; plain references
  // would dangle.
  LoadFromCloud(RECORD_TAG, [profileRef = engine::Handle<Data::Profile>(&profile),
                             matchRef = engine::Handle<Data::MatchState>(&match)](const std::string& text) {
    Data::Profile* target = profileRef.get();
    Data::MatchState* state = matchRef.get();
    if (!target || !state || !state->player) return false;
    std::string why;
    if (target->ApplyRecordText(text, *state->player, &why)) return true;
    spdlog::warn("account: the loaded record was refused: {}", Kestrel::log_text(why));
    return false;
  });
}

void AccountService::Update(float) {
  // The queue is emptied into a local first, so a reply that queues another step neither disturbs
  // this loop nor runs in it; the new step waits for the next Update.
  auto due = std::move(replies_);
  replies_.clear();
  for (auto& reply : due) reply();
}

// Without a popup hook the text goes to the log and ok is dropped uncalled, so a successful load
// does not quit the game in that case.
void AccountService::Popup(const char* key, std::function<void()> ok) {
  const std::string content = Text(key);
  if (!hooks_.popup) {
    spdlog::warn("account: no popup to show \"{}\"", content);
    return;
  }
  hooks_.popup(content, std::move(ok), nullptr, "CODE_POPUP_OK", "CODE_POPUP_CANCEL");
}

void AccountService::Loading(bool shown) {
  if (hooks_.loading) hooks_.loading(shown);
}

}  // namespace Platform
