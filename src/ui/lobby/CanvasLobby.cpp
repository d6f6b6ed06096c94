/*
 * Runs the lobby: it switches its pages, answers the menu's buttons and keeps the status line, day
 * count and profile display up to date. The title page leads through TouchStart, which waits for a
 * connection under way, to either a connect with the saved name or the page that asks for one.
 * Menu handlers switch pages by giving ApplyRow a row of show, hide and keep values, then do what
 * their page needs. The pages behind the title may be built later than the lobby itself, so
 * PagesBuilt does the setup that needs their widgets, once.
 */
#include "ui/lobby/CanvasLobby.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "data/DataText.h"
#include "engine/Input.h"
#include "engine/Stage.h"
#include "platform/AccountService.h"
#include "platform/Share.h"
#include "protocol/NetworkManager.h"
#include "protocol/StateIntro.h"
#include "protocol/StateLobby.h"
#include "protocol/StateTutorial.h"
#include "session/Session.h"
#include "ui/game/CanvasGame.h"
#include "ui/lobby/LobbyParts.h"
#include "ui/toolkit/Popup.h"
#include "ui/toolkit/Presentation.h"
#include "ui/toolkit/SoundCtrl.h"
#include "ui/toolkit/Theme.h"

namespace UI {

using Data::DataText;
using GameStruct::Language;
using GameStruct::PlayerState;

namespace {
// An empty handle is ignored, so callers can switch pages that are not built yet without testing
// them first.
void SetShown(const engine::Handle<engine::Node>& node, bool shown) {
  if (node) node->SetActive(shown);
}

// An empty string is blank too, since the search then finds nothing. Only ASCII white space
// counts: a name of full-width spaces is not blank.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

// Puts the named city at the head of a city list.
void MoveFirst(engine::Node& list, const char* name) {
  // A list without that city keeps its order.
  if (engine::Node* entry = list.Find(name)) entry->SetAsFirstSibling();
}

}  // namespace

CanvasLobby::CanvasLobby(LobbyServices services, LobbyAddresses addresses)
    : services_(std::move(services)), addresses_(std::move(addresses)) {}

CanvasLobby::~CanvasLobby() = default;

// If the menu page already exists, its setup runs at once; otherwise PagesBuilt has to be called
// when the pages are made.
void CanvasLobby::Awake() {
  SetShown(title_.page, true);
  SetShown(status_.battery, false);
  SetShown(status_.time, false);
  SetShown(menu_.page, false);
  if (menu_.page) PagesBuilt();
}

void CanvasLobby::PagesBuilt() {
  if (pagesBuilt_) return;
  pagesBuilt_ = true;
  const Language lang = CurrentLanguage();
  // Set without notifying, so that showing the current language does not count as the player
  // choosing one. The dropdown's entries must be in the order of the Language values, as
  // RestartLang casts the index back.
  if (options_.langDropdown) options_.langDropdown->SetValueWithoutNotify(static_cast<int>(lang));
  for (const NodeRef& list : CityLists())
    if (list) MoveFirst(*list, lang == Language::JAPANESE ? "TOKYO" : "SEOUL");

  const bool dark = IsDarkTheme();
  SetShown(options_.skinBlackMark, dark);
  SetShown(options_.skinWhiteMark, !dark);

  // An entry whose address is not set would do nothing: it is not shown.
  const bool talon = lang == Language::KOREAN && !addresses_.talon.empty();
  // Korean has an address of its own and the other two languages share one: in Japanese, a set
  // lumenKorean alone does not show the entry. GameRecommandLumen chooses between the addresses
  // the same way, and the two must agree.
  const bool lumen = (lang == Language::KOREAN || lang == Language::JAPANESE || lang == Language::CHINESE_TRADITIONAL) &&
                     !(lang == Language::KOREAN ? addresses_.lumenKorean : addresses_.lumen).empty();
  SetShown(guides_.talon, talon);
  SetShown(guides_.lumen, lumen);
  // The button opens the page with these two entries, so it goes when both are hidden.
  SetShown(menu_.recommandButton, talon || lumen);
  SetShown(menu_.wikiButton, lang == Language::KOREAN && !addresses_.guide.empty());
  BuildClassList();
  // What OnEnable does for the pages; the profile is saved with them.
  if (!isActiveAndEnabled()) return;
  if (auto* profile = Redzone::Find(&Redzone::Session::profile)) profile->Save();
  SetShown(win_.banner, false);
  UpdateDay();
}

std::vector<NodeRef> CanvasLobby::CityLists() const {
  return {nation_.cities, leaderboard_.tabRow, ranking_.tabRow, room_.cities};
}

// Loads the set for the theme and shows its first picture at once; the next OnEnable picks one at
// random from the same set.
void CanvasLobby::RefreshBackground(bool dark) {
  background_.sprites = LobbyBackgrounds(stage().resources(), dark);
  if (background_.image && !background_.sprites.empty())
    background_.image->sprite = background_.sprites[0];
}

void CanvasLobby::OnEnable() {
  if (background_.image && !background_.sprites.empty()) {
    // The distribution includes both ends, hence size - 1; the test for an empty list above keeps
    // that from wrapping round to a huge number.
    std::uniform_int_distribution<std::size_t> pick(0, background_.sprites.size() - 1);
    background_.image->sprite = background_.sprites[pick(rng)];
  }
  UpdateStatusLine();
  // Until the pages are built, PagesBuilt does the rest.
  if (!pagesBuilt_) return;
  if (auto* profile = Redzone::Find(&Redzone::Session::profile)) profile->Save();
  SetShown(win_.banner, false);
  UpdateDay();
}

// A hidden lobby's routines stop: a touch still waiting for the connection
// is given up with them.
void CanvasLobby::OnDisable() { touchWaiting_ = false; }

void CanvasLobby::UpdateDay() {
  if (menu_.dayText && Redzone::Find(&Redzone::Session::profile)) {
    // The clock service, when set, replaces the local time, here as in the status line.
    const auto now = services_.clock ? services_.clock() : Data::LocalNow();
    const int day = SurvivalDay(Redzone::Session::Current().Profile().startDay, now);
    menu_.dayText->SetText(Redzone::Find(&Redzone::Session::text)
                               ? Redzone::Session::Current().Texts().GetTextValue("CODE_SURVIVAL_DAY",
                                                                                 {std::to_string(day)})
                               : std::to_string(day));
  }
}

int CanvasLobby::SurvivalDay(Data::DateTime startDay, Data::DateTime now) {
  // Days are counted as fractions and rounded, with the first day as 1: 11 hours after the start
  // is 1.46, day 1, and 13 hours after is 1.54, day 2. The number therefore changes twelve hours
  // off the start's time of day, not at midnight.
  const double days = std::chrono::duration<double, std::ratio<86400>>(now - startDay).count();
  return static_cast<int>(std::lround(days + 1));
}

std::string CanvasLobby::BatteryText(float level) {
  // A negative level stands for no reading, which is what UpdateStatusLine passes without a
  // battery service, and shows as 100%. Fractions are cut: 0.856 gives 85%.
  const int percent = level < 0 ? 100 : static_cast<int>(level * 100);
  return std::to_string(percent) + "%";
}

std::string CanvasLobby::ClockText(Data::DateTime now) {
  // Taking away the start of the day leaves the time since midnight; seconds are dropped, so
  // 14:05:59 reads "14 : 05".
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::hh_mm_ss hms(std::chrono::floor<std::chrono::seconds>(now - day));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d : %02d", static_cast<int>(hms.hours().count()),
                static_cast<int>(hms.minutes().count()));
  return buf;
}

