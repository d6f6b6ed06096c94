// The rankings page and the local statistics page.
#include "engine/Layout.h"
#include "ui/lobby/CanvasLobby.h"
#include "ui/lobby/LobbyPages.h"
#include "ui/lobby/LobbyView.h"
#include "ui/toolkit/Theme.h"

namespace UI {

using engine::Node;
using GameStruct::GameMode;
using namespace LobbyView;

// Builds the rankings view tree under `pages` and returns the nodes to fill later. The tab and
// back callbacks keep `lobby` by reference, so the lobby must outlive these nodes.
RankingPage BuildRankingPage(Node& pages, CanvasLobby& lobby) {
  RankingPage ranking;
  Node* page =
      PageWithBack(pages, "Ranking", "UI_RANKING_TITLE", [&lobby] { lobby.ShowPageMenu(); });
  Node* body = PageBody(*page);
  body->GetComponent<engine::VerticalLayoutGroup>()->spacing = 0;
  Node* tabs = Row(*body, "Tabs", 1);
  // Slots 0 to 2 are indexed by the numeric value of the city's mode and slot 3 is the total tab,
  // so every mode in kCities must have a value below 3.
  ranking.tabs.resize(4);
  char key = '1';
  for (const City& city : kCities) {
    const GameMode mode = city.mode;
    // The slot follows the mode while the shortcut digit follows the order of kCities: the first
    // city gets '1' whatever its mode's value is.
    ranking.tabs[static_cast<std::size_t>(mode)] = Tab(
        *tabs, city.node, key++, city.nameAlias, [&lobby, mode] { lobby.RankingTab(mode, false); });
  }
  // The true flag is what sets this tab apart from the SURVIVAL city tab, which passes the same
  // mode with false.
  ranking.tabs[3] = Tab(*tabs, "TOTAL", '4', "UI_RANKING_TOTAL",
                        [&lobby] { lobby.RankingTab(GameMode::SURVIVAL, true); });
  ranking.tabRow = tabs;
  Spacer(*body);
  ranking.infoText = Label(*body->AddChild("Info"), "", Role::Dim);
  Spacer(*body);
  Node* modeTitles = Row(*body, "ModeTitles");
  Cell(*modeTitles, "Rank", Localize("UI_RANKING_RANK"), 6, Role::Accent);
  Cell(*modeTitles, "Name", Localize("UI_RANKING_NAME"), 20, Role::Accent);
  Cell(*modeTitles, "Wins", Localize("UI_RANKING_WINS"), 10, Role::Accent);
  Cell(*modeTitles, "Kills", Localize("UI_RANKING_KILLS"), 10, Role::Accent);
  // Both title rows are built here and neither is hidden; they go back in `ranking` so that one
  // can be swapped for the other. Rank and Name have the same widths, 6 and 20, in both, so these
  // columns keep their place.
  Node* totalTitles = Row(*body, "TotalTitles");
  Cell(*totalTitles, "Rank", Localize("UI_RANKING_RANK"), 6, Role::Accent);
  Cell(*totalTitles, "Name", Localize("UI_RANKING_NAME"), 20, Role::Accent);
  Cell(*totalTitles, "Level", Localize("UI_RANKING_LEVEL"), 10, Role::Accent);
  ranking.empty = LabelRow(*body, "Empty", Localize("UI_RANKING_EMPTY"), Role::Dim);
  ranking.empty->SetActive(false);
  Node* area = body->AddChild("ListArea");
  // The flexible height lets the list take what the rows above leave over.
  area->AddComponent<engine::LayoutElement>()->flexibleHeight = 1;
  ranking.list = ScrollList(*area, "List");
  // The area has no layout group of its own, so its child is stretched over it by hand. Index 0
  // relies on ScrollList's node being the first child added to the area.
  area->GetChild(0)->rectTransform().SetStretch(0, 0, 0, 0);
  ranking.modeTitles = modeTitles;
  ranking.totalTitles = totalTitles;
  ranking.page = page;
  return ranking;
}

LeaderboardPage BuildLeaderboardPage(Node& pages, CanvasLobby& lobby) {
  LeaderboardPage board;
  Node* page = PageWithBack(pages, "Leaderboard", "UI_LEADERBOARD_TITLE",
                            [&lobby] { lobby.ShowPageMenu(); });
  Node* body = PageBody(*page);
  body->GetComponent<engine::VerticalLayoutGroup>()->spacing = 0;
  Node* tabs = Row(*body, "Tabs", 1);
  // One slot for each city mode and no total tab, so here too the mode's value is the index.
  board.tabs.resize(3);
  char key = '1';
  for (const City& city : kCities) {
    const GameMode mode = city.mode;
    board.tabs[static_cast<std::size_t>(mode)] =
        Tab(*tabs, city.node, key++, city.nameAlias, [&lobby, mode] { lobby.Leaderboard(mode); });
  }
  board.tabRow = tabs;
  Spacer(*body);
  Node* portraitRow = Row(*body, "Class");
  Node* portrait = portraitRow->AddChild("Portrait");
  portrait->AddComponent<engine::LayoutElement>()->preferredWidth = 2;
  board.classImage = portrait->AddComponent<engine::Image>();
  board.classText = Cell(*portraitRow, "Text", "", 0);
  Spacer(*body);
  // Each call appends an empty label to the body, so the order of the calls below is the order of
  // the lines on the page.
  auto line = [&](const char* name) { return Label(*body->AddChild(name), ""); };
  board.timeText = line("Time");
  board.liveText = line("Live");
  board.killText = line("Kill");
  board.maxKillText = line("MaxKill");
  board.surviveText = line("Survive");
  board.page = page;
  return board;
}

}  // namespace UI
