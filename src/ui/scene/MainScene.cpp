#include "ui/scene/MainScene.h"

#include "engine/RichText.h"
#include "platform/Notification.h"

#include <spdlog/spdlog.h>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "data/DataText.h"
#include "engine/Layout.h"
#include "engine/Resources.h"
#include "engine/RichText.h"
#include "platform/Analytics.h"
#include "platform/Notification.h"
#include "protocol/GameRequests.h"
#include "session/Session.h"
#include "ui/game/CanvasGame.h"
#include "ui/game/GameScreen.h"
#include "ui/game/GameScreenPort.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/scene/Templates.h"
#include "ui/toolkit/ButtonCtrl.h"
#include "ui/toolkit/ObjectPool.h"
#include "ui/toolkit/Presentation.h"
#include "ui/toolkit/SoundCtrl.h"
#include "ui/toolkit/Theme.h"
#include "ui/tutorial/TutorialPort.h"

namespace UI {

using engine::Color;
using engine::KeyCode;
using engine::Node;
using Role = ThemeRole::Role;
using GameStruct::GameMode;

namespace {

struct Palette {
  Color panel, text, dim, accent, frame, overlay;
};

Palette PaletteOf(bool dark) {
  if (dark)
    return {Color::RGB(24, 28, 34), Color::Grey(0.92f), Color::Grey(0.6f), Color::RGB(230, 80, 80),
            Color::Grey(0.8f), Color::RGB(12, 14, 16)};
  return {Color::RGB(236, 236, 236), Color::Grey(0.1f), Color::Grey(0.4f), Color::RGB(190, 40, 40),
          Color::Grey(0.3f), Color::RGB(210, 210, 206)};
}

// The lobby's backgrounds, a dark and a light set; the first of each is in
// the sprite manifest, the rest are drawn here when the manifest lacks them.
const std::vector<engine::Sprite>& ExtraBackgrounds() {
  static const std::vector<engine::Sprite> sprites = [] {
    auto make = [](const char* name, const char* glyph, Color bg, Color fg) {
      engine::Sprite s;
      s.name = name;
      s.glyph = glyph;
      s.glyphWidth = 1;
      s.bg = bg;
      s.fg = fg;
      s.tile = true;
      return s;
    };
    const Color darkBg = Color::RGB(12, 14, 16), lightBg = Color::RGB(232, 232, 228);
    return std::vector<engine::Sprite>{
        make("Background/Lobby/DarkRain", "╎", darkBg, Color::RGB(26, 32, 38)),
        make("Background/Lobby/DarkBlocks", "▫", darkBg, Color::RGB(30, 30, 36)),
        make("Background/Lobby/LightRain", "╎", lightBg, Color::RGB(212, 212, 208)),
        make("Background/Lobby/LightBlocks", "▫", lightBg, Color::RGB(214, 214, 210)),
    };
  }();
  return sprites;
}

std::vector<std::shared_ptr<const engine::Sprite>> Backgrounds(engine::ResourceStore& store, bool dark) {
  std::vector<std::string> names = dark ? std::vector<std::string>{"Background/BlackCity", "Background/Lobby/DarkRain",
                                                                   "Background/Lobby/DarkBlocks"}
                                        : std::vector<std::string>{"Background/WhiteCity", "Background/Lobby/LightRain",
                                                                   "Background/Lobby/LightBlocks"};
  std::vector<std::shared_ptr<const engine::Sprite>> out;
  for (const auto& n : names)
    if (auto s = store.LoadSprite(n)) out.push_back(std::move(s));
  return out;
}

engine::Text* Label(Node& n, const std::string& text, Role role = Role::Text) {
  auto* t = n.AddComponent<engine::Text>(text);
  n.AddComponent<ThemeRole>(role);
  return t;
}

Node* LabelRow(Node& parent, const std::string& name, const std::string& text, Role role = Role::Text) {
  Node* n = parent.AddChild(name);
  Label(*n, text, role);
  return n;
}

void Panel(Node& n, Role role = Role::Panel) {
  n.AddComponent<engine::Image>()->sprite = BlankSprite();
  n.AddComponent<ThemeRole>(role);
}

// A button showing its key: "[S] Quick match".
engine::Button* KeyButton(Node& parent, const std::string& name, const std::string& keyLabel,
                          const std::string& alias, std::optional<KeyCode> key, std::function<void()> action) {
  Node* n = parent.AddChild(name);
  auto* button = n->AddComponent<engine::Button>();
  if (key) button->SetShortcut(*key);
  button->onClick.AddListener(std::move(action));
  auto* text = Label(*n, "[" + keyLabel + "] " + Localize(alias));
  text->wrap = false;
  return button;
}

// The back key presses the flagged button with the highest index.
void Flag(engine::Button* button, int index) { button->node().AddComponent<BackFlag>()->index = index; }

Node* Column(Node& parent, const std::string& name, float spacing = 0) {
  Node* n = parent.AddChild(name);
  auto* group = n->AddComponent<engine::VerticalLayoutGroup>();
  group->spacing = spacing;
  group->childForceExpandHeight = false;
  return n;
}

// A page over the whole page area, with its title on the first row.
Node* Page(Node& parent, const std::string& name, const std::string& titleAlias) {
  Node* page = parent.AddChild(name);
  Panel(*page);
  Node* title = LabelRow(*page, "Title", Localize(titleAlias), Role::Accent);
  title->rectTransform().SetStretch(2, 0, 2, 0);
  title->rectTransform().anchorMax = {1, 0};
  title->rectTransform().sizeDelta.y = 1;
  title->GetComponent<engine::Text>()->bold = true;
  page->SetActive(false);
  return page;
}

Node* PageBody(Node& page) {
  Node* body = Column(page, "Body", 1);
  body->rectTransform().SetStretch(2, 2, 2, 2);
  return body;
}

// A boxed popup in the middle of the page area, blocking what is below.
Node* LobbyPopup(Node& parent, const std::string& name, const std::string& titleAlias, CanvasLobby& lobby,
                 int width = 44) {
  Node* popup = parent.AddChild(name);
  popup->rectTransform().Anchor({0.5f, 0.5f}, static_cast<float>(width), 0);
  popup->AddComponent<engine::Modal>();
  Panel(*popup);
  popup->AddComponent<engine::Outline>()->style = engine::Outline::Style::Rounded;
  popup->AddComponent<ThemeRole>(Role::Frame);
  auto* column = popup->AddComponent<engine::VerticalLayoutGroup>();
  column->padding = {2, 2, 1, 1};
  column->spacing = 0;
  column->childForceExpandHeight = false;
  popup->AddComponent<engine::ContentSizeFitter>();
  Node* title = LabelRow(*popup, "Title", Localize(titleAlias), Role::Accent);
  title->GetComponent<engine::Text>()->bold = true;
  engine::Handle<Node> self = popup;
  Node* close = popup->AddChild("Close");
  close->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
  close->rectTransform().Anchor({1, 0}, 3, 1, {-1, 0});
  auto* closeButton = close->AddComponent<engine::Button>();
  closeButton->onClick.AddListener([self] {
    if (self) self->SetActive(false);
  });
  Label(*close, "[x]");
  Flag(closeButton, 100);
  (void)lobby;
  popup->SetActive(false);
  return popup;
}

void Spacer(Node& parent) { LabelRow(parent, "Space", ""); }

constexpr const char* kTitleArt[] = {
    "█▀█ █▀▀ █▀▄ ▀▀█ █▀█ █▄ █ █▀▀",
    "█▀▄ █▀▀ █ █ ▄▀  █ █ █ ▀█ █▀▀",
    "▀ ▀ ▀▀▀ ▀▀  ▀▀▀ ▀▀▀ ▀  ▀ ▀▀▀",
};

void BuildTitle(Node& pages, CanvasLobby& lobby, bool filesInMemory) {
  Node* page = pages.AddChild("Touch");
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
  if (filesInMemory) {
    Node* notice = LabelRow(*page, "Notice", Localize("UI_TITLE_MEMORY_ONLY"), Role::Accent);
    notice->rectTransform().Anchor({0.5f, 0.8f}, 76, 2);
    notice->GetComponent<engine::Text>()->alignment = engine::TextAnchor::MiddleCenter;
  }
  Node* foot = page->AddChild("Foot");
  foot->rectTransform().Anchor({1, 1}, 24, 1, {-1, 0});
  Flag(KeyButton(*foot, "Quit", "Esc", "UI_MENU_QUIT", std::nullopt, [&lobby] { lobby.MenuQuit(); }), 0);
  foot->GetChild(0)->GetComponent<engine::Text>()->alignment = engine::TextAnchor::UpperRight;
  lobby.pageTouch = page;
}

void BuildNewGame(Node& pages, CanvasLobby& lobby) {
  Node* page = Page(pages, "NewGame", "UI_NEWGAME_TITLE");
  Node* body = PageBody(*page);
  body->rectTransform().SetStretch(4, 3, 4, 2);
  Node* field = body->AddChild("Input");
  auto* input = field->AddComponent<engine::InputField>();
  input->placeholder = Localize("UI_NEWGAME_INPUT");
  input->characterLimit = 16;
  input->onSubmit.AddListener([&lobby](const std::string&) { lobby.NewGameStart(); });
  field->AddComponent<engine::LayoutElement>()->preferredHeight = 1;
  KeyButton(*body, "Start", "Enter", "UI_NEWGAME_START", std::nullopt, [&lobby] { lobby.NewGameStart(); });
  engine::Handle<Node> touch = lobby.pageTouch;
  engine::Handle<Node> self = page;
  Flag(KeyButton(*body, "Back", "Esc", "UI_BACK", std::nullopt,
                 [self, touch] {
                   if (self) self->SetActive(false);
                   if (touch) touch->SetActive(true);
                 }),
       10);
  lobby.pageNewGame = page;
  lobby.newGameInput = input;
}

void BuildMenu(Node& pages, CanvasLobby& lobby) {
  Node* page = pages.AddChild("Menu");
  page->AddComponent<engine::Image>()->color = Color::clear;
  page->SetActive(false);

  Node* profile = page->AddChild("Profile");
  profile->rectTransform().SetRect(2, 1, 28, 8);
  Panel(*profile);
  profile->AddComponent<engine::Outline>()->style = engine::Outline::Style::Rounded;
  profile->AddComponent<ThemeRole>(Role::Frame);
  Node* lines = Column(*profile, "Lines");
  lines->rectTransform().SetStretch(2, 1, 2, 1);
  auto* name = Label(*lines->AddChild("Name"), "", Role::Accent);
  name->bold = true;
  name->richText = false;  // a player's name is plain text
  name->wrap = false;
  auto* level = Label(*lines->AddChild("Level"), "");
  auto* exp = Label(*lines->AddChild("Exp"), "", Role::Dim);
  Node* bar = lines->AddChild("Bar");
  auto* barImage = bar->AddComponent<engine::Image>();
  barImage->type = engine::ImageType::Filled;
  bar->AddComponent<ThemeRole>(Role::Accent);
  bar->AddComponent<engine::LayoutElement>()->preferredHeight = 1;
  Spacer(*lines);
  auto* day = Label(*lines->AddChild("Day"), "", Role::Dim);
  lobby.nameText = name;
  lobby.levelText = level;
  lobby.expText = exp;
  lobby.expBar = barImage;
  lobby.survivalDayText = day;

  Node* entries = Column(*page, "Entries");
  entries->rectTransform().SetStretch(33, 1, 2, 1);
  KeyButton(*entries, "Start", "S", "UI_MENU_START", KeyCode('s'), [&lobby] { lobby.MenuStartRoom(); });
  KeyButton(*entries, "Practice", "P", "UI_MENU_PRACTICE", KeyCode('p'), [&lobby] { lobby.MenuPracticeStart(); });
  KeyButton(*entries, "Room", "R", "UI_MENU_ROOM", KeyCode('r'), [&lobby] {
    if (Redzone::Session::Current().Match().inRoom)
      lobby.MenuRoom();
    else
      lobby.MenuRoomCreate();
  });
  Node* messengerEntry = &KeyButton(*entries, "Messenger", "M", "UI_MENU_MESSENGER", KeyCode('m'), [&lobby] {
                            lobby.MenuMessenger();
                          })->node();
  // The unread badge at the end of the messenger entry.
  Node* badge = messengerEntry->AddChild("New");
  badge->rectTransform().Anchor({1, 0}, 6, 1, {0, 0});
  auto* badgeText = Label(*badge, Localize("UI_MENU_NEW"), Role::Accent);
  badgeText->bold = true;
  badgeText->wrap = false;
  badge->SetActive(false);
  lobby.menuNewBadge = badge;
  KeyButton(*entries, "Ranking", "K", "UI_MENU_RANKING", KeyCode('k'), [&lobby] { lobby.MenuRanking(); });
  KeyButton(*entries, "Leaderboard", "L", "UI_MENU_LEADERBOARD", KeyCode('l'),
            [&lobby] { lobby.MenuLeaderboard(); });
  KeyButton(*entries, "Tutorial", "T", "UI_MENU_TUTORIAL", KeyCode('t'), [&lobby] { lobby.MenuTutorial(); });
  KeyButton(*entries, "Setting", "O", "UI_MENU_SETTING", KeyCode('o'), [&lobby] { lobby.MenuSetting(); });
  KeyButton(*entries, "Mode", "G", "UI_MENU_MODE", KeyCode('g'), [&lobby] { lobby.MenuMode(); });
  KeyButton(*entries, "Manual", "H", "UI_MENU_MANUAL", KeyCode('h'), [&lobby] { lobby.MenuManual(); });
  lobby.menuRecommandButton = &KeyButton(*entries, "Recommand", "E", "UI_MENU_RECOMMAND", KeyCode('e'), [&lobby] {
                                 lobby.MenuRecommand();
                               })->node();
  KeyButton(*entries, "Review", "V", "UI_MENU_REVIEW", KeyCode('v'), [&lobby] { lobby.MenuReview(); });
  lobby.menuWikiButton =
      &KeyButton(*entries, "Wiki", "W", "UI_MENU_WIKI", KeyCode('w'), [&lobby] { lobby.MenuWiki(); })->node();
  Flag(KeyButton(*entries, "Quit", "Q", "UI_MENU_QUIT", KeyCode('q'), [&lobby] { lobby.MenuQuit(); }), 0);
  lobby.pageMenu = page;
}

// Pages shown over the page below; the way back only closes them.
Node* OverlayPage(Node& pages, const std::string& name, const std::string& titleAlias,
                  const std::vector<std::string>& textAliases) {
  Node* page = Page(pages, name, titleAlias);
  engine::Handle<Node> self = page;
  Node* back = page->AddChild("Back");
  back->rectTransform().Anchor({1, 0}, 16, 1, {-2, 0});
  Flag(KeyButton(*back, "Button", "Esc", "UI_BACK", std::nullopt,
                 [self] {
                   if (self) self->SetActive(false);
                 }),
       20);
  Node* body = PageBody(*page);
  for (const auto& alias : textAliases) LabelRow(*body, alias, Localize(alias));
  return page;
}

// ---- the lobby's pages: cities, rooms, rankings, statistics, messenger -------

// Text colours of a row made after the theme was applied; the role keeps it
// in step with later theme changes.
engine::Text* RowLabel(Node& n, const std::string& text, Role role = Role::Text) {
  auto* t = Label(n, text, role);
  const Palette p = PaletteOf(IsDarkTheme());
  t->color = role == Role::Accent ? p.accent : role == Role::Dim ? p.dim : p.text;
  return t;
}

Node* Row(Node& parent, const std::string& name, float spacing = 1) {
  Node* n = parent.AddChild(name);
  auto* group = n->AddComponent<engine::HorizontalLayoutGroup>();
  group->spacing = spacing;
  group->childForceExpandHeight = false;
  n->AddComponent<engine::LayoutElement>()->preferredHeight = 1;
  return n;
}

// One cell of a row; width 0 takes what the row has left.
engine::Text* Cell(Node& row, const std::string& name, const std::string& text, float width, Role role = Role::Text) {
  Node* n = row.AddChild(name);
  auto* t = RowLabel(*n, text, role);
  t->wrap = false;
  auto* element = n->AddComponent<engine::LayoutElement>();
  if (width > 0)
    element->preferredWidth = width;
  else
    element->flexibleWidth = 1;
  return t;
}

engine::InputField* Field(Node& row, const std::string& name, const std::string& placeholderAlias, float width,
                          bool password = false) {
  Node* n = row.AddChild(name);
  auto* input = n->AddComponent<engine::InputField>();
  input->placeholder = Localize(placeholderAlias);
  input->characterLimit = 24;
  if (password) input->contentType = engine::InputField::ContentType::Password;
  auto* element = n->AddComponent<engine::LayoutElement>();
  element->preferredHeight = 1;
  if (width > 0)
    element->preferredWidth = width;
  else
    element->flexibleWidth = 1;
  return input;
}

// A page with its own way back in the top-right corner.
Node* PageWithBack(Node& pages, const std::string& name, const std::string& titleAlias, std::function<void()> back,
                   int flag = 10) {
  Node* page = Page(pages, name, titleAlias);
  Node* corner = page->AddChild("Back");
  corner->rectTransform().Anchor({1, 0}, 16, 1, {-2, 0});
  Flag(KeyButton(*corner, "Button", "Esc", "UI_BACK", std::nullopt, std::move(back)), flag);
  return page;
}

// The page and arrow keys scroll a list while it is shown.
class ListKeys : public engine::Behaviour {
 public:
  engine::Handle<engine::ScrollRect> scroll;

