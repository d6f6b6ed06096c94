// The lobby's shell: background, status line, title, new game, the menu,
// the guide pages and the win banner.
#include "data/MatchState.h"
#include "engine/Layout.h"
#include "engine/Stage.h"
#include "session/Session.h"
#include "ui/lobby/CanvasLobby.h"
#include "ui/lobby/LobbyPages.h"
#include "ui/lobby/LobbyView.h"
#include "ui/toolkit/Theme.h"

namespace UI {

using engine::Color;
using engine::KeyCode;
using engine::Node;
using namespace LobbyView;

namespace {

// Three strings drawn under each other form one picture. Each is 28 characters wide, which is the
// 28 by 3 box BuildTitlePage gives them; a change to the art must keep the rows equal and the box
// in step.
constexpr const char* kTitleArt[] = {
    "█▀█ █▀▀ █▀▄ ▀▀█ █▀█ █▄ █ █▀▀",
    "█▀▄ █▀▀ █ █ ▄▀  █ █ █ ▀█ █▀▀",
    "▀ ▀ ▀▀▀ ▀▀  ▀▀▀ ▀▀▀ ▀  ▀ ▀▀▀",
};

}  // namespace

// Sets no sprite on the image. It returns the image along with the sprites of the chosen theme, so
// the choice among them is left to the caller.
LobbyBackground BuildLobbyBackground(Node& lobbyNode, bool dark) {
  Node* background = lobbyNode.AddChild("Background");
  auto* image = background->AddComponent<engine::Image>();
  image->raycastTarget = false;
  return {image, LobbyBackgrounds(lobbyNode.stage().resources(), dark)};
}

StatusLine BuildStatusLine(Node& lobbyNode) {
  Node* top = lobbyNode.AddChild("Top");
  // Both anchors lie on the top edge, from the left side to the right, so the line follows the
  // screen's width; the size adds nothing to that width and gives a height of 1.
  top->rectTransform().anchorMin = {0, 0};
  top->rectTransform().anchorMax = {1, 0};
  top->rectTransform().sizeDelta = {0, 1};
  Node* battery = top->AddChild("Battery");
  // Offsets count inwards from the right edge. The clock is 7 wide and ends 1 in, so it reaches to
  // 8; the battery ends 10 in, which leaves two columns between them.
  battery->rectTransform().Anchor({1, 0}, 5, 1, {-10, 0});
  auto* batteryText = Label(*battery, "", Role::Dim);
  batteryText->alignment = engine::TextAnchor::UpperRight;
  Node* time = top->AddChild("Time");
  time->rectTransform().Anchor({1, 0}, 7, 1, {-1, 0});
  auto* timeText = Label(*time, "", Role::Dim);
  timeText->wrap = false;
  return {battery, time, batteryText, timeText};
}

// The whole page is one button: a click on it calls TouchStart. The art, the prompt and the quit
// entry are laid over it, placed by fractions of the page's height so they keep their order on
// other screen sizes.
TitlePage BuildTitlePage(Node& pages, CanvasLobby& lobby, bool filesInMemory) {
  Node* page = pages.AddChild("Touch");
  // The clear image shows nothing but gives the button an area to be hit across the page.
  page->AddComponent<engine::Image>()->color = Color::clear;
  auto* touch = page->AddComponent<engine::Button>();
  touch->onClick.AddListener([&lobby] { lobby.TouchStart(); });
  Node* art = Column(*page, "Art");
  art->rectTransform().Anchor({0.5f, 0.4f}, 28, 3);
  for (const char* line : kTitleArt) {
    auto* t = Label(*art->AddChild("Line"), line, Role::Accent);
    t->wrap = false;
  }
  Node* press = LabelRow(*page, "Press", Localize("UI_TITLE_PRESS_KEY"));
  press->rectTransform().Anchor({0.5f, 0.7f}, 60, 1);
  press->GetComponent<engine::Text>()->alignment = engine::TextAnchor::MiddleCenter;
  // The notice exists only when files are held in memory. It sits at 0.8 of the height, under the
  // prompt at 0.7, so the prompt does not move when it is absent.
  if (filesInMemory) {
    Node* notice = LabelRow(*page, "Notice", Localize("UI_TITLE_MEMORY_ONLY"), Role::Accent);
    notice->rectTransform().Anchor({0.5f, 0.8f}, 76, 2);
    notice->GetComponent<engine::Text>()->alignment = engine::TextAnchor::MiddleCenter;
  }
  Node* foot = page->AddChild("Foot");
  foot->rectTransform().Anchor({1, 1}, 24, 1, {-1, 0});
  Flag(
      KeyButton(*foot, "Quit", "Esc", "UI_MENU_QUIT", std::nullopt, [&lobby] { lobby.MenuQuit(); }),
      0);
  // Relies on the quit button being the first child of Foot and carrying its text on its own node.
  // A child added before it would get the alignment instead.
  foot->GetChild(0)->GetComponent<engine::Text>()->alignment = engine::TextAnchor::UpperRight;
  return {page};
}

// Takes the finished title page because Back returns there, so BuildTitlePage has to run first.
// Submitting the field and pressing the start button both lead to NewGameStart.
NewGamePage BuildNewGamePage(Node& pages, CanvasLobby& lobby, const TitlePage& title) {
  Node* page = Page(pages, "NewGame", "UI_NEWGAME_TITLE");
  Node* body = PageBody(*page);
  body->rectTransform().SetStretch(4, 3, 4, 2);
  Node* field = body->AddChild("Input");
  auto* input = field->AddComponent<engine::InputField>();
  input->placeholder = Localize("UI_NEWGAME_INPUT");
  input->characterLimit = 16;
  // The submitted text is ignored here, since NewGameStart takes no argument; the field is
  // returned so the controller can read it.
  input->onSubmit.AddListener([&lobby](const std::string&) { lobby.NewGameStart(); });
  field->AddComponent<engine::LayoutElement>()->preferredHeight = 1;
  KeyButton(*body, "Start", "Enter", "UI_NEWGAME_START", std::nullopt,
            [&lobby] { lobby.NewGameStart(); });
  // The callback keeps its own handles. Capturing the title parameter by reference would tie the
  // button to an object that may not outlive this call.
  engine::Handle<Node> touch = title.page;
  engine::Handle<Node> self = page;
  Flag(KeyButton(*body, "Back", "Esc", "UI_BACK", std::nullopt,
                 [self, touch] {
                   // Each page is tested on its own, so a missing one does not stop the other from
                   // being switched.
                   if (self) self->SetActive(false);
                   if (touch) touch->SetActive(true);
                 }),
       10);
  return {page, input};
}

namespace {

// The profile box: name, level, experience with its bar, the day count.
void BuildProfile(Node& page, MenuPage& menu) {
  Node* profile = page.AddChild("Profile");
  // Of the height of 8, the inset takes one line above and one below. That leaves six: name,
  // level, experience, bar and day use five, and the spacer has the rest.
  profile->rectTransform().SetRect(2, 1, 28, 8);
  Panel(*profile);
  profile->AddComponent<engine::Outline>()->style = engine::Outline::Style::Rounded;
  MarkRole(*profile, Role::Frame);
  Node* lines = Column(*profile, "Lines");
  lines->rectTransform().SetStretch(2, 1, 2, 1);
  auto* name = Label(*lines->AddChild("Name"), "", Role::Accent);
  name->bold = true;
  name->richText = false;  // a player's name is plain text
  name->wrap = false;
  menu.nameText = name;
  menu.levelText = Label(*lines->AddChild("Level"), "");
  menu.expText = Label(*lines->AddChild("Exp"), "", Role::Dim);
  Node* bar = lines->AddChild("Bar");
  auto* barImage = bar->AddComponent<engine::Image>();
  // A filled image can be drawn in part, which lets the bar's length follow the experience; the
  // controller gets it as expBar.
  barImage->type = engine::ImageType::Filled;
  MarkRole(*bar, Role::Accent);
  bar->AddComponent<engine::LayoutElement>()->preferredHeight = 1;
  menu.expBar = barImage;
  // Takes up the free height, which pushes the day count to the bottom of the box.
  Spacer(*lines);
  menu.dayText = Label(*lines->AddChild("Day"), "", Role::Dim);
}

}  // namespace

// The page is hidden before its contents are added. BuildProfile writes its text handles into the
// same MenuPage that the entries below complete, so one struct carries both halves to the
// controller.
MenuPage BuildMenuPage(Node& pages, CanvasLobby& lobby) {
  MenuPage menu;
  Node* page = pages.AddChild("Menu");
  page->AddComponent<engine::Image>()->color = Color::clear;
  page->SetActive(false);
  menu.page = page;
  BuildProfile(*page, menu);

  Node* entries = Column(*page, "Entries");
  // The left inset of 33 keeps the entries clear of the profile box, which starts at column 2 and
  // is 28 wide.
  entries->rectTransform().SetStretch(33, 1, 2, 1);
  // The shortcut letters on this page must differ. That is why some are not the entry's first
  // letter: Start has S, so Setting uses O, and Room has R, so Ranking uses K. A new entry needs a
  // letter not yet taken.
  KeyButton(*entries, "Start", "S", "UI_MENU_START", KeyCode('s'),
            [&lobby] { lobby.MenuStartRoom(); });
  KeyButton(*entries, "Practice", "P", "UI_MENU_PRACTICE", KeyCode('p'),
            [&lobby] { lobby.MenuPracticeStart(); });
  // The room state is read at the click, not when the menu is built, so the same entry opens the
  // current room or the create form as things stand at that moment.
  KeyButton(*entries, "Room", "R", "UI_MENU_ROOM", KeyCode('r'), [&lobby] {
    if (Redzone::Session::Current().Match().inRoom)
      lobby.MenuRoom();
    else
      lobby.MenuRoomCreate();
  });
  // The button's node is kept because the unread badge is hung beneath it and so moves with the
  // entry.
  Node* messengerEntry =
      &KeyButton(*entries, "Messenger", "M", "UI_MENU_MESSENGER", KeyCode('m'), [&lobby] {
         lobby.MenuMessenger();
       })->node();
  // The unread badge at the end of the messenger entry.
  Node* badge = messengerEntry->AddChild("New");
  badge->rectTransform().Anchor({1, 0}, 6, 1, {0, 0});
  auto* badgeText = Label(*badge, Localize("UI_MENU_NEW"), Role::Accent);
  badgeText->bold = true;
  badgeText->wrap = false;
  // Starts hidden; CanvasLobby::ChatNotifyUpdate switches it as unread lines come and go.
  badge->SetActive(false);
  menu.newBadge = badge;
  KeyButton(*entries, "Ranking", "K", "UI_MENU_RANKING", KeyCode('k'),
            [&lobby] { lobby.MenuRanking(); });
  KeyButton(*entries, "Leaderboard", "L", "UI_MENU_LEADERBOARD", KeyCode('l'),
            [&lobby] { lobby.MenuLeaderboard(); });
  KeyButton(*entries, "Tutorial", "T", "UI_MENU_TUTORIAL", KeyCode('t'),
            [&lobby] { lobby.MenuTutorial(); });
  KeyButton(*entries, "Setting", "O", "UI_MENU_SETTING", KeyCode('o'),
            [&lobby] { lobby.MenuSetting(); });
  KeyButton(*entries, "Mode", "G", "UI_MENU_MODE", KeyCode('g'), [&lobby] { lobby.MenuMode(); });
  KeyButton(*entries, "Manual", "H", "UI_MENU_MANUAL", KeyCode('h'),
            [&lobby] { lobby.MenuManual(); });
  menu.recommandButton =
      &KeyButton(*entries, "Recommand", "E", "UI_MENU_RECOMMAND", KeyCode('e'), [&lobby] {
         lobby.MenuRecommand();
       })->node();
  KeyButton(*entries, "Review", "V", "UI_MENU_REVIEW", KeyCode('v'),
            [&lobby] { lobby.MenuReview(); });
  menu.wikiButton = &KeyButton(*entries, "Wiki", "W", "UI_MENU_WIKI", KeyCode('w'), [&lobby] {
                       lobby.MenuWiki();
                     })->node();
  Flag(KeyButton(*entries, "Quit", "Q", "UI_MENU_QUIT", KeyCode('q'),
                 [&lobby] { lobby.MenuQuit(); }),
       0);
  return menu;
}

// The manual and the mode page are plain lists of texts named by their aliases. The first page is
// opened with no texts, and its body gets two buttons instead.
GuidePages BuildGuidePages(Node& pages, CanvasLobby& lobby) {
  GuidePages guides;
  Node* recommand = OverlayPage(pages, "Recommand", "UI_MENU_RECOMMAND", {});
  // Depends on OverlayPage naming its content node "Body"; the buttons are added there, under the
  // page's heading.
  Node* list = recommand->Get("Body");
  guides.talon = &KeyButton(*list, "Talon", "1", "UI_RECOMMAND_TALON", KeyCode('1'), [&lobby] {
                    lobby.GameRecommandTalon();
                  })->node();
  guides.lumen = &KeyButton(*list, "Lumen", "2", "UI_RECOMMAND_LUMEN", KeyCode('2'), [&lobby] {
                    lobby.GameRecommandLumen();
                  })->node();
  guides.recommand = recommand;
  guides.manual = OverlayPage(
      pages, "Manual", "UI_MENU_MANUAL",
      {"UI_HELP_GOAL", "UI_HELP_REDZONE", "UI_HELP_BATTLE", "UI_HELP_WEIGHT", "UI_HELP_HAZARD"});
  guides.mode =
      OverlayPage(pages, "Mode", "UI_MENU_MODE",
                  {"UI_NATION_SEOUL_DESC", "UI_NATION_TOKYO_DESC", "UI_NATION_NEWYORK_DESC"});
  return guides;
}

// The banner is built hidden with an empty text. Whoever shows it sets the text, activates the
// node and plays the clip registered as WIN_CLIP, which hides it again.
WinBanner BuildWinBanner(Node& lobbyNode) {
  Node* banner = lobbyNode.AddChild("WinNotify");
  // Over the page's foot, clear of the messenger's input line.
  banner->rectTransform().Anchor({0.5f, 1}, 60, 3, {0, -2});
  Panel(*banner);
  banner->AddComponent<engine::Outline>()->style = engine::Outline::Style::Rounded;
  MarkRole(*banner, Role::Frame);
  Node* text = banner->AddChild("Text");
  text->rectTransform().SetStretch(2, 1, 2, 1);
  auto* t = Label(*text, "", Role::Accent);
  t->alignment = engine::TextAnchor::UpperCenter;
  t->wrap = false;
  auto* anim = banner->AddComponent<engine::Animation>();
  engine::AnimationClip clip;
  // The length and the limit tested in the sampler belong together. With a clip shorter than 6 the
  // sampler might not see a time that reaches the limit, and the banner would stay.
  clip.length = 6;
  // The sampler moves nothing and serves as a timer: at 5.9 the banner is left alone, at 6 it is
  // switched off.
  clip.sample = [](Node& n, float time) {
    if (time >= 6) n.SetActive(false);
  };
  anim->AddClip(CanvasLobby::WIN_CLIP, clip);
  banner->SetActive(false);
  return {banner, t};
}

}  // namespace UI
