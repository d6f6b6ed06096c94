#pragma once
// The lobby screen's controller: the title page, the new-game page, the main
// menu with the profile, page switching, the back key, options, theme,
// language, the prompts and the status line. The scene builds the pages and
// sets the fields; only one page is shown at a time.
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/RecordTime.h"
#include "engine/Widgets.h"
#include "model/Enums.h"
#include "protocol/ClientScreens.h"

namespace UI {

// The addresses the lobby opens; settings, empty when not configured.
struct LobbyAddresses {
  std::string store;  // the game's own store page, also the shared link when share is empty
  std::string guide;
  std::string share;
  std::string talon;
  std::string lumen;
  std::string lumenKorean;
};

// What the lobby asks of the system.
struct LobbyServices {
  // Battery level 0..1; negative when the system reports none.
  std::function<float()> batteryLevel;
  std::function<Data::DateTime()> clock;
  // Opens an address outside the game (or shows it when nothing can).
  std::function<void(const std::string& address)> openAddress;
  // Called after optBlack changed: the scene repaints itself.
  std::function<void()> themeChanged;
};

class CanvasLobby : public engine::Behaviour, public Protocol::IClientScreens {
 public:
  CanvasLobby(LobbyServices services, LobbyAddresses addresses);
  ~CanvasLobby() override;

  // The lobby of the running scene, or nullptr.
  static CanvasLobby* Instance();

  // Buttons.
  void TouchStart();
  void NewGameStart();
  void ShowPageMenu() override;
  void ShowPageMenuRoom();
  void MenuRoom();
  void MenuMessenger();
  void MenuLeaderboard();
  void MenuRecommand();
  void MenuManual();
  void MenuMode();
  void MenuStart();
  void MenuStartRoom();
  void MenuSetting();
  void ShowSkinPopup();
  void SetSkin(bool black);
  void MenuTutorial();
  void MenuReview();
  void MenuWiki();
  void GameRecommandTalon();
  void GameRecommandLumen();
  void OptionVibration(bool value);
  void OptionNotify(bool value);
  void RestartLang();
  void ReviewFiveUnder();
  void MenuQuit();
  // Called by other screens.
  void Rename() override;
  void Review();

  // IClientScreens for the handlers.
  void ShowPopup(const std::string& text, Action ok, Action cancel, const std::string& okKey,
                 const std::string& cancelKey) override;
  void OpenStorePage() override;
  void QuitApplication() override;
  void GameScreenUpdate() override;

  // Days since the profile's start day, counting the first as 1.
  static int SurvivalDay(Data::DateTime startDay, Data::DateTime now);
  // The status line's texts.
  static std::string BatteryText(float level);
  static std::string ClockText(Data::DateTime now);

  // Scene elements.
  std::vector<std::shared_ptr<const engine::Sprite>> sprBackground;
  engine::Handle<engine::Image> backgroundImg;
  engine::Handle<engine::Node> pageTouch, pageTopBattery, pageTopTime, pageNewGame, pageMenu, pageMessenger,
      pageNation, pageLeaderboard, pageRanking, pageRecommand, pageManual, pageRoom, pageMode;
  engine::Handle<engine::Node> popupClass, popupWait, popupOption, popupSkin, popupLang, popupReview;
  engine::Handle<engine::Dropdown> langDropdown;
  engine::Handle<engine::Text> survivalDayText;
  engine::Handle<engine::Node> gameCanvas;
  int32_t roomMaxUser = 2;
  std::string selectReportUser;

  // The profile, the status line and the controls the operations read.
  engine::Handle<engine::Text> nameText, levelText, expText, batteryText, timeText;
  engine::Handle<engine::Image> expBar;
  engine::Handle<engine::InputField> newGameInput;
  engine::Handle<engine::Toggle> vibrationToggle, notifyToggle;
  engine::Handle<engine::Node> skinBlackMark, skinWhiteMark;
  engine::Handle<engine::Node> recommandTalon, recommandLumen, menuRecommandButton, menuWikiButton;
  // The city lists; TOKYO goes first in Japanese.
  std::vector<engine::Handle<engine::Node>> cityLists;

  std::mt19937 rng{std::random_device{}()};

 protected:
  void Awake() override;
  void OnEnable() override;
  void Update(float dt) override;
  bool NeedsFrames() const override { return false; }

 private:
  struct PageRow;
  void ApplyRow(const PageRow& row);
  void HidePopups();
  void UpdateProfile();
  void UpdateStatusLine();
  void Open(const std::string& address);
  void PlayButton();

  LobbyServices services_;
  LobbyAddresses addresses_;
  int lastMinute_ = -1;
};

}  // namespace UI
