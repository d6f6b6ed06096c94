#include "ui/scene/MainScene.h"

#include <spdlog/spdlog.h>

#include "data/DataGame.h"
#include "data/DataPlay.h"
#include "data/DataText.h"
#include "engine/Layout.h"
#include "engine/Resources.h"
#include "protocol/GameRequests.h"
#include "ui/game/CanvasGame.h"
#include "ui/game/GameScreen.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/scene/Templates.h"
#include "ui/toolkit/Presentation.h"
#include "ui/toolkit/SoundCtrl.h"
#include "ui/toolkit/Theme.h"

namespace UI {

using engine::Color;
using engine::KeyCode;
using engine::Node;
using Role = ThemeRole::Role;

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

// Blank cells in the panel's colour: what lies below does not show through.
std::shared_ptr<const engine::Sprite> BlankSprite() {
  static const auto sprite = [] {
    auto s = std::make_shared<engine::Sprite>();
    s->name = "UI/Panel";
    s->glyph = " ";
    s->glyphWidth = 1;
    s->bg = Color::white;
    s->tile = true;
    return std::shared_ptr<const engine::Sprite>(s);
  }();
  return sprite;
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

void BuildTitle(Node& pages, CanvasLobby& lobby) {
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
  KeyButton(*entries, "Room", "R", "UI_MENU_ROOM", KeyCode('r'), [&lobby] { lobby.MenuRoom(); });
  KeyButton(*entries, "Messenger", "M", "UI_MENU_MESSENGER", KeyCode('m'), [&lobby] { lobby.MenuMessenger(); });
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

// Pages whose contents come with their own screens: a title and the way back.
Node* ShellPage(Node& pages, const std::string& name, const std::string& titleAlias, CanvasLobby& lobby) {
  Node* page = Page(pages, name, titleAlias);
  Node* back = page->AddChild("Back");
  back->rectTransform().Anchor({1, 0}, 16, 1, {-2, 0});
  Flag(KeyButton(*back, "Button", "Esc", "UI_BACK", std::nullopt, [&lobby] { lobby.ShowPageMenu(); }), 10);
  return page;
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

void BuildPages(Node& pages, CanvasLobby& lobby) {
  Node* messenger = ShellPage(pages, "Messenger", "UI_MESSENGER_TITLE", lobby);
  Node* logArea = messenger->AddChild("LogArea");
  logArea->rectTransform().SetStretch(1, 2, 1, 1);
  CreateLogView(logArea, "Log");
  lobby.pageMessenger = messenger;
  lobby.pageNation = ShellPage(pages, "Nation", "UI_NATION_TITLE", lobby);
  lobby.pageLeaderboard = ShellPage(pages, "Leaderboard", "UI_LEADERBOARD_TITLE", lobby);
  lobby.pageRanking = ShellPage(pages, "Ranking", "UI_RANKING_TITLE", lobby);
  lobby.pageRoom = ShellPage(pages, "Room", "UI_MENU_ROOM", lobby);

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

  lobby.popupClass = LobbyPopup(pages, "PopupClass", "UI_CLASS_TITLE", lobby);
  lobby.popupWait = LobbyPopup(pages, "PopupWait", "UI_WAIT_TITLE", lobby);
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
  holders->AddComponent<SoundCtrl>();
  auto* play = holders->AddComponent<Data::DataPlay>(*config.store, *config.game);
  const bool dark = play->optBlack;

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
    if (auto* lobby = CanvasLobby::Instance()) {
      lobby->sprBackground = Backgrounds(stagePtr->resources(), nowDark);
      if (lobby->backgroundImg && !lobby->sprBackground.empty()) lobby->backgroundImg->sprite = lobby->sprBackground[0];
    }
  };
  auto* lobby = lobbyNode->AddComponent<CanvasLobby>(services, config.addresses);
  Node* background = lobbyNode->AddChild("Background");
  auto* backgroundImage = background->AddComponent<engine::Image>();
  backgroundImage->raycastTarget = false;
  lobby->backgroundImg = backgroundImage;
  lobby->sprBackground = Backgrounds(stage.resources(), dark);
  BuildStatusLine(*lobbyNode, *lobby);

  Node* pages = lobbyNode->AddChild("Pages");
  pages->rectTransform().SetStretch(0, 1, 0, 1);
  BuildTitle(*pages, *lobby);
  BuildNewGame(*pages, *lobby);
  BuildMenu(*pages, *lobby);
  BuildPages(*pages, *lobby);
  BuildPopups(*pages, *lobby);

  // The match screen, hidden until a match starts.
  CanvasGame* gameCanvas = BuildGameScreen(*layout);
  Node* game = &gameCanvas->node();
  ScrollCtrl* gameLog = CreateLogView(GameLogArea(*gameCanvas), "Log");
  AttachGameLog(*gameCanvas, gameLog);
  gameCanvas->canvasLobby = lobbyNode;
  gameCanvas->lobbyReview = [lobby] { lobby->Review(); };
  gameCanvas->lobbyShowPageMenu = [lobby] { lobby->ShowPageMenu(); };
  // The screen's and the log's requests go out through the handlers; the
  // object lives on the screen's node, so it dies with both.
  game->AddComponent<GameRequestsHolder>()->requests.Attach(*gameCanvas, *gameLog);
  Node* tutorial = gameCanvas->tutorialPanel.get();

  GlobalLayer* layer = GlobalLayer::Create(stage, config.overlay);
  Node* loading = BuildLoading(layer->node());
  CreateNoticeLine(&layer->node());

  auto* network = holders->AddComponent<Protocol::NetworkManager>(config.network);
  network->screens = lobby;
  network->loadingScreen = loading;

  ApplyTheme(stage.root(), dark);
  Data::DataPlay::Screens screens;
  screens.layout = layout;
  screens.lobbyScreen = lobbyNode;
  screens.lobby = lobby;
  screens.game = game;
  screens.lobbyLog = lobby->pageMessenger ? lobby->pageMessenger->GetComponentInChildren<ScrollCtrl>(true) : nullptr;
  screens.gameLog = gameLog;
  screens.tutorial = tutorial;
  play->Init(screens);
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
  for (const auto& sprite : ExtraBackgrounds())
    if (!stage.resources().LoadSprite(sprite.name)) stage.resources().AddSprite(sprite);
  auto shared = std::make_shared<MainSceneConfig>(std::move(config));
  stage.RegisterScene("Main", [shared](engine::Stage& s) {
    BuildScene(s, *shared);
    if (shared->built) shared->built(s);
  });
}

}  // namespace UI