// Writes only the parts that are visible at the moment. Code that shows the battery or the clock
// must call this afterwards, or an old text stays until the minute changes.
void CanvasLobby::UpdateStatusLine() {
  const bool battery = status_.battery && status_.battery->activeInHierarchy();
  const bool time = status_.time && status_.time->activeInHierarchy();
  if (battery && status_.batteryText)
    status_.batteryText->SetText(
        BatteryText(services_.batteryLevel ? services_.batteryLevel() : -1.f));
  if (time && status_.timeText)
    status_.timeText->SetText(ClockText(services_.clock ? services_.clock() : Data::LocalNow()));
}

void CanvasLobby::Update(float) {
  // Escape is tested first and the title page only in the else branch, so pressing it on the title
  // does not start the game as "any key" would.
  if (engine::Input::GetKeyDown(engine::Key::Escape)) {
    engine::Node& root = stage().root();
    if (root.GetComponentsInChildren<BackFlag>(true).empty())
      MenuQuit();
    else
      BackFlag::PressTopmost(root);
  } else if (title_.page && title_.page->activeInHierarchy() && engine::Input::anyKeyDown()) {
    // The title page starts on any key, unless a popup has the keys.
    auto* layer = GlobalLayer::Find(stage());
    if (!layer || layer->state().popups.empty()) TouchStart();
  }
  // The clock moves once a minute; the battery is read with it.
  const auto now = services_.clock ? services_.clock() : Data::LocalNow();
  // The minute of the day, 0 to 1439: 14:05 gives 845. Comparing it with the last one refreshes
  // the line once per change instead of at each frame.
  const int minute = static_cast<int>(
      std::chrono::floor<std::chrono::minutes>(now.time_since_epoch()).count() % (24 * 60));
  if (minute != lastMinute_) {
    lastMinute_ = minute;
    UpdateStatusLine();
  }
  ChatNotifyUpdate();
}