 protected:
  bool OnKey(const engine::KeyEvent& e) override {
    if (!scroll || e.ctrl || e.alt) return false;
    switch (e.key) {
      case engine::Key::PageDown: scroll->MoveContent(-5); return true;
      case engine::Key::PageUp: scroll->MoveContent(5); return true;
      default: return false;
    }
  }
  bool NeedsFrames() const override { return false; }
};

// A scrolled list filling `area`; rows go under the returned content.
Node* ScrollList(Node& area, const std::string& name) {
  Node* view = area.AddChild(name);
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  Node* content = view->AddChild("Content");
  auto& rt = content->rectTransform();
  rt.anchorMin = {0, 0};
  rt.anchorMax = {1, 0};
  rt.pivot = {0, 0};
  rt.sizeDelta = {0, 0};
  auto* group = content->AddComponent<engine::VerticalLayoutGroup>();
  group->childForceExpandHeight = false;
  content->AddComponent<engine::ContentSizeFitter>();
  scroll->content = content;
  view->AddComponent<ListKeys>()->scroll = scroll;
  return content;
}

// A tab: its look image under the label.
engine::Image* Tab(Node& row, const std::string& name, char key, const std::string& alias, std::function<void()> action) {
  Node* n = row.AddChild(name);
  auto* look = n->AddComponent<engine::Image>();
  auto* button = n->AddComponent<engine::Button>();
  button->SetShortcut(KeyCode(key));
  button->onClick.AddListener(std::move(action));
  auto* text = Label(*n, " [" + std::string(1, key) + "] " + Localize(alias) + " ");
  text->wrap = false;
  return look;
}

struct City {
  const char* node;
  GameMode mode;
  const char* nameAlias;
  const char* descAlias;
};
constexpr City kCities[] = {
    {"SEOUL", GameMode::SURVIVAL, "UI_NATION_SEOUL_NAME", "UI_NATION_SEOUL_DESC"},
    {"TOKYO", GameMode::TEAM, "UI_NATION_TOKYO_NAME", "UI_NATION_TOKYO_DESC"},
    {"NEWYORK", GameMode::ZOMBIE, "UI_NATION_NEWYORK_NAME", "UI_NATION_NEWYORK_DESC"},
};

void BuildNation(Node& pages, CanvasLobby& lobby) {
  Node* page = PageWithBack(pages, "Nation", "UI_NATION_TITLE", [&lobby] { lobby.ShowPageMenu(); });
  Node* body = PageBody(*page);
  Node* cities = Column(*body, "Cities", 1);
  int i = 0;
  for (const City& city : kCities) {
    Node* entry = Column(*cities, city.node);
    Node* row = Row(*entry, "Row", 3);
    const char key = static_cast<char>('1' + i);
    const char infoKey = static_cast<char>('4' + i);
    const GameMode mode = city.mode;
    KeyButton(*row, "City", std::string(1, key), city.nameAlias, KeyCode(key), [&lobby, mode] { lobby.SelectCity(mode); });
    KeyButton(*row, "Info", std::string(1, infoKey), "UI_NATION_INFO", KeyCode(infoKey),
              [&lobby, mode] { lobby.ShowCityInfo(mode); });
    LabelRow(*entry, "Desc", "    " + Localize(city.descAlias), Role::Dim);
    ++i;
  }
  lobby.cityLists.push_back(cities);

  Node* info = LobbyPopup(*page, "Info", "UI_NATION_INFO", lobby, 50);
  auto* name = Label(*info->AddChild("Name"), "", Role::Accent);
  name->bold = true;
  lobby.nationInfoName = name;
  lobby.nationInfoText = Label(*info->AddChild("Text"), "");
  lobby.nationInfoPopup = info;
  lobby.pageNation = page;
}

void BuildRoom(Node& pages, CanvasLobby& lobby) {
  Node* page = Page(pages, "Room", "UI_MENU_ROOM");

  // Create form.
  Node* create = PageBody(*page);
  create->name = "Create";
  Node* createBack = create->AddChild("Back");
  createBack->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
  createBack->rectTransform().Anchor({1, 0}, 16, 1, {0, -2});
  Flag(KeyButton(*createBack, "Button", "Esc", "UI_BACK", std::nullopt, [&lobby] { lobby.ShowPageMenu(); }), 10);
  LabelRow(*create, "Heading", Localize("UI_ROOM_CREATE"), Role::Accent);
  Node* cities = Column(*create, "Cities");
  lobby.roomCityMarks.resize(3);
  int i = 0;
  for (const City& city : kCities) {
    Node* row = Row(*cities, city.node);
    const char key = static_cast<char>('1' + i++);
    const GameMode mode = city.mode;
    KeyButton(*row, "City", std::string(1, key), city.nameAlias, KeyCode(key),
              [&lobby, mode] { lobby.RoomSelectCity(mode); });
    Node* mark = row->AddChild("Mark");
    RowLabel(*mark, "●", Role::Accent);
    mark->AddComponent<engine::LayoutElement>()->preferredWidth = 1;
    lobby.roomCityMarks[static_cast<std::size_t>(mode)] = mark;
  }
  lobby.cityLists.push_back(cities);
  Node* size = Row(*create, "Size");
  Cell(*size, "Label", Localize("UI_ROOM_MAX_USER"), 16);
  KeyButton(*size, "Less", "-", "", KeyCode('-'), [&lobby] { lobby.RoomMaxUserChange(-1); });
  lobby.roomSizeText = Cell(*size, "Value", "2", 3, Role::Accent);
  KeyButton(*size, "More", "+", "", KeyCode('+'), [&lobby] { lobby.RoomMaxUserChange(1); });
  Node* password = Row(*create, "Password");
  Cell(*password, "Label", Localize("UI_ROOM_PASSWORD"), 16);
  lobby.roomPasswordInput = Field(*password, "Input", "UI_ROOM_PASSWORD", 24, true);
  lobby.roomPasswordInput->onSubmit.AddListener([&lobby](const std::string&) { lobby.RoomCreate(); });
  Node* createButtons = Row(*create, "Buttons", 3);
  KeyButton(*createButtons, "Create", "F5", "UI_ROOM_CREATE", KeyCode(engine::Key::F5), [&lobby] { lobby.RoomCreate(); });
  KeyButton(*createButtons, "ToJoin", "F2", "UI_ROOM_JOIN", KeyCode(engine::Key::F2), [&lobby] { lobby.MenuRoomJoin(); });
  lobby.roomCreateForm = create;

  // Join form.
  Node* join = PageBody(*page);
  join->name = "Join";
  Node* joinBack = join->AddChild("Back");
  joinBack->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
  joinBack->rectTransform().Anchor({1, 0}, 16, 1, {0, -2});
  Flag(KeyButton(*joinBack, "Button", "Esc", "UI_BACK", std::nullopt, [&lobby] { lobby.ShowPageMenu(); }), 10);
  LabelRow(*join, "Heading", Localize("UI_ROOM_JOIN"), Role::Accent);
  Node* number = Row(*join, "Number");
  Cell(*number, "Label", Localize("UI_ROOM_NUMBER"), 16);
  lobby.roomNumberInput = Field(*number, "Input", "UI_ROOM_NUMBER", 12);
  lobby.roomNumberInput->characterLimit = 10;
  Node* joinPassword = Row(*join, "Password");
  Cell(*joinPassword, "Label", Localize("UI_ROOM_PASSWORD"), 16);
  lobby.roomJoinPasswordInput = Field(*joinPassword, "Input", "UI_ROOM_PASSWORD", 24, true);
  lobby.roomNumberInput->onSubmit.AddListener([&lobby](const std::string&) { lobby.RoomJoin(); });
  lobby.roomJoinPasswordInput->onSubmit.AddListener([&lobby](const std::string&) { lobby.RoomJoin(); });
  Node* joinButtons = Row(*join, "Buttons", 3);
  KeyButton(*joinButtons, "Join", "F5", "UI_ROOM_JOIN", KeyCode(engine::Key::F5), [&lobby] { lobby.RoomJoin(); });
  KeyButton(*joinButtons, "ToCreate", "F2", "UI_ROOM_CREATE", KeyCode(engine::Key::F2),
            [&lobby] { lobby.MenuRoomCreate(); });
  lobby.roomJoinForm = join;

  // Room lobby.
  Node* room = PageBody(*page);
  room->name = "Lobby";
  room->GetComponent<engine::VerticalLayoutGroup>()->spacing = 0;
  Node* roomBack = room->AddChild("Back");
  roomBack->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
  roomBack->rectTransform().Anchor({1, 0}, 18, 1, {0, -2});
  Flag(KeyButton(*roomBack, "Button", "Esc", "UI_ROOM_LEAVE", std::nullopt, [&lobby] { lobby.RoomBack(); }), 15);
  Node* head = Row(*room, "Head", 3);
  lobby.roomIdText = Cell(*head, "Number", "", 14, Role::Accent);
  lobby.roomUserText = Cell(*head, "Users", "", 0);
  Node* city = Row(*room, "City");
  Node* cityImage = city->AddChild("Image");
  cityImage->AddComponent<engine::LayoutElement>()->preferredWidth = 2;
  lobby.roomNationImage = cityImage->AddComponent<engine::Image>();
  lobby.roomNationText = Cell(*city, "Text", "", 0, Role::Dim);
  Spacer(*room);
  Node* buttons = Row(*room, "Buttons", 2);
  Node* team = buttons->AddChild("Team");
  auto* teamButton = team->AddComponent<engine::Button>();
  teamButton->SetShortcut(KeyCode('t'));
  teamButton->onClick.AddListener([&lobby] { lobby.RoomTeam(); });
  team->AddComponent<engine::HorizontalLayoutGroup>()->spacing = 1;
  Cell(*team, "Key", "[T] " + Localize("UI_ROOM_TEAM"), 0);
  Node* look = team->AddChild("Look");
  look->AddComponent<engine::LayoutElement>()->preferredWidth = 1;
  lobby.roomTeamImage = look->AddComponent<engine::Image>();
  lobby.roomTeamLabel = Cell(*team, "Label", "", 6);
  lobby.roomTeamButton = team;
  lobby.roomStartButton =
      &KeyButton(*buttons, "Start", "S", "UI_ROOM_START", KeyCode('s'), [&lobby] { lobby.RoomStart(); })->node();
  KeyButton(*buttons, "Class", "C", "UI_ROOM_CLASS", KeyCode('c'), [&lobby] { lobby.RoomClass(); });
  KeyButton(*buttons, "Chat", "M", "UI_ROOM_CHAT", KeyCode('m'), [&lobby] { lobby.MenuMessenger(); });
  Spacer(*room);
  Node* members = Column(*room, "Members");
  lobby.roomUserList = members;
  lobby.roomLobby = room;

  for (Node* part : {create, join, room}) part->SetActive(false);
  lobby.pageRoom = page;
}

void BuildRanking(Node& pages, CanvasLobby& lobby) {
  Node* page = PageWithBack(pages, "Ranking", "UI_RANKING_TITLE", [&lobby] { lobby.ShowPageMenu(); });
  Node* body = PageBody(*page);
  body->GetComponent<engine::VerticalLayoutGroup>()->spacing = 0;
  Node* tabs = Row(*body, "Tabs", 1);
  lobby.rankingTabs.resize(4);
  char key = '1';
  for (const City& city : kCities) {
    const GameMode mode = city.mode;
    lobby.rankingTabs[static_cast<std::size_t>(mode)] =
        Tab(*tabs, city.node, key++, city.nameAlias, [&lobby, mode] { lobby.RankingTab(mode, false); });
  }
  lobby.rankingTabs[3] = Tab(*tabs, "TOTAL", '4', "UI_RANKING_TOTAL",
                             [&lobby] { lobby.RankingTab(GameMode::SURVIVAL, true); });
  lobby.cityLists.push_back(tabs);
  Spacer(*body);
  lobby.rankingInfoText = Label(*body->AddChild("Info"), "", Role::Dim);
  Spacer(*body);
  Node* modeTitles = Row(*body, "ModeTitles");
  Cell(*modeTitles, "Rank", Localize("UI_RANKING_RANK"), 6, Role::Accent);
  Cell(*modeTitles, "Name", Localize("UI_RANKING_NAME"), 20, Role::Accent);
  Cell(*modeTitles, "Wins", Localize("UI_RANKING_WINS"), 10, Role::Accent);
  Cell(*modeTitles, "Kills", Localize("UI_RANKING_KILLS"), 10, Role::Accent);
  Node* totalTitles = Row(*body, "TotalTitles");
  Cell(*totalTitles, "Rank", Localize("UI_RANKING_RANK"), 6, Role::Accent);
  Cell(*totalTitles, "Name", Localize("UI_RANKING_NAME"), 20, Role::Accent);
  Cell(*totalTitles, "Level", Localize("UI_RANKING_LEVEL"), 10, Role::Accent);
  lobby.rankingEmpty = LabelRow(*body, "Empty", Localize("UI_RANKING_EMPTY"), Role::Dim);
  lobby.rankingEmpty->SetActive(false);
  Node* area = body->AddChild("ListArea");
  area->AddComponent<engine::LayoutElement>()->flexibleHeight = 1;
  lobby.rankingList = ScrollList(*area, "List");
  area->GetChild(0)->rectTransform().SetStretch(0, 0, 0, 0);
  lobby.rankingModeTitles = modeTitles;
  lobby.rankingTotalTitles = totalTitles;
  lobby.pageRanking = page;
}

void BuildLeaderboard(Node& pages, CanvasLobby& lobby) {
  Node* page = PageWithBack(pages, "Leaderboard", "UI_LEADERBOARD_TITLE", [&lobby] { lobby.ShowPageMenu(); });
  Node* body = PageBody(*page);
  body->GetComponent<engine::VerticalLayoutGroup>()->spacing = 0;
  Node* tabs = Row(*body, "Tabs", 1);
  lobby.leaderboardTabs.resize(3);
  char key = '1';
  for (const City& city : kCities) {
    const GameMode mode = city.mode;
    lobby.leaderboardTabs[static_cast<std::size_t>(mode)] =
        Tab(*tabs, city.node, key++, city.nameAlias, [&lobby, mode] { lobby.Leaderboard(mode); });
  }
  lobby.cityLists.push_back(tabs);
  Spacer(*body);
  Node* portraitRow = Row(*body, "Class");
  Node* portrait = portraitRow->AddChild("Portrait");
  portrait->AddComponent<engine::LayoutElement>()->preferredWidth = 2;
  lobby.boardClassImage = portrait->AddComponent<engine::Image>();
  lobby.boardClassText = Cell(*portraitRow, "Text", "", 0);
  Spacer(*body);
  auto line = [&](const char* name) { return Label(*body->AddChild(name), ""); };
  lobby.boardTimeText = line("Time");
  lobby.boardLiveText = line("Live");
  lobby.boardKillText = line("Kill");
  lobby.boardMaxKillText = line("MaxKill");
  lobby.boardSurviveText = line("Survive");
  lobby.pageLeaderboard = page;
}

void BuildMessenger(Node& pages, CanvasLobby& lobby) {
  Node* messenger = PageWithBack(pages, "Messenger", "UI_MESSENGER_TITLE", [&lobby] { lobby.ShowPageMenuRoom(); });
  Node* report = messenger->AddChild("Report");
  report->rectTransform().Anchor({1, 0}, 20, 1, {-19, 0});
  KeyButton(*report, "Button", "F2", "UI_REPORT_LIST", KeyCode(engine::Key::F2), [&lobby] { lobby.ShowReportList(); });
  Node* logArea = messenger->AddChild("LogArea");
  logArea->rectTransform().SetStretch(1, 2, 1, 2);
  ScrollCtrl* log = CreateLogView(logArea, "Log");
  log->onReport = [&lobby](const std::string& name) { lobby.ShowReportPopup(name); };

  Node* bar = messenger->AddChild("Input");
  auto& rt = bar->rectTransform();
  rt.anchorMin = {0, 1};
  rt.anchorMax = {1, 1};
  rt.pivot = {0, 1};
  rt.sizeDelta = {-4, 1};
  rt.anchoredPosition = {2, 0};
  bar->AddComponent<engine::HorizontalLayoutGroup>()->spacing = 2;
  auto* input = Field(*bar, "Field", "UI_MESSENGER_INPUT", 0);
  input->characterLimit = 100;
  input->onSubmit.AddListener([&lobby](const std::string&) { lobby.SendChat(); });
  KeyButton(*bar, "Send", "Enter", "UI_MESSENGER_SEND", std::nullopt, [&lobby] { lobby.SendChat(); });
  lobby.messengerInput = input;

  Node* popup = LobbyPopup(*messenger, "ReportPopup", "UI_MESSENGER_REPORT", lobby, 48);
  LabelRow(*popup, "Confirm", Localize("UI_REPORT_CONFIRM"), Role::Dim);
  auto* name = Label(*popup->AddChild("Name"), "", Role::Accent);
  name->richText = false;  // a player's name is plain text
  name->bold = true;
  lobby.reportPopupText = name;
  lobby.reportPopupButton = KeyButton(*popup, "Report", "Enter", "UI_MESSENGER_REPORT", std::nullopt, [] {});
  lobby.reportPopup = popup;

  Node* list = LobbyPopup(*messenger, "ReportList", "UI_REPORT_LIST", lobby, 40);
  lobby.reportListInfo = LabelRow(*list, "Empty", Localize("UI_REPORT_EMPTY"), Role::Dim);
  lobby.reportListParent = Column(*list, "Names");
  KeyButton(*list, "Remove", "D", "UI_REPORT_REMOVE", KeyCode('d'), [&lobby] { lobby.RemoveReport(); });
  lobby.reportListPopup = list;
  lobby.pageMessenger = messenger;
}

void BuildPages(Node& pages, CanvasLobby& lobby) {
  BuildMessenger(pages, lobby);
  BuildNation(pages, lobby);
  BuildLeaderboard(pages, lobby);
  BuildRanking(pages, lobby);
  BuildRoom(pages, lobby);

  Node* recommand = OverlayPage(pages, "Recommand", "UI_MENU_RECOMMAND", {});
  Node* list = recommand->Find("Body");
  lobby.recommandTalon =
      &KeyButton(*list, "Talon", "1", "UI_RECOMMAND_TALON", KeyCode('1'), [&lobby] { lobby.GameRecommandTalon(); })
           ->node();
  lobby.recommandLumen =
      &KeyButton(*list, "Lumen", "2", "UI_RECOMMAND_LUMEN", KeyCode('2'), [&lobby] { lobby.GameRecommandLumen(); })
           ->node();
  lobby.pageRecommand = recommand;
  lobby.pageManual = OverlayPage(pages, "Manual", "UI_MENU_MANUAL",
                                 {"UI_HELP_GOAL", "UI_HELP_REDZONE", "UI_HELP_BATTLE", "UI_HELP_WEIGHT", "UI_HELP_HAZARD"});
  lobby.pageMode = OverlayPage(pages, "Mode", "UI_MENU_MODE",
                               {"UI_NATION_SEOUL_DESC", "UI_NATION_TOKYO_DESC", "UI_NATION_NEWYORK_DESC"});
}

void BuildClassPopup(Node& pages, CanvasLobby& lobby) {
  Node* popup = LobbyPopup(pages, "PopupClass", "UI_CLASS_TITLE", lobby, 64);
  lobby.classListParent = Column(*popup, "List", 1);
  Spacer(*popup);
  Node* match = Row(*popup, "Match", 3);
  KeyButton(*match, "Start", "S", "UI_MATCH_START", KeyCode('s'), [&lobby] { lobby.StartMatch(); });
  KeyButton(*match, "Reward", "R", "UI_MATCH_REWARD_START", KeyCode('r'), [&lobby] { lobby.StartRewardMatch(); });
  lobby.classMatchButtons = match;
  lobby.popupClass = popup;
}

void BuildWaitPopup(Node& pages, CanvasLobby& lobby) {
  Node* popup = pages.AddChild("PopupWait");
  popup->rectTransform().Anchor({0.5f, 0.5f}, 50, 0);
  popup->AddComponent<engine::Modal>();
  Panel(*popup);
  popup->AddComponent<engine::Outline>()->style = engine::Outline::Style::Rounded;
  popup->AddComponent<ThemeRole>(Role::Frame);
  auto* column = popup->AddComponent<engine::VerticalLayoutGroup>();
  column->padding = {2, 2, 1, 1};
  column->spacing = 1;
  column->childForceExpandHeight = false;
  popup->AddComponent<engine::ContentSizeFitter>();
  // The city's picture under everything else.
  Node* background = popup->AddChild("Background");
  background->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
  background->rectTransform().SetStretch(1, 1, 1, 1);
  auto* image = background->AddComponent<engine::Image>();
  image->raycastTarget = false;
  lobby.waitBackground = image;
  LabelRow(*popup, "Heading", Localize("UI_WAIT_TITLE"), Role::Dim);
  Node* title = Column(*popup, "Title");
  for (auto [name, alias] : {std::pair{"Seoul", "UI_NATION_SEOUL_NAME"}, std::pair{"Tokyo", "UI_NATION_TOKYO_NAME"},
                             std::pair{"Newyork", "UI_NATION_NEWYORK_NAME"}}) {
    auto* t = Label(*title->AddChild(name), Localize(alias), Role::Accent);
    t->bold = true;
    t->alignment = engine::TextAnchor::UpperCenter;
  }
  lobby.waitTitle = title;
  auto* text = Label(*popup->AddChild("Text"), "");
  text->alignment = engine::TextAnchor::UpperCenter;
  lobby.waitText = text;
  // Leaving the queue closes the popup; a closed popup never hides a queue.
  engine::Handle<Node> self = popup;
  Flag(KeyButton(*popup, "Cancel", "C", "UI_MATCH_CANCEL", KeyCode('c'),
                 [&lobby, self] {
                   lobby.CancelMatch();
                   if (self) self->SetActive(false);
                 }),
       100);
  popup->SetActive(false);
  lobby.popupWait = popup;
}

void BuildWinBanner(Node& lobbyNode, CanvasLobby& lobby) {
  Node* banner = lobbyNode.AddChild("WinNotify");
  // Over the page's foot, clear of the messenger's input line.
  banner->rectTransform().Anchor({0.5f, 1}, 60, 3, {0, -2});
  Panel(*banner);
  banner->AddComponent<engine::Outline>()->style = engine::Outline::Style::Rounded;
  banner->AddComponent<ThemeRole>(Role::Frame);
  Node* text = banner->AddChild("Text");
  text->rectTransform().SetStretch(2, 1, 2, 1);
  auto* t = Label(*text, "", Role::Accent);
  t->alignment = engine::TextAnchor::UpperCenter;
  t->wrap = false;
  auto* anim = banner->AddComponent<engine::Animation>();
  engine::AnimationClip clip;
  clip.length = 6;
  clip.sample = [](Node& n, float time) {
    if (time >= 6) n.SetActive(false);
  };
  anim->AddClip(CanvasLobby::WIN_CLIP, clip);
  banner->SetActive(false);
  lobby.winNotify = banner;
  lobby.winNotifyText = t;
}

// ---- the lobby's row templates and pictures ----------------------------------

void ClassListRow(Node& row) {
  row.AddComponent<engine::Button>();
  auto* column = row.AddComponent<engine::VerticalLayoutGroup>();
  column->childForceExpandHeight = false;
  Node* head = Row(row, "Head");
  Cell(*head, "Key", "", 3, Role::Accent);
  Node* icon = head->AddChild("Icon");
  icon->AddComponent<engine::LayoutElement>()->preferredWidth = 1;
  icon->AddComponent<engine::Image>();
  Cell(*head, "Title", "", 0, Role::Accent)->bold = true;
  Node* desc = row.AddChild("Desc");
  RowLabel(*desc, "", Role::Dim);
}

void LobbyUserRow(Node& row) {
  auto* group = row.AddComponent<engine::HorizontalLayoutGroup>();
  group->spacing = 1;
  group->childForceExpandHeight = false;
  row.AddComponent<engine::LayoutElement>()->preferredHeight = 1;
  Node* badge = row.AddChild("Badge");
  badge->AddComponent<engine::LayoutElement>()->preferredWidth = 1;
  badge->AddComponent<engine::Image>();
  Cell(row, "Name", "", 20)->richText = false;
  Cell(row, "Class", "", 16, Role::Dim);
  Cell(row, "Owner", Localize("UI_ROOM_OWNER"), 0, Role::Accent);
}

// The rank cell: the text from the fourth row on, a medal for the first three.
void RankCell(Node& row) {
  Node* rank = row.AddChild("Rank");
  auto* t = RowLabel(*rank, "");
  t->wrap = false;
  rank->AddComponent<engine::LayoutElement>()->preferredWidth = 6;
  const Color medals[] = {Color::RGB(230, 180, 30), Color::RGB(180, 180, 190), Color::RGB(190, 110, 50)};
  for (int m = 0; m < 3; ++m) {
    Node* medal = rank->AddChild("Medal" + std::to_string(m));
    medal->rectTransform().SetRect(1, 0, 1, 1);
    auto* mark = medal->AddComponent<engine::Text>("●");
    mark->color = medals[m];
    medal->SetActive(false);
  }
}

void GameRankingRow(Node& row) {
  auto* group = row.AddComponent<engine::HorizontalLayoutGroup>();
  group->spacing = 1;
  group->childForceExpandHeight = false;
  row.AddComponent<engine::LayoutElement>()->preferredHeight = 1;
  RankCell(row);
  Cell(row, "Name", "", 20)->richText = false;
  Cell(row, "Wins", "", 10);
  Cell(row, "Kills", "", 10);
}

void TotalRankingRow(Node& row) {
  auto* group = row.AddComponent<engine::HorizontalLayoutGroup>();
  group->spacing = 1;
  group->childForceExpandHeight = false;
  row.AddComponent<engine::LayoutElement>()->preferredHeight = 1;
  RankCell(row);
  Cell(row, "Name", "", 20)->richText = false;
  Cell(row, "Level", "", 10);
}

void ReportListRow(Node& row) {
  row.AddComponent<engine::Button>();
  row.AddComponent<engine::LayoutElement>()->preferredHeight = 1;
  Node* text = row.AddChild("Text");
  text->rectTransform().SetStretch(1, 0, 0, 0);
  auto* t = RowLabel(*text, "");
  t->richText = false;
  t->wrap = false;
}

void RegisterLobbyTemplates(engine::ResourceStore& store) {
  store.AddTemplate(CanvasLobby::CLASS_LIST, ClassListRow);
  store.AddTemplate(CanvasLobby::LOBBY_USER_LIST, LobbyUserRow);
  store.AddTemplate(CanvasLobby::GAME_RANKING_LIST, GameRankingRow);
  store.AddTemplate(CanvasLobby::TOTAL_RANKING_LIST, TotalRankingRow);
  store.AddTemplate(CanvasLobby::REPORT_LIST, ReportListRow);
}

// The lobby's pictures that the sprite manifest may lack.
const std::vector<engine::Sprite>& LobbySprites() {
  static const std::vector<engine::Sprite> sprites = [] {
    auto glyph = [](const char* name, const char* g, std::optional<Color> fg, std::optional<Color> bg = std::nullopt,
                    bool tile = false) {
      engine::Sprite s;
      s.name = name;
      s.glyph = g;
      s.glyphWidth = g[0] ? 1 : 0;
      s.fg = fg;
      s.bg = bg;
      s.tile = tile;
      return s;
    };
    const Color red = Color::RGB(220, 60, 60), blue = Color::RGB(70, 120, 230), faint = Color::Grey(0.5f);
    return std::vector<engine::Sprite>{
        glyph("UI/Tab/Off", "", std::nullopt),
        glyph("UI/Tab/On", " ", std::nullopt, Color::RGB(150, 40, 40), true),
        glyph("Room/Nation/Seoul", "▦", Color::RGB(90, 160, 220)),
        glyph("Room/Nation/Tokyo", "▦", Color::RGB(230, 110, 140)),
        glyph("Room/Nation/Newyork", "▦", Color::RGB(120, 200, 120)),
        glyph("Room/Badge/None", "·", faint),
        glyph("Room/Badge/Red", "●", red),
        glyph("Room/Badge/Blue", "●", blue),
        glyph("Room/Team/Red", "■", red),
        glyph("Room/Team/Blue", "■", blue),
        glyph("Background/Seoul/White/지하철", "╎", faint, std::nullopt, true),
        glyph("Background/Tokyo/White/신주쿠역", "▫", faint, std::nullopt, true),
        glyph("Background/Newyork/White/14극장", "┼", faint, std::nullopt, true),
    };
  }();
  return sprites;
}

// A class portrait for every class of the table the manifest does not draw.
void AddClassPortraits(engine::ResourceStore& store, const Data::DataGame& game) {
  for (const auto& [type, cls] : game.classData) {
    const std::string path = "Icon/" + cls.Icon;
    if (store.LoadSprite(path)) continue;
    engine::Sprite s;
    s.name = path;
    switch (type) {
      case GameStruct::PlayerClassType::SPECIAL_FORCES: s.glyph = "F"; break;
      case GameStruct::PlayerClassType::CAR_RACER: s.glyph = "R"; break;
      case GameStruct::PlayerClassType::SNIPER: s.glyph = "S"; break;
      case GameStruct::PlayerClassType::MECHANIC: s.glyph = "M"; break;
      default: s.glyph = "?"; break;
    }
    s.glyphWidth = 1;
    s.fg = Color::RGB(230, 80, 80);
    store.AddSprite(s);
  }
}

void BuildPopups(Node& pages, CanvasLobby& lobby) {
  Node* option = LobbyPopup(pages, "PopupOption", "UI_OPTION_TITLE", lobby);
  auto toggleRow = [&](const std::string& name, char key, const std::string& alias, auto action) {
    Node* row = option->AddChild(name);
    auto* toggle = row->AddComponent<engine::Toggle>();
    toggle->SetShortcut(KeyCode(key));
    toggle->onValueChanged.AddListener(action);
    Node* text = row->AddChild("Label");
    text->rectTransform().SetStretch(4, 0, 0, 0);
    auto* t = Label(*text, "[" + std::string(1, static_cast<char>(key - 32)) + "] " + Localize(alias));
    t->wrap = false;
    row->AddComponent<engine::LayoutElement>()->preferredHeight = 1;
    return toggle;
  };
  lobby.vibrationToggle = toggleRow("Vibration", 'v', "UI_OPTION_VIBRATION",
                                    [&lobby](bool on) { lobby.OptionVibration(on); });
  lobby.notifyToggle = toggleRow("Notify", 'n', "UI_OPTION_NOTIFY", [&lobby](bool on) { lobby.OptionNotify(on); });
  KeyButton(*option, "Theme", "T", "UI_OPTION_THEME", KeyCode('t'), [&lobby] { lobby.ShowSkinPopup(); });
  KeyButton(*option, "Language", "G", "UI_OPTION_LANGUAGE", KeyCode('g'), [&lobby] {
    if (lobby.popupLang) lobby.popupLang->SetActive(true);
    if (lobby.langDropdown) lobby.langDropdown->Select();
  });
  KeyButton(*option, "CloudSave", "S", "UI_OPTION_CLOUD_SAVE", KeyCode('s'), [&lobby] { lobby.CloudSave(); });
  KeyButton(*option, "CloudLoad", "L", "UI_OPTION_CLOUD_LOAD", KeyCode('l'), [&lobby] { lobby.CloudLoad(); });
  lobby.popupOption = option;

  Node* skin = LobbyPopup(pages, "PopupSkin", "UI_OPTION_THEME", lobby, 30);
  auto skinRow = [&](const std::string& name, char key, const std::string& alias, bool black) {
    Node* row = skin->AddChild(name);
    row->AddComponent<engine::HorizontalLayoutGroup>()->spacing = 1;
    KeyButton(*row, "Button", std::string(1, static_cast<char>(key - 32)), alias, KeyCode(key),
              [&lobby, black] { lobby.SetSkin(black); });
    Node* mark = LabelRow(*row, "Mark", "●", Role::Accent);
    return mark;
  };
  lobby.skinBlackMark = skinRow("Black", 'd', "UI_THEME_BLACK", true);
  lobby.skinWhiteMark = skinRow("White", 'l', "UI_THEME_WHITE", false);
  lobby.popupSkin = skin;

  Node* lang = LobbyPopup(pages, "PopupLang", "UI_OPTION_LANGUAGE", lobby, 30);
  Node* drop = lang->AddChild("Dropdown");
  auto* dropdown = drop->AddComponent<engine::Dropdown>();
  for (const char* alias : {"UI_LANG_KOREAN", "UI_LANG_ENGLISH", "UI_LANG_JAPANESE", "UI_LANG_CHINESE_TRADITIONAL",
                            "UI_LANG_CHINESE_SIMPLIFIED"})
    dropdown->options.push_back(Localize(alias));
  dropdown->onValueChanged.AddListener([&lobby](int) { lobby.RestartLang(); });
  lobby.langDropdown = dropdown;
  lobby.popupLang = lang;

  Node* review = LobbyPopup(pages, "PopupReview", "UI_REVIEW_TITLE", lobby, 36);
  KeyButton(*review, "Five", "5", "UI_REVIEW_FIVE", KeyCode('5'), [&lobby] { lobby.MenuReview(); });
  KeyButton(*review, "Under", "U", "UI_REVIEW_UNDER", KeyCode('u'), [&lobby] { lobby.ReviewFiveUnder(); });
  lobby.popupReview = review;

  BuildClassPopup(pages, lobby);
  BuildWaitPopup(pages, lobby);
}

void BuildStatusLine(Node& lobbyNode, CanvasLobby& lobby) {
  Node* top = lobbyNode.AddChild("Top");
  top->rectTransform().anchorMin = {0, 0};
  top->rectTransform().anchorMax = {1, 0};
  top->rectTransform().sizeDelta = {0, 1};
  Node* battery = top->AddChild("Battery");
  battery->rectTransform().Anchor({1, 0}, 5, 1, {-10, 0});
  auto* batteryText = Label(*battery, "", Role::Dim);
  batteryText->alignment = engine::TextAnchor::UpperRight;
  Node* time = top->AddChild("Time");
  time->rectTransform().Anchor({1, 0}, 7, 1, {-1, 0});
  auto* timeText = Label(*time, "", Role::Dim);
  timeText->wrap = false;
  lobby.pageTopBattery = battery;
  lobby.pageTopTime = time;
  lobby.batteryText = batteryText;
  lobby.timeText = timeText;
}

Node* BuildLoading(Node& layer) {
  Node* loading = layer.AddChild("Loading");
  loading->AddComponent<engine::Modal>();
  Panel(*loading, Role::Overlay);
  Node* text = LabelRow(*loading, "Text", Localize("UI_LOADING"), Role::Dim);
  text->GetComponent<engine::Text>()->alignment = engine::TextAnchor::MiddleCenter;
  loading->SetActive(false);
  // Under the popups, so the loss popup shows over a waiting request.
  loading->SetAsFirstSibling();
  return loading;
}

// Owns the game screen's request adapter for the life of the scene.
class GameRequestsHolder final : public engine::Behaviour {
 public:
  Protocol::GameRequests requests;
};

void BuildScene(engine::Stage& stage, const MainSceneConfig& config) {
  Node* holders = stage.CreateNode("Holders");
  // The session first: every service below reaches the others through it.
  Redzone::Session& session = Redzone::Session::Create(*holders);
  session.store = config.store;
  session.game = config.game;
  session.text = config.text;
  session.sound = holders->AddComponent<SoundCtrl>();
  session.pool = holders->AddComponent<ObjectPool>();
  if (!config.analyticsFile.empty())
    session.analytics = holders->AddComponent<Platform::AnalyticsService>(config.analyticsFile);
  auto* profile = holders->AddComponent<Data::Profile>(*config.store);
  session.profile = profile;
  session.match = holders->AddComponent<Data::MatchState>(*config.game);
  const bool dark = profile->optBlack;

  // Built inactive so every screen wakes with its fields set.
  Node* layout = stage.CreateNode(ScenePath::LAYOUT);
  layout->SetActive(false);
  Panel(*layout);

  Node* lobbyNode = layout->AddChild("Lobby");
  LobbyServices services = config.services;
  engine::Stage* stagePtr = &stage;
  services.themeChanged = [stagePtr] {
    const bool nowDark = IsDarkTheme();
    ApplyTheme(stagePtr->root(), nowDark);
    if (auto* lobby = Redzone::Find(&Redzone::Session::lobby)) {
      lobby->sprBackground = Backgrounds(stagePtr->resources(), nowDark);
      if (lobby->backgroundImg && !lobby->sprBackground.empty()) lobby->backgroundImg->sprite = lobby->sprBackground[0];
    }
  };
  auto* lobby = lobbyNode->AddComponent<CanvasLobby>(services, config.addresses);
  session.lobby = lobby;
  Node* background = lobbyNode->AddChild("Background");
  auto* backgroundImage = background->AddComponent<engine::Image>();
  backgroundImage->raycastTarget = false;
  lobby->backgroundImg = backgroundImage;
  lobby->sprBackground = Backgrounds(stage.resources(), dark);
  BuildStatusLine(*lobbyNode, *lobby);

  Node* pages = lobbyNode->AddChild("Pages");
  pages->rectTransform().SetStretch(0, 1, 0, 1);
  BuildTitle(*pages, *lobby, config.filesInMemory || !config.store->IsPersistent());
  BuildNewGame(*pages, *lobby);
  BuildMenu(*pages, *lobby);
  BuildPages(*pages, *lobby);
  BuildPopups(*pages, *lobby);
  BuildWinBanner(*lobbyNode, *lobby);
  auto& res = stage.resources();
  lobby->tabSpr = {res.LoadSprite("UI/Tab/Off"), res.LoadSprite("UI/Tab/On")};
  lobby->roomNationSpr = {res.LoadSprite("Room/Nation/Seoul"), res.LoadSprite("Room/Nation/Tokyo"),
                          res.LoadSprite("Room/Nation/Newyork")};
  lobby->roomTeamUserSpr = {res.LoadSprite("Room/Badge/None"), res.LoadSprite("Room/Badge/Red"),
                            res.LoadSprite("Room/Badge/Blue")};
  lobby->roomTeamButtonSpr = {res.LoadSprite("Room/Team/Red"), res.LoadSprite("Room/Team/Blue")};

  // The match screen, hidden until a match starts.
  CanvasGame* gameCanvas = BuildGameScreen(*layout, config.keys);
  Node* game = &gameCanvas->node();
  session.pad = game->GetComponentInChildren<ButtonCtrl>(true);
  ScrollCtrl* gameLog = CreateLogView(GameLogArea(*gameCanvas), "Log");
  AttachGameLog(*gameCanvas, gameLog);
  gameCanvas->canvasLobby = lobbyNode;
  gameCanvas->matchRecordDir = config.matchRecordDir;
  gameCanvas->matchRecordKeep = config.matchRecordKeep;
  // The record keeps the whole notice history, not only what the notice line showed.
  gameCanvas->matchNotices = [] {
    std::vector<Data::MatchNotice> out;
    auto* notices = Redzone::Find(&Redzone::Session::notices);
    if (!notices) return out;
    for (const auto& n : notices->History())
      out.push_back({n.time, engine::StripRichText(n.text)});
    return out;
  };
  lobby->gameCanvas = game;
  gameCanvas->lobbyReview = [lobby] { lobby->Review(); };
  gameCanvas->lobbyShowPageMenu = [lobby] { lobby->ShowPageMenu(); };
  // The screen's and the log's requests go out through the handlers; the
  // object lives on the screen's node, so it dies with both.
  AttachRequests(*gameCanvas, *gameLog, game->AddComponent<GameRequestsHolder>()->requests);
  Node* tutorial = gameCanvas->tutorialPanel.get();

  GlobalLayer* layer = GlobalLayer::Create(stage, config.overlay);
  Node* loading = BuildLoading(layer->node());
  session.notices = CreateNoticeLine(&layer->node());

  auto* network = holders->AddComponent<Protocol::NetworkManager>(config.network);
  session.network = network;
  network->screens = lobby;
  network->loadingScreen = loading;

  // The cloud save's account, after the holder and the network manager it
  // uses; its replies come on later frames, so its node stays active.
  Platform::AccountSettings account = config.account;
  if (account.slotDirectory.empty()) account.slotDirectory = config.store->Path().parent_path() / "slots";
  Platform::AccountHooks hooks;
  hooks.popup = &UI::Popup::Show;
  hooks.loading = [overlay = engine::Handle<Node>(loading)](bool shown) {
    if (overlay) overlay->SetActive(shown);
  };
  session.account = holders->AddComponent<Platform::AccountService>(account, hooks);

  ApplyTheme(stage.root(), dark);
  session.gameScreen = gameCanvas;
  session.tutorialPanel = tutorial;
  session.gameView.Set(game->AddComponent<GameScreenPort>());
  if (tutorial) session.tutorial.Set(tutorial->AddComponent<TutorialPort>());
  session.lobbyLog = lobby->pageMessenger ? lobby->pageMessenger->GetComponentInChildren<ScrollCtrl>(true) : nullptr;
  session.gameLog = gameLog;
  // Everything is built: the lobby shows, the game screen waits for a match.
  layout->SetActive(true);
  game->SetActive(false);
  lobbyNode->SetActive(true);
}

}  // namespace

void ApplyTheme(Node& root, bool dark) {
  const Palette p = PaletteOf(dark);
  for (ThemeRole* mark : root.GetComponentsInChildren<ThemeRole>(true)) {
    Node& n = mark->node();
    switch (mark->role) {
      case Role::Panel:
      case Role::Overlay:
        if (auto* img = n.GetComponent<engine::Image>()) img->color = mark->role == Role::Panel ? p.panel : p.overlay;
        break;
      case Role::Frame:
        if (auto* outline = n.GetComponent<engine::Outline>()) outline->color = p.frame;
        break;
      case Role::Text:
      case Role::Dim:
      case Role::Accent: {
        const Color c = mark->role == Role::Text ? p.text : mark->role == Role::Dim ? p.dim : p.accent;
        if (auto* t = n.GetComponent<engine::Text>()) t->color = c;
        if (auto* img = n.GetComponent<engine::Image>()) img->color = c;
        break;
      }
    }
  }
}

void RegisterMainScene(engine::Stage& stage, MainSceneConfig config) {
  RegisterTemplates(stage.resources());
  RegisterLobbyTemplates(stage.resources());
  for (const auto& sprite : ExtraBackgrounds())
    if (!stage.resources().LoadSprite(sprite.name)) stage.resources().AddSprite(sprite);
  for (const auto& sprite : LobbySprites())
    if (!stage.resources().LoadSprite(sprite.name)) stage.resources().AddSprite(sprite);
  if (config.game) AddClassPortraits(stage.resources(), *config.game);
  auto shared = std::make_shared<MainSceneConfig>(std::move(config));
  stage.RegisterScene("Main", [shared](engine::Stage& s) {
    BuildScene(s, *shared);
    if (shared->built) shared->built(s);
  });
}

}  // namespace UI
