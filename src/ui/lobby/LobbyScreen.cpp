// The lobby screen's assembly: every view in its drawing order.
#include "engine/Stage.h"
#include "ui/lobby/CanvasLobby.h"
#include "ui/lobby/LobbyPages.h"

namespace UI {

void BuildLobbyScreen(engine::Node& lobbyNode, CanvasLobby& lobby, bool dark, bool filesInMemory) {
  lobby.background_ = BuildLobbyBackground(lobbyNode, dark);
  lobby.status_ = BuildStatusLine(lobbyNode);

  engine::Node* pages = lobbyNode.AddChild("Pages");
  pages->rectTransform().SetStretch(0, 1, 0, 1);
  lobby.title_ = BuildTitlePage(*pages, lobby, filesInMemory);
  lobby.newGame_ = BuildNewGamePage(*pages, lobby, lobby.title_);
  lobby.menu_ = BuildMenuPage(*pages, lobby);
  lobby.messenger_ = BuildMessengerPage(*pages, lobby);
  lobby.nation_ = BuildNationPage(*pages, lobby);
  lobby.leaderboard_ = BuildLeaderboardPage(*pages, lobby);
  lobby.ranking_ = BuildRankingPage(*pages, lobby);
  lobby.room_ = BuildRoomPage(*pages, lobby);
  lobby.guides_ = BuildGuidePages(*pages, lobby);
  // Popups over the pages.
  lobby.options_ = BuildOptionPopups(*pages, lobby);
  lobby.classPopup_ = BuildClassPopup(*pages, lobby);
  lobby.wait_ = BuildWaitPopup(*pages, lobby);

  lobby.win_ = BuildWinBanner(lobbyNode);
  lobby.sprites_ = LoadLobbySprites(lobbyNode.stage().resources());
}

}  // namespace UI
