#pragma once
// What the message handlers need from the screens. The scene implements it
// and hands it to the network manager, so the handlers never include a
// screen's header.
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

}  // namespace Protocol
