// The panels over the game log: inventory, map, sniper targets, notices,
// the result, the creature panels, help and the key prompt.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/RichText.h"
#include "engine/Unicode.h"
#include "ui/game/CanvasGame.h"
#include "ui/game/GameScreen.h"
#include "ui/game/GameText.h"
#include "ui/game/GameViewParts.h"
#include "ui/game/GameViews.h"
#include "ui/game/GameWidgets.h"
#include "ui/game/NoticeHistory.h"

namespace UI {

using engine::Button;
using engine::Color;
using engine::Image;
using engine::Node;
using engine::Text;
using namespace GameView;
namespace T = GameText;

// Builds the nodes and returns the handles through which the bag is filled and switched. Button
// captions are composed from the key map here, so remapping must be done before this call for them
// to show the right key.
GameInventoryPanel BuildInventoryPanel(Node& panels, const GameKeyMap& keys) {
  GameInventoryPanel inventory;
  // The two sprite pairs run in opposite order: the blank comes first for tabs and second for
  // items.
  inventory.sprActiveTab = {Blank(),
                            MakeSprite("Game/tab_on", "", engine::kDefaultColor, 0x5a6a80)};
  inventory.sprActiveItem = {MakeSprite("Game/item_on", "", engine::kDefaultColor, 0x5f7a55),
                             Blank()};

  Node* inven = Panel(panels, "Inventory", "UI_INVEN_TITLE", kPanelBackIndex);
  Node* strip = inven->AddChild("Tabs");
  strip->rectTransform().SetRect(1, 1, 60, 1);
  float x = 1;
  // Each call places its tab at x and moves x past it plus one blank column, so the order of the
  // calls is the order on screen. With key W and a five-column caption the label is 5 + 5 + 1 = 11
  // columns wide, and the next tab starts at 1 + 11 + 1 = 13.
  auto tab = [&](const char* name, GameAction action, const char* labelKey) {
    Node* n = strip->AddChild(name);
    auto* b = n->AddComponent<Button>();
    b->shortcuts = keys.Keys(action);
    n->AddComponent<Image>()->sprite = Blank();
    const std::string label = " [" + keys.Label(action) + "] " + T::Get(labelKey) + " ";
    // Width is taken in display columns, not bytes, so translated captions and arrow labels get
    // the room they need on screen.
    const float w = static_cast<float>(engine::DisplayWidth(label));
    n->rectTransform().SetRect(x, 0, w, 1);
    x += w + 1;
    Node* text = Stretch(*n, "Text");
    Label(*text, label)->wrap = false;
    return b;
  };
  inventory.btnTabWeapon = tab("Weapon", GameAction::Weapons, "UI_BTN_WEAPON");
  inventory.btnTabBullet = tab("Bullet", GameAction::Ammo, "UI_BTN_AMMO");
  inventory.btnTabArmor = tab("Armor", GameAction::Armor, "UI_BTN_ARMOR");
  inventory.tabStrip = strip;
  // This title, the vehicle title and the tab strip share row 1 of the panel. None is hidden here,
  // so the code showing the panel has to leave just one of them active.
  Node* plain = LabelNode(*inven, "Consum Title", T::Get("UI_INVEN_CONSUM_TITLE"));
  plain->rectTransform().SetRect(2, 1, 40, 1);
  plain->GetComponent<Text>()->bold = true;
  inventory.plainTitle = plain;
  Node* vtitle = LabelNode(*inven, "Vehicle Title", T::Get("UI_INVEN_VEHICLE_TITLE"));
  vtitle->rectTransform().SetRect(2, 1, 40, 1);
  vtitle->GetComponent<Text>()->bold = true;
  inventory.vehicleTitle = vtitle;
  Node* list = nullptr;
  // ListView returns the scrolling view and writes the inner list through the pointer. The second
  // call overwrites the variable, so itemList must be stored before it.
  inventory.itemScroll = ListView(*inven, "Items", &list);
  inventory.itemList = list;
  inventory.vehicleScroll = ListView(*inven, "Vehicles", &list);
  inventory.vehicleList = list;
  inventory.inventoryPanel = inven;
  return inventory;
}

GameMapPanel BuildMapPanel(Node& panels) {
  GameMapPanel map;
  Node* panel = Panel(panels, "Map", "UI_MAP_TITLE", kPanelBackIndex);
  Node* grid = panel->AddChild("Grid");
  grid->rectTransform().SetStretch(1, 2, 1, 1);
  auto* pic = grid->AddComponent<Image>();
  // The picture is a backdrop and should not take pointer hits meant for what lies over it.
  pic->raycastTarget = false;
  map.mapPicture = pic;
  auto* layoutGrid = grid->AddComponent<engine::GridLayoutGroup>();
  layoutGrid->constraintCount = 5;
  for (int i = 0; i < CanvasGame::MAP_CELLS; ++i) {
    Node* cell = grid->AddChild("Cell " + std::to_string(i));
    // A blank column between cells keeps two labels from running together.
    Node* text = cell->AddChild("Text");
    text->rectTransform().SetStretch(0, 0, 1, 0);
    auto* t = text->AddComponent<Text>("X");
    t->alignment = engine::TextAnchor::MiddleCenter;
    t->shorten = true;
    Node* radio = cell->AddChild("Radio");
    // The marker sits in the cell's top right corner, in the column the text leaves blank, so it
    // does not cover the label.
    radio->rectTransform().Anchor({1, 0}, 1, 1);
    radio->AddComponent<Image>()->sprite =
        SpriteOr("UI/radiation", MakeSprite("UI/radiation", "☢", 0xffd200));
    // Cells start without the marker; it has to be switched on for each cell that needs it.
    radio->SetActive(false);
  }
  map.mapGrid = grid;
  map.mapPanel = panel;
  return map;
}

// While this panel is active, GameKeyRouter sends entry letters straight to the targets without a
// verb key first.
GameSniperPanel BuildSniperPanel(Node& panels) {
  Node* sniper = Panel(panels, "Sniper", "UI_SNIPER_TITLE", kPanelBackIndex);
  Node* list = nullptr;
  ListView(*sniper, "Targets", &list);
  // No gap between rows, so more targets fit. The lookup is not checked: the list that ListView
  // makes must carry a VerticalLayoutGroup.
  list->GetComponent<engine::VerticalLayoutGroup>()->spacing = 0;
  return {sniper, list};
}

void BuildNoticePanel(Node& panels, Node& noticeArea, const GameKeyMap& keys) {
  Node* notices = Panel(panels, "Notices", "UI_NOTICE_TITLE", kPanelBackIndex);
  Node* list = nullptr;
  Node* view = ListView(*notices, "List", &list);
  // The history component goes on the notice area rather than on the panel, so hiding the panel
  // does not disable it.
  auto* history = noticeArea.AddComponent<NoticeHistory>();
  // Just the first key is handed over. Taking front() relies on the list not being empty, which
  // GameKeyMap::Set ensures by refusing empty lists.
  history->key = keys.Keys(GameAction::Notices).front();
  history->panel = notices;
  history->body = LabelNode(*list, "Text", {}, true)->GetComponent<Text>();
  history->scroll = view->GetComponent<engine::ScrollRect>();
}

GameResultPanel BuildResultPanel(Node& panels) {
  GameResultPanel out;
  Node* result = Stretch(panels, "Result");
  result->AddComponent<Backdrop>()->color = Color::RGB(10, 10, 12);
  result->AddComponent<engine::Outline>()->color = Color::Grey(0.55f);
  // Makes one full-size page with its title. The death and win pages cover the same area, so one
  // of them must be hidden before the result is shown.
  auto part = [&](const char* name, const char* titleKey, Color titleColor) {
    Node* p = Stretch(*result, name);
    Column(*p, 1)->padding = {2, 2, 1, 1};
    Node* title = p->AddChild("Title");
    auto* t = title->AddComponent<Text>(T::Get(titleKey));
    t->color = titleColor;
    t->bold = true;
    return p;
  };
  // Adds a text without content, to be filled when the match ends. The page's column stacks its
  // children in the order they are added, so the order of these calls is the order of the lines.
  auto body = [](Node& p, const char* name) {
    auto* t = p.AddChild(name)->AddComponent<Text>();
    t->color = Color::white;
    return t;
  };
  Node* death = part("Death", "UI_RESULT_DEATH_TITLE", Color::RGB(230, 60, 60));
  out.resultDeath = death;
  out.resultDeathText = body(*death, "Text");
  out.resultDeathRecord = body(*death, "Record");
  Node* win = part("Win", "UI_RESULT_WIN_TITLE", Color::RGB(255, 210, 60));
  out.resultWin = win;
  out.resultWinContent = body(*win, "Content");
  out.resultWinDetail = body(*win, "Detail");
  out.resultWinRecord = body(*win, "Record");
  // The result holds every key until one takes the player to the lobby.
  result->AddComponent<engine::Modal>();
  result->AddComponent<AnyKey>();
  Node* hint = result->AddChild("Continue");
  // Pins the hint to the bottom, centred and 4 columns narrower than the result. In a height of 20
  // its lower edge is at 20 - 1 = 19, which leaves the last row to the outline.
  auto& hintRect = hint->rectTransform();
  hintRect.anchorMin = {0, 1};
  hintRect.anchorMax = {1, 1};
  hintRect.pivot = {0.5f, 1};
  hintRect.anchoredPosition = {0, -1};
  hintRect.sizeDelta = {-4, 1};
  auto* hintText = hint->AddComponent<Text>(T::Get("UI_RESULT_ANY_KEY"));
  hintText->wrap = false;
  hintText->alignment = engine::TextAnchor::MiddleCenter;
  // Hidden until the match ends. The panel must stay inactive until then, because its Modal would
  // otherwise make GameKeyRouter::ModalOpen true and block every verb.
  result->SetActive(false);
  out.resultPanel = result;
  return out;
}

// The creature panels stand apart from the four and lie over them.
GameCreaturePanels BuildCreaturePanels(Node& panels, const GameKeyMap& keys) {
  GameCreaturePanels out;
  Node* info = Panel(panels, "NPC Info", "UI_NPC_INFO_TITLE", kCreatureBackIndex);
  {
    // Centred over the log, as tall as its text.
    auto& rt = info->rectTransform();
    // Both anchors are at half height and span the full width, so the size is relative across and
    // absolute down: in 80 columns the panel is 78 wide with one free at each side. The height of
    // 3 is a starting value for the size fitter.
    rt.anchorMin = {0, 0.5f};
    rt.anchorMax = {1, 0.5f};
    rt.pivot = {0.5f, 0.5f};
    rt.anchoredPosition = {0, 0};
    rt.sizeDelta = {-2, 3};
    Column(*info)->padding = {2, 2, 1, 1};
    info->AddComponent<engine::ContentSizeFitter>();
    // Title and Close are children of the same node as the text. Without ignoreLayout the column
    // would stack them with it instead of leaving them where Panel put them.
    info->Get("Title")->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
    info->Get("Close")->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
    out.npcInfoText = LabelNode(*info, "Text", {}, true)->GetComponent<Text>();
  }
  out.npcInfoPanel = info;

  Node* warning = Panel(panels, "NPC Warning", "UI_NPC_WARNING_TITLE", kCreatureBackIndex);
  warning->rectTransform().anchorMin = {0, 0.5f};
  warning->rectTransform().anchorMax = {1, 0.5f};
  warning->rectTransform().pivot = {0.5f, 0.5f};
  warning->rectTransform().anchoredPosition = {0, 0};
  // The fixed height of 6 is shared out by the insets below: the text gets 6 - 1 - 2 = 3 rows, the
  // Try button the row under them, and the last row stays free.
  warning->rectTransform().sizeDelta = {-2, 6};
  Node* text = LabelNode(*warning, "Text", T::Get("UI_NPC_WARNING_TEXT"), true);
  text->rectTransform().SetStretch(2, 1, 2, 2);
  Node* tryNode = warning->AddChild("Try");
  tryNode->rectTransform().anchorMin = {0, 1};
  tryNode->rectTransform().anchorMax = {0, 1};
  tryNode->rectTransform().pivot = {0, 1};
  tryNode->rectTransform().anchoredPosition = {2, -1};
  tryNode->rectTransform().sizeDelta = {30, 1};
  auto* tryButton = tryNode->AddComponent<Button>();
  // Try is not one of the router's verbs; its key works through this button's shortcut.
  tryButton->shortcuts = keys.Keys(GameAction::Try);
  Row(*tryNode);
  LabelNode(*tryNode, "Text", "[" + keys.Label(GameAction::Try) + "] " + T::Get("UI_BTN_TRY"));
  out.npcTryButton = tryButton;
  out.npcWarningPanel = warning;
  return out;
}

// Writes the whole help as one text from the key map as it stands, so remapped keys appear here if
// the map is settled before the call.
Node* BuildHelpPanel(Node& screen, const GameKeyMap& keys) {
  Node* help = Panel(screen, "Help", "UI_HELP_TITLE", kHelpBackIndex);
  // keys is ready to show, while desc is a text key looked up when the line is written.
  struct Line {
    std::string keys;
    const char* desc;
  };
  const std::string then = " + " + T::Get("UI_HELP_LETTER");
  auto k = [&](GameAction a) { return keys.Labels(a); };
  const std::string bag = T::Get("UI_HELP_IN_BAG") + ": ";
  // Movement is listed left, down, up, right, which puts the default letters in the order H J K L.
  // Page, Esc and Tab Enter entries are literals because they do not come from the key map.
  const std::vector<Line> lines = {
      {k(GameAction::MoveLeft) + "  " + k(GameAction::MoveDown) + "  " + k(GameAction::MoveUp) +
           "  " + k(GameAction::MoveRight),
       "UI_HELP_MOVE"},
      {k(GameAction::Engine), "UI_HELP_ENGINE"},
      {k(GameAction::Hide), "UI_HELP_HIDE"},
      {k(GameAction::Snipe), "UI_HELP_SNIPER"},
      {k(GameAction::Escape), "UI_HELP_ESCAPE"},
      {k(GameAction::Map), "UI_HELP_MAP"},
      {k(GameAction::Skill), "UI_HELP_SKILL"},
      {k(GameAction::Slot1) + " " + k(GameAction::Slot2), "UI_HELP_SLOT"},
      {k(GameAction::FastWrite), "UI_HELP_FAST"},
      {"PgUp PgDn", "UI_HELP_SCROLL"},
      {k(GameAction::Help), "UI_HELP_HELP"},
      {k(GameAction::Notices), "UI_HELP_NOTICES"},
      {"Esc", "UI_HELP_BACK"},
      {k(GameAction::PickUp) + then, "UI_HELP_PICKUP"},
      {k(GameAction::Fight) + then, "UI_HELP_FIGHT"},
      {k(GameAction::Look) + then, "UI_HELP_LOOK"},
      {k(GameAction::Try), "UI_HELP_TRY"},
      {k(GameAction::Weapons) + " " + k(GameAction::Ammo) + " " + k(GameAction::Armor) + " " +
           k(GameAction::Vehicles) + " " + k(GameAction::Supplies),
       "UI_HELP_INVENTORY"},
      {bag + k(GameAction::Equip) + then, "UI_HELP_EQUIP"},
      {bag + k(GameAction::Drop) + then, "UI_HELP_DROP"},
      {bag + k(GameAction::PutSlot1) + " " + k(GameAction::PutSlot2) + then, "UI_HELP_PUTSLOT"},
      {"Tab Enter", "UI_HELP_FOCUS"},
  };
  // One line a key (the panel's title says what they are), the rules after
  // them as far as the screen has room.
  int width = 0;
  // Finds the widest key column first, since every line is padded to it.
  for (const Line& l : lines) width = std::max(width, engine::DisplayWidth(l.keys));
  std::string text;
  for (const Line& l : lines) {
    // A key can be remapped to a character such as '<', which would be read as markup if it were
    // not escaped.
    text += "<b>" + engine::EscapeRichText(l.keys) + "</b>";
    // Padding counts the unescaped label, the form that reaches the screen. With a widest label of
    // 20, one of 3 columns gets 19 spaces, so its description starts at column 22.
    for (int pad = engine::DisplayWidth(l.keys); pad < width + 2; ++pad) text += ' ';
    text += T::Get(l.desc) + "\n";
  }
  text += "\n" + T::Get("UI_HELP_GOAL") + "\n" + T::Get("UI_HELP_REDZONE");
  Node* body = LabelNode(*help, "Text", text, true);
  body->rectTransform().SetStretch(2, 1, 2, 1);
  return help;
}

// Builds the line that tells which letter is awaited. It starts hidden and empty:
// GameKeyRouter::Arm writes the text and shows the node, and Cancel hides it again.
GameKeyPrompt BuildKeyPrompt(Node& panels) {
  Node* prompt = panels.AddChild("Key Prompt");
  auto& rt = prompt->rectTransform();
  rt.anchorMin = {0, 1};
  rt.anchorMax = {1, 1};
  rt.pivot = {0, 1};
  rt.sizeDelta = {-2, 1};
  // One column in from the left and one row up from the bottom; with the width reduced by 2, a
  // column is left free on the right as well.
  rt.anchoredPosition = {1, -1};
  prompt->AddComponent<Backdrop>()->themed = true;
  Node* text = Stretch(*prompt, "Text");
  auto* t = Label(*text);
  t->bold = true;
  t->wrap = false;
  prompt->SetActive(false);
  return {prompt, t};
}

}  // namespace UI
