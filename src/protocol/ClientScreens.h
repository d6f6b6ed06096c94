#pragma once
// What the message handlers need from the screens: the lobby (the scene
// hands it to the network manager), the game screen and the tutorial overlay
// (the session holds them). The screens' folders implement these, so the
// handlers never include a screen's header.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/Enums.h"
#include "model/Records.h"

namespace Protocol {

// One member of a custom room as the room update lists it.
struct LobbyPlayer {
  int32_t ID = 0;
  std::string Name;
  GameStruct::PlayerClassType Class = GameStruct::PlayerClassType::SPECIAL_FORCES;
  GameStruct::TeamType Team = GameStruct::TeamType::RED;
};

class IClientScreens {
 public:
  using Action = std::function<void()>;

  virtual ~IClientScreens() = default;

  // The one modal message box: a finished text, the OK and cancel actions
  // (empty: the button only closes) and the keys of the two labels.
  virtual void ShowPopup(const std::string& text, Action ok = {}, Action cancel = {},
                         const std::string& okKey = "CODE_POPUP_OK",
                         const std::string& cancelKey = "CODE_POPUP_CANCEL") = 0;

  // The lobby's main menu (the player's state becomes LOBBY) and its
  // new-game page after a refused name.
  virtual void ShowPageMenu() = 0;
  virtual void Rename() = 0;

  // The application's own page in the store, then nothing else.
  virtual void OpenStorePage() = 0;
  virtual void QuitApplication() = 0;

  // The game screen's refresh after a message, when that screen is shown.
  virtual void GameScreenUpdate() {}

  // The lobby's answers to matchmaking, rankings, the win notice and rooms.
  virtual void ShowWaitPopup() {}
  virtual void ShowWaitPopupCount(int32_t /*count*/) {}
  // The match begins: the lobby hides, the game screen shows, state ZONE.
  virtual void ToGame() {}
  virtual void ShowRankingList(const std::vector<GameStruct::GameRanking>& /*list*/, GameStruct::GameMode /*mode*/) {}
  virtual void ShowTotalRankingList(const std::vector<GameStruct::TotalRanking>& /*list*/) {}
  // A finished text.
  virtual void ShowWinNotify(const std::string& /*content*/) {}
  virtual void ShowRoomLobby() {}
  virtual void UpdateRoomLobby(int32_t /*roomId*/, int32_t /*ownerId*/, GameStruct::GameMode /*mode*/,
                               int32_t /*maxUser*/, const std::vector<LobbyPlayer>& /*members*/) {}
};

// The game screen's layouts, by what the player is doing.
enum class UIMode : int { ZONE = 0, BATTLE = 1, PROGRESS = 2, LOBBY = 3, SMOKE = 4 };

enum class EffectType : int {
  DEATH = 0,
  AERIAL = 1,
  RADIO = 2,
  FIREBOMB = 3,
  GRENADE = 4,
  SMOKE = 5,
  FLASHBOMB = 6,
  RAIN = 7,
};

// What the zone, battle, game and tutorial handlers show on the game screen.
class IGameScreen {
 public:
  // Zones in the map's answer (a 5 x 5 grid).
  static constexpr int MAP_CELLS = 25;

  virtual ~IGameScreen() = default;

  virtual void ChangeMode(UIMode mode) = 0;
  virtual void ChangeBackground(const std::string& name) = 0;
  virtual void StartVaccineTimer(float max) = 0;
  virtual void ShowInventoryItem(GameStruct::ItemType type) = 0;
  virtual void InventoryUpdate() = 0;
  virtual void UpdateMinimapRadial(int left, int right, int top, int down) = 0;
  virtual void UpdateMinimapMe() = 0;
  virtual void UpdateMinimapTeam(const std::vector<int32_t>& zoneList) = 0;
  virtual void UpdateMinimapAerial(int32_t center, const std::vector<int32_t>& zoneList, bool active) = 0;
  virtual void UpdateMinimapOther(int32_t zoneId) = 0;
  virtual void UpdateMinimapSupply(int32_t zoneId) = 0;
  virtual void ShowMap(const std::vector<int32_t>& zoneList) = 0;
  virtual void SetZoneName(const std::string& name) = 0;
  virtual bool MapShown() const = 0;
  virtual void AllPopupClose() = 0;
  virtual void ShowEffect(EffectType type, bool active) = 0;
  virtual void ShowTargetList(const std::vector<GameStruct::SniperTarget>& list) = 0;
  virtual void ShowNPCInfo(const GameStruct::NPC& npc) = 0;
  virtual void HideNPCInfo() = 0;
  virtual void ShowResultPopup(const std::string& detail, bool death, const std::string& cause = {}) = 0;
};

// The tutorial's overlay on the game screen.
class ITutorialOverlay {
 public:
  using Progress = std::function<void(int32_t step)>;

  virtual ~ITutorialOverlay() = default;

  // Builds the overlay at the first call and gives it the two progress
  // callbacks (kept when it has them); false when the screen has no overlay.
  virtual bool Open(Progress sendProgress, Progress reportProgress) = 0;
  virtual void ShowTutorial(int32_t index) = 0;
  // The step whose button the overlay waits for, 0 for none.
  virtual int32_t AwaitedStep() const = 0;
  virtual void PlayerDid(int32_t step) = 0;
};

}  // namespace Protocol
