#pragma once
// The lobby screen's controller: the title page, the new-game page, the main
// menu with the profile, page switching, the back key, options, theme,
// language, the prompts and the status line. Its views are built by the
// builders of LobbyPages.h; only one page is shown at a time.
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/Record.h"
#include "data/RecordTime.h"
#include "engine/Widgets.h"
#include "model/Enums.h"
#include "model/Records.h"
#include "protocol/ClientScreens.h"
#include "ui/lobby/LobbyPages.h"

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
  void CloudSave();
  void CloudLoad();

  // Matchmaking (LobbyMatch.cpp): the city page, the class popup, the wait popup.
  void MenuPracticeStart();
  void SelectCity(GameStruct::GameMode mode);
  void ShowCityInfo(GameStruct::GameMode mode);
  void ChooseClass(GameStruct::PlayerClassType type);
  void StartMatch();
  void StartRewardMatch();
  void CancelMatch();
  // Rooms: the create and join forms and the room lobby.
  void MenuRoomCreate();
  void MenuRoomJoin();
  void RoomSelectCity(GameStruct::GameMode mode);
  void RoomMaxUserChange(int delta);
  void RoomCreate();
  void RoomJoin();
  void RoomBack();
  void RoomStart();
  void RoomClass();
  void RoomTeam();
  // The size limits of a room of `mode`: first the largest, then at least 2.
  static int32_t ClampRoomSize(GameStruct::GameMode mode, int32_t size);
  // The room number field: a decimal integer, empty is 0; nothing for any other text.
  static std::optional<int32_t> ParseRoomNumber(const std::string& text);

  // Rankings and statistics (LobbyRanking.cpp).
  void MenuRanking();
  void RankingTab(GameStruct::GameMode mode, bool total);
  void Leaderboard(GameStruct::GameMode mode);
  // The mode the ranking and statistics pages open with.
  static GameStruct::GameMode DefaultMode(GameStruct::Language lang);
  struct ModeStatistics {
    float bestTime = 0, averageTime = 0;
    float liveAll = 0, liveRecent = 0;
    int32_t kills = 0, plays = 0, maxKill = 0, wins = 0;
    GameStruct::PlayerClassType favourite = GameStruct::PlayerClassType::SNIPER;
  };
  static ModeStatistics Statistics(const Data::Record& record, GameStruct::GameMode mode, Data::DateTime now);

  // The messenger (LobbyMessenger.cpp).
  void SendChat();
  void ShowReportPopup(const std::string& name);
  void ShowReportList();
  void RemoveReport();
  void ChatNotifyUpdate();
  // Called by other screens.
  void Rename() override;
  void Review();

  // IClientScreens for the handlers.
  void ShowPopup(const std::string& text, Action ok, Action cancel, const std::string& okKey,
                 const std::string& cancelKey) override;
  void OpenStorePage() override;
  void QuitApplication() override;
  void GameScreenUpdate() override;
  void ShowWaitPopup() override;
  void ShowWaitPopupCount(int32_t count) override;
  void ToGame() override;
  void ShowRankingList(const std::vector<GameStruct::GameRanking>& list, GameStruct::GameMode mode) override;
  void ShowTotalRankingList(const std::vector<GameStruct::TotalRanking>& list) override;
  void ShowWinNotify(const std::string& content) override;
  void ShowRoomLobby() override;
  void UpdateRoomLobby(int32_t lobbyId, int32_t ownerId, GameStruct::GameMode mode, int32_t maxUser,
                       const std::vector<Protocol::LobbyPlayer>& playerList) override;

  // The list rows' templates.
  static constexpr const char* CLASS_LIST = "Prefabs/UI/Class List";
  static constexpr const char* LOBBY_USER_LIST = "Prefabs/UI/Lobby User List";
  static constexpr const char* GAME_RANKING_LIST = "Prefabs/UI/Game Ranking List";
  static constexpr const char* TOTAL_RANKING_LIST = "Prefabs/UI/Total Ranking List";
  static constexpr const char* REPORT_LIST = "Prefabs/UI/Report List";
  static constexpr const char* WIN_CLIP = "Lobby Message";

  // Days since the profile's start day, counting the first as 1.
  static int SurvivalDay(Data::DateTime startDay, Data::DateTime now);
  // The status line's texts.
  static std::string BatteryText(float level);
  static std::string ClockText(Data::DateTime now);

  // The views, for the screens' tests.
  const MenuPage& menu() const { return menu_; }
  const RoomPage& room() const { return room_; }
  const RankingPage& ranking() const { return ranking_; }
  const LeaderboardPage& leaderboard() const { return leaderboard_; }
  const MessengerPage& messenger() const { return messenger_; }
  const OptionPopups& options() const { return options_; }
  const ClassPopup& classPopup() const { return classPopup_; }
  const WinBanner& win() const { return win_; }
  const LobbySprites& sprites() const { return sprites_; }
  // The city lists, TOKYO first in Japanese: cities, statistics tabs,
  // ranking tabs, room creation.
  std::vector<NodeRef> CityLists() const;

  // The language popup with its drop-down selected.
  void MenuLanguage();
  // The backgrounds of the theme now set.
  void RefreshBackground(bool dark);

  // Wiring and state.
  engine::Handle<engine::Node> gameCanvas;
  int32_t roomMaxUser = 2;
  std::string selectReportUser;

  std::mt19937 rng{std::random_device{}()};

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update(float dt) override;
  bool NeedsFrames() const override { return false; }

 private:
  // One row of the page table: 1 shown, 0 hidden, -1 unchanged.
  struct PageRow {
    int touch, newGame, battery, time, menu, messenger, nation, leaderboard, ranking, recommand, manual, room, mode,
        popups;
  };
  void ApplyRow(const PageRow& row);
  void HidePopups();
  void UpdateProfile();
  void UpdateStatusLine();
  void Open(const std::string& address);
  void PlayButton();
  void BuildClassList();
  void ShowRoomPart(engine::Node* part);
  void UpdateRoomSize();
  void SelectTab(const std::vector<engine::Handle<engine::Image>>& tabs, std::size_t selected);
  void ShowRanking(bool total);
  void RefreshReportList();

  // The pages after the title are built: set them up as Awake and OnEnable
  // would have.
  void PagesBuilt();
  void UpdateDay();
  // The title's touch, once the connection is made or has failed.
  void TouchConnected();
  engine::Routine TouchWhenConnected();
  // Longest wait for a connection under way before the touch calls it lost.
  static constexpr double kConnectWaitSeconds = 5;

  friend void BuildLobbyTitle(engine::Node& lobbyNode, CanvasLobby& lobby, bool dark, bool filesInMemory);
  friend void BuildLobbyPages(engine::Node& lobbyNode, CanvasLobby& lobby);
  LobbyBackground background_;
  StatusLine status_;
  TitlePage title_;
  NewGamePage newGame_;
  MenuPage menu_;
  MessengerPage messenger_;
  NationPage nation_;
  LeaderboardPage leaderboard_;
  RankingPage ranking_;
  RoomPage room_;
  GuidePages guides_;
  OptionPopups options_;
  ClassPopup classPopup_;
  WaitPopup wait_;
  WinBanner win_;
  LobbySprites sprites_;

  LobbyServices services_;
  LobbyAddresses addresses_;
  int lastMinute_ = -1;
  bool chatFetched_ = false;
  bool tutorialAsked_ = false;
  bool pagesBuilt_ = false;
  bool touchWaiting_ = false;
};

}  // namespace UI
