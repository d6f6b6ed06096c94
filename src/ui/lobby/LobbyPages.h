#pragma once
// The lobby's views: one builder per page or popup, each returning the
// widgets its controller (CanvasLobby) works with. The builders wire the
// buttons to the controller's operations and leave every page hidden.
#include <memory>
#include <vector>

#include "engine/Node.h"
#include "engine/Resources.h"
#include "engine/Widgets.h"

namespace Data {
class DataGame;
}

namespace UI {

class CanvasLobby;

using NodeRef = engine::Handle<engine::Node>;
using TextRef = engine::Handle<engine::Text>;
using ImageRef = engine::Handle<engine::Image>;
using InputRef = engine::Handle<engine::InputField>;
using SpriteList = std::vector<std::shared_ptr<const engine::Sprite>>;

// The random backgrounds behind every page.
struct LobbyBackground {
  ImageRef image;
  SpriteList sprites;
};

// Battery and clock in the top-right corner.
struct StatusLine {
  NodeRef battery, time;
  TextRef batteryText, timeText;
};

struct TitlePage {
  NodeRef page;
};

struct NewGamePage {
  NodeRef page;
  InputRef input;
};

// The main menu with the profile box.
struct MenuPage {
  NodeRef page;
  TextRef nameText, levelText, expText, dayText;
  ImageRef expBar;
  NodeRef newBadge;  // the messenger entry's unread mark
  NodeRef recommandButton, wikiButton;
};

// The city page and its information popup.
struct NationPage {
  NodeRef page;
  NodeRef cities;
  NodeRef infoPopup;
  TextRef infoName, infoText;
};

// The room page: the create form, the join form and the room lobby.
struct RoomPage {
  NodeRef page;
  NodeRef createForm, joinForm, lobby;
  NodeRef cities;
  std::vector<NodeRef> cityMarks;  // by mode
  TextRef sizeText;
  InputRef passwordInput, numberInput, joinPasswordInput;
  TextRef userText, idText, nationText, teamLabel;
  ImageRef nationImage, teamImage;
  NodeRef teamButton, startButton, userList;
};

// Rankings by mode and in total: tabs SEOUL, TOKYO, NEWYORK, Total.
struct RankingPage {
  NodeRef page;
  NodeRef tabRow;
  std::vector<ImageRef> tabs;
  NodeRef modeTitles, totalTitles, list;
  NodeRef empty;  // "no entries yet", over an empty list
  TextRef infoText;
};

// The local statistics by mode, with the favourite class's portrait.
struct LeaderboardPage {
  NodeRef page;
  NodeRef tabRow;
  std::vector<ImageRef> tabs;
  TextRef timeText, liveText, killText, maxKillText, surviveText, classText;
  ImageRef classImage;
};

// The messenger with the lobby log, the report popup and the report list.
struct MessengerPage {
  NodeRef page;
  InputRef input;
  NodeRef reportPopup;
  TextRef reportName;
  engine::Handle<engine::Button> reportButton;
  NodeRef reportList, reportListInfo, reportListNames;
};

// Pages shown over the page below: other games, the manual, the modes.
struct GuidePages {
  NodeRef recommand, talon, lumen;
  NodeRef manual, mode;
};

// Options, theme, language and the review prompt.
struct OptionPopups {
  NodeRef option;
  engine::Handle<engine::Toggle> vibrationToggle, notifyToggle;
  NodeRef skin, skinBlackMark, skinWhiteMark;
  NodeRef lang;
  engine::Handle<engine::Dropdown> langDropdown;
  NodeRef review;
};

// The class choice before a match.
struct ClassPopup {
  NodeRef popup, list, matchButtons;
};

// The queue's wait popup.
struct WaitPopup {
  NodeRef popup;
  ImageRef background;
  NodeRef title;  // its children "Seoul", "Tokyo", "Newyork"
  TextRef text;
};

struct WinBanner {
  NodeRef banner;
  TextRef text;
};

// Tab looks (0 not selected, 1 selected), room city images by mode, member
// badges (none, RED, BLUE) and the team button's looks by team.
struct LobbySprites {
  SpriteList tab, roomNation, roomTeamUser, roomTeamButton;
};

LobbyBackground BuildLobbyBackground(engine::Node& lobbyNode, bool dark);
StatusLine BuildStatusLine(engine::Node& lobbyNode);
TitlePage BuildTitlePage(engine::Node& pages, CanvasLobby& lobby, bool filesInMemory);
NewGamePage BuildNewGamePage(engine::Node& pages, CanvasLobby& lobby, const TitlePage& title);
MenuPage BuildMenuPage(engine::Node& pages, CanvasLobby& lobby);
NationPage BuildNationPage(engine::Node& pages, CanvasLobby& lobby);
RoomPage BuildRoomPage(engine::Node& pages, CanvasLobby& lobby);
RankingPage BuildRankingPage(engine::Node& pages, CanvasLobby& lobby);
LeaderboardPage BuildLeaderboardPage(engine::Node& pages, CanvasLobby& lobby);
MessengerPage BuildMessengerPage(engine::Node& pages, CanvasLobby& lobby);
GuidePages BuildGuidePages(engine::Node& pages, CanvasLobby& lobby);
OptionPopups BuildOptionPopups(engine::Node& pages, CanvasLobby& lobby);
ClassPopup BuildClassPopup(engine::Node& pages, CanvasLobby& lobby);
WaitPopup BuildWaitPopup(engine::Node& pages, CanvasLobby& lobby);
WinBanner BuildWinBanner(engine::Node& lobbyNode);
LobbySprites LoadLobbySprites(const engine::ResourceStore& store);

// The backgrounds of a theme that the store holds.
SpriteList LobbyBackgrounds(const engine::ResourceStore& store, bool dark);

// The row templates the lobby instantiates (CanvasLobby::CLASS_LIST and the
// others) and the pictures the sprite manifest may lack: backgrounds, tabs,
// room badges, and a portrait for every class of `game`'s table.
void RegisterLobbyTemplates(engine::ResourceStore& store, const Data::DataGame* game);

// The lobby's views under `lobbyNode`, handed to `lobby`, in two steps: what
// the title page shows (the background of the dark or light set, the status
// line, the title page; `filesInMemory`: it says nothing is kept), then, once
// the title is painted, every other page and popup and the win banner. The
// second step does nothing once they are built.
void BuildLobbyTitle(engine::Node& lobbyNode, CanvasLobby& lobby, bool dark, bool filesInMemory);
void BuildLobbyPages(engine::Node& lobbyNode, CanvasLobby& lobby);

}  // namespace UI
