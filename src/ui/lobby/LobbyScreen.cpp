// The lobby screen's assembly: every view in its drawing order.
#include "engine/Stage.h"
#include "ui/lobby/CanvasLobby.h"
#include "ui/lobby/LobbyPages.h"

namespace UI {

void BuildLobbyTitle(engine::Node& lobbyNode, CanvasLobby& lobby, bool dark, bool filesInMemory) {
  lobby.background_ = BuildLobbyBackground(lobbyNode, dark);
  lobby.status_ = BuildStatusLine(lobbyNode);

  engine::Node* pages = lobbyNode.AddChild("Pages");
  pages->rectTransform().SetStretch(0, 1, 0, 1);
  lobby.title_ = BuildTitlePage(*pages, lobby, filesInMemory);
}

void BuildLobbyPages(engine::Node& lobbyNode, CanvasLobby& lobby) {
  engine::Node* pages = lobbyNode.Find("Pages");
  if (!pages || lobby.menu_.page) return;
  // Built out of sight and moved in whole, so every view wakes with its
  // fields set, as it would under a screen not shown yet.
  engine::Node* staging = lobbyNode.AddChild("Staging");
  staging->SetActive(false);
  engine::Node* stagedPages = staging->AddChild("Pages");
  lobby.newGame_ = BuildNewGamePage(*stagedPages, lobby, lobby.title_);
  lobby.menu_ = BuildMenuPage(*stagedPages, lobby);
  lobby.messenger_ = BuildMessengerPage(*stagedPages, lobby);
  lobby.nation_ = BuildNationPage(*stagedPages, lobby);
  lobby.leaderboard_ = BuildLeaderboardPage(*stagedPages, lobby);
  lobby.ranking_ = BuildRankingPage(*stagedPages, lobby);
  lobby.room_ = BuildRoomPage(*stagedPages, lobby);
  lobby.guides_ = BuildGuidePages(*stagedPages, lobby);
  // Popups over the pages.
  lobby.options_ = BuildOptionPopups(*stagedPages, lobby);
  lobby.classPopup_ = BuildClassPopup(*stagedPages, lobby);
  lobby.wait_ = BuildWaitPopup(*stagedPages, lobby);
  lobby.win_ = BuildWinBanner(*staging);

  while (stagedPages->childCount() > 0) stagedPages->GetChild(0)->SetParent(pages);
  if (lobby.win_.banner) lobby.win_.banner->SetParent(&lobbyNode);
  engine::Destroy(staging);

  lobby.sprites_ = LoadLobbySprites(lobbyNode.stage().resources());
  lobby.PagesBuilt();
}

}  // namespace UI