void CanvasLobby::PlayButton() {
  if (auto* sound = Redzone::Find(&Redzone::Session::sound)) sound->PlayButton();
}

// The review popup and the nation page's info popup are not in this list; MenuStart hides the
// latter itself.
void CanvasLobby::HidePopups() {
  for (auto* popup :
       {&classPopup_.popup, &wait_.popup, &options_.option, &options_.skin, &options_.lang})
    SetShown(*popup, false);
}

// In a row, 1 shows a page, 0 hides it and -1 leaves it as it is. The rows in the handlers are
// written by position, in the order of the calls below with popups last, so a new page needs a
// value in each of them.
void CanvasLobby::ApplyRow(const PageRow& row) {
  auto set = [](const engine::Handle<engine::Node>& node, int value) {
    if (value >= 0) SetShown(node, value == 1);
  };
  set(title_.page, row.touch);
  set(newGame_.page, row.newGame);
  set(status_.battery, row.battery);
  set(status_.time, row.time);
  set(menu_.page, row.menu);
  set(messenger_.page, row.messenger);
  set(nation_.page, row.nation);
  set(leaderboard_.page, row.leaderboard);
  set(ranking_.page, row.ranking);
  set(guides_.recommand, row.recommand);
  set(guides_.manual, row.manual);
  set(room_.page, row.room);
  set(guides_.mode, row.mode);
  // Popups can only be hidden from here; any value other than 0 leaves them alone.
  if (row.popups == 0) HidePopups();
  // Has to follow the switches above, since it skips whatever is not visible yet.
  UpdateStatusLine();
}

void CanvasLobby::TouchStart() {
  // Update calls this for each key pressed on the title; a second key during the wait must not
  // start a second routine.
  if (touchWaiting_) return;
  // The title can show before the lookup has answered: a touch then waits for
  // the connection under way instead of calling it lost.
  if (Redzone::Find(&Redzone::Session::network) && Redzone::Session::Current().Network().IsConnecting()) {
    StartCoroutine(TouchWhenConnected());
    return;
  }
  TouchConnected();
}

engine::Routine CanvasLobby::TouchWhenConnected() {
  touchWaiting_ = true;
  auto loading = [](bool shown) {
    if (auto* network = Redzone::Find(&Redzone::Session::network); network && network->loadingScreen)
      network->loadingScreen->SetActive(shown);
  };
  loading(true);
  const double until = engine::Time::time + kConnectWaitSeconds;
  // The wait ends when the connection attempt is over, when the network is gone or when the time
  // is up. The network is looked up anew at each test, not held across the wait.
  co_await engine::WaitWhile{[until] {
    auto* network = Redzone::Find(&Redzone::Session::network);
    return network && network->IsConnecting() && engine::Time::time < until;
  }};
  loading(false);
  // Cleared before going on, so the title accepts a touch again if it is still showing afterwards.
  // OnDisable clears it as well, because a stopped routine does not get this far.
  touchWaiting_ = false;
  TouchConnected();
}

void CanvasLobby::TouchConnected() {
  auto& store = Redzone::Session::Current().Profile().Store();
  // A saved name is sent at once and the title stays up; without one, the page for entering a name
  // takes the title's place and its field gets the focus.
  if (auto name = store.GetString(Data::SaveKey::NAME)) {
    Redzone::Session::Current().Network().Intro().SendConnect(*name);
  } else {
    SetShown(title_.page, false);
    SetShown(newGame_.page, true);
    if (newGame_.input) newGame_.input->ActivateInputField();
  }
  if (!Redzone::Find(&Redzone::Session::network) || !Redzone::Session::Current().Network().IsConnected())
    Popup::Show(Localize("CODE_POPUP_SERVER"), [] { engine::Application::Quit(); });
}

void CanvasLobby::NewGameStart() {
  if (!newGame_.input) return;
  const std::string name = newGame_.input->text();
  // A blank name is not sent, and the field is emptied for another try. Any other name goes out as
  // typed, blanks around it included.
  if (IsBlank(name)) {
    newGame_.input->SetText("");
    return;
  }
  Redzone::Session::Current().Network().Intro().SendConnect(name);
}

// Reuses the first start's name page, but with battery and clock showing, as the player comes from
// the menu.
void CanvasLobby::Rename() {
  ApplyRow({0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  if (newGame_.input) newGame_.input->ActivateInputField();
}

// Besides switching the page, this puts the player back into the LOBBY state. match.player is used
// without a test here and in UpdateProfile, so it must be set before the menu is shown.
void CanvasLobby::ShowPageMenu() {
  PlayButton();
  auto& profile = Redzone::Session::Current().Profile();
  auto& match = Redzone::Session::Current().Match();
  match.player->State = PlayerState::LOBBY;
  ApplyRow({0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Asked once a run: closing the prompt answers neither way and saves
  // nothing, so the next run asks again.
  if (!profile.record.Tutorial && !tutorialAsked_) {
    tutorialAsked_ = true;
    Popup::Show(
        Localize("CODE_POPUP_TUTORIAL"),
        [] {
          // Yes and no both mark the question as answered and save that; only yes also starts the
          // tutorial. The profile is fetched again because the callback runs after this method has
          // returned.
          Redzone::Session::Current().Network().Tutorial().SendStartTutorial();
          auto& p = Redzone::Session::Current().Profile();
          p.record.Tutorial = true;
          p.Save();
        },
        [] {
          auto& p = Redzone::Session::Current().Profile();
          p.record.Tutorial = true;
          p.Save();
        });
  }
  UpdateProfile();
  // The channel's recent lines once: later lines reach the log as they are
  // said, in every state, and a second fetch would repeat the recent ones.
  if (!chatFetched_ && Redzone::Find(&Redzone::Session::network)) {
    Redzone::Session::Current().Network().Lobby().SendGetChat();
    // Set only when the request was made: a menu shown without a network asks again the next time.
    chatFetched_ = true;
  }
}

// Without the game tables the display falls back to level 1, a next value of 0 and an empty bar,
// while the experience itself is still shown.
void CanvasLobby::UpdateProfile() {
  auto& profile = Redzone::Session::Current().Profile();
  auto& match = Redzone::Session::Current().Match();
  const int32_t exp = profile.record.Exp;
  int32_t level = 1;
  int32_t next = 0;
  float progress = 0;
  if (Redzone::Find(&Redzone::Session::game)) {
    const auto& game = Redzone::Session::Current().Tables();
    level = game.GetLevel(exp);
    next = game.GetNextExp(level);
    progress = game.GetExpProgress(exp);
  }
  if (menu_.nameText) menu_.nameText->SetText(match.player->Name);
  if (menu_.levelText) menu_.levelText->SetText("Lv" + std::to_string(level));
  if (menu_.expText)
    menu_.expText->SetText(LobbyParts::CountText(exp) + " / " + LobbyParts::CountText(next));
  if (menu_.expBar) menu_.expBar->fillAmount = progress;
}

void CanvasLobby::ShowPageMenuRoom() {
  if (Redzone::Session::Current().Match().inRoom)
    MenuRoom();
  else
    ShowPageMenu();
}

// A player who is already in a room gets the room page back instead of a new choice of city;
// ShowPageMenuRoom makes the same test on the way to the menu.
void CanvasLobby::MenuStartRoom() {
  if (Redzone::Session::Current().Match().inRoom)
    MenuRoom();
  else
    MenuStart();
}

void CanvasLobby::MenuRoom() {
  PlayButton();
  // Read in ApplyRow's order: battery and room are shown, the recommendation page keeps its state,
  // and the other pages, the clock and the popups are hidden.
  ApplyRow({0, 0, 1, 0, 0, 0, 0, 0, 0, -1, 0, 1, 0, 0});
}

void CanvasLobby::MenuMessenger() {
  PlayButton();
  ApplyRow({0, 0, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0, 0});
  // What the player types goes to the field at once.
  if (messenger_.input) messenger_.input->ActivateInputField();
}

void CanvasLobby::MenuLeaderboard() {
  PlayButton();
  ApplyRow({0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0});
  // The page opens on the mode that DefaultMode gives for the current language.
  Leaderboard(DefaultMode(CurrentLanguage()));
}

void CanvasLobby::MenuRecommand() {
  PlayButton();
  // The -1 values leave the page below in place, so this one lies over it; only the battery is
  // switched on with it. MenuManual works the same way.
  ApplyRow({-1, -1, 1, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1});
}

void CanvasLobby::MenuManual() {
  PlayButton();
  ApplyRow({-1, -1, 1, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1});
}

void CanvasLobby::MenuMode() {
  PlayButton();
  ApplyRow({-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, -1});
}

void CanvasLobby::MenuStart() {
  PlayButton();
  // Only the nation page is switched on; the menu under it and any open popup stay as they are.
  ApplyRow({-1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1});
  SetShown(nation_.infoPopup, false);
  Redzone::Session::Current().Match().isPractice = false;
}

void CanvasLobby::MenuPracticeStart() {
  MenuStart();
  // Must come after MenuStart, which sets the flag to false for a normal match.
  Redzone::Session::Current().Match().isPractice = true;
}

void CanvasLobby::MenuSetting() {
  auto& profile = Redzone::Session::Current().Profile();
  // Set without notifying: opening the options must not look like a change by the player and run
  // the handlers that save the profile.
  if (options_.vibrationToggle) options_.vibrationToggle->SetIsOnWithoutNotify(profile.optVibration);
  if (options_.notifyToggle) options_.notifyToggle->SetIsOnWithoutNotify(profile.optNotify);
  SetShown(options_.option, true);
}

void CanvasLobby::OptionVibration(bool value) {
  auto& profile = Redzone::Session::Current().Profile();
  profile.optVibration = value;
  profile.Save();
}

void CanvasLobby::OptionNotify(bool value) {
  auto& profile = Redzone::Session::Current().Profile();
  profile.optNotify = value;
  profile.Save();
}

void CanvasLobby::ShowSkinPopup() {
  // The marks follow the saved choice here, while PagesBuilt takes them from the theme in effect.
  const bool dark = Redzone::Session::Current().Profile().optBlack;
  SetShown(options_.skinBlackMark, dark);
  SetShown(options_.skinWhiteMark, !dark);
  SetShown(options_.skin, true);
}

void CanvasLobby::SetSkin(bool black) {
  auto& profile = Redzone::Session::Current().Profile();
  // Compared before the new value is stored. Choosing the current skin again still saves, but does
  // not report a theme change.
  const bool changed = profile.optBlack != black;
  profile.optBlack = black;
  SetShown(options_.skinBlackMark, black);
  SetShown(options_.skinWhiteMark, !black);
  profile.Save();
  // Called last, so that the listener finds the new choice already in the profile.
  if (changed && services_.themeChanged) services_.themeChanged();
}

void CanvasLobby::MenuLanguage() {
  SetShown(options_.lang, true);
  if (options_.langDropdown) options_.langDropdown->Select();
}

// The message is localized before SetLanguage runs, so it appears in the language used so far. The
// switch does not wait for the answer; confirming only quits the application.
void CanvasLobby::RestartLang() {
  Popup::Show(Localize("CODE_POPUP_LANG_RESTART"), [] { engine::Application::Quit(); });
  if (options_.langDropdown && Redzone::Find(&Redzone::Session::text))
    Redzone::Session::Current().Texts().SetLanguage(static_cast<Language>(options_.langDropdown->value()));
}

// Unlike the question in ShowPageMenu, this one neither reads nor sets the Tutorial record, so the
// tutorial can be started from here as often as wanted.
void CanvasLobby::MenuTutorial() {
  Popup::Show(
      Localize("CODE_POPUP_TUTORIAL"),
      [] { Redzone::Session::Current().Network().Tutorial().SendStartTutorial(); }, [] {});
}

// The way out to web pages for the menu's handlers. An address that is not configured is only
// logged, and without an openAddress service nothing happens.
void CanvasLobby::Open(const std::string& address) {
  if (address.empty()) {
    spdlog::info("lobby: no address is configured for this page");
    return;
  }
  if (services_.openAddress) services_.openAddress(address);
}

void CanvasLobby::MenuReview() { Open(addresses_.store); }
void CanvasLobby::MenuWiki() { Open(addresses_.guide); }
void CanvasLobby::GameRecommandTalon() { Open(addresses_.talon); }
void CanvasLobby::GameRecommandLumen() {
  Open(CurrentLanguage() == Language::KOREAN ? addresses_.lumenKorean : addresses_.lumen);
}

void CanvasLobby::ReviewFiveUnder() { Popup::Show(Localize("CODE_POPUP_REVIEW_UNDER")); }

// Without an account service this does nothing and tells the player nothing; CloudLoad behaves the
// same.
void CanvasLobby::CloudSave() {
  if (Redzone::Find(&Redzone::Session::account))
    Redzone::Session::Current().Account().SaveRecord(Redzone::Session::Current().Profile(),
                                                     Redzone::Session::Current().Match());
}

void CanvasLobby::CloudLoad() {
  if (Redzone::Find(&Redzone::Session::account))
    Redzone::Session::Current().Account().LoadRecord(Redzone::Session::Current().Profile(),
                                                     Redzone::Session::Current().Match());
}

void CanvasLobby::MenuQuit() {
  Popup::Show(Localize("CODE_POPUP_QUIT"), [] { engine::Application::Quit(); }, [] {});
}

// Shows at most one prompt per call and none after a tutorial. When both would be due, the review
// comes first and the share prompt is left to a later call. Each flag is set as its prompt is
// shown, whatever the player answers, so neither prompt comes twice for the same record.
void CanvasLobby::Review() {
  auto& profile = Redzone::Session::Current().Profile();
  auto& match = Redzone::Session::Current().Match();
  if (match.isTutorial) return;
  int32_t played = 0;
  // Matches are added up over the modes: two in one mode and one in another reach the 3 that the
  // share prompt needs.
  for (const auto& [mode, count] : profile.record.ModePlay) played += count;
  if (match.tempOrder <= 1 && !profile.record.Review) {
    SetShown(options_.review, true);
    profile.record.Review = true;
  } else if (played >= 3 && !profile.record.Share) {
    // The store page stands in when no share address is set. The callback takes a copy of the
    // link, since it runs after this method has ended.
    const std::string link = addresses_.share.empty() ? addresses_.store : addresses_.share;
    Popup::Show(
        Localize("CODE_POPUP_SHARE"),
        [link] {
          Platform::Share::ShareText(Localize("CODE_SHARE_SUBJECT"), link,
                                     [](const std::string& content) { Popup::Show(content); });
        },
        [] {});
    profile.record.Share = true;
  } else {
    return;
  }
  profile.Save();
}

void CanvasLobby::ShowPopup(const std::string& text, Action ok, Action cancel, const std::string& okKey,
                            const std::string& cancelKey) {
  Popup::Show(text, std::move(ok), std::move(cancel), okKey, cancelKey);
}

void CanvasLobby::OpenStorePage() { Open(addresses_.store); }

void CanvasLobby::QuitApplication() { engine::Application::Quit(); }

// Passes an update on to the game screen only if there is one and it is showing; a hidden screen
// is left alone.
void CanvasLobby::GameScreenUpdate() {
  if (!Redzone::Find(&Redzone::Session::profile)) return;
  auto* game = Redzone::Session::Current().gameScreen.get();
  if (game && game->node().activeInHierarchy()) game->UIUpdate();
}

}  // namespace UI
