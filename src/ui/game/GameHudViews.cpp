// The game screen's fixed regions: the top line, the left and right
// columns and the action bar.
#include <algorithm>

#include "engine/Resources.h"
#include "engine/Unicode.h"
#include "ui/game/CanvasGame.h"
#include "ui/game/GameText.h"
#include "ui/game/GameViewParts.h"
#include "ui/game/GameViews.h"
#include "ui/game/GameWidgets.h"
#include "ui/toolkit/ButtonCtrl.h"

namespace UI {

using engine::Button;
using engine::Color;
using engine::Image;
using engine::Node;
using engine::Text;
using SpriteRef = std::shared_ptr<const engine::Sprite>;
using namespace GameView;
namespace T = GameText;

namespace {

// "Health ████░░ 82 / 100": label, then the bar region. The value text sits on
// `Bar` itself (textOnBar) or on a sibling `Value`.
void FillBarRow(Node& row, const char* labelKey, bool textOnBar, Color color) {
  Node* label = LabelNode(row, "Label", T::Get(labelKey));
  // The 8 columns are a default; BuildStatus sets the width again to suit the translated labels.
  label->rectTransform().SetRect(0, 0, 8, 1);
  Node* bar = row.AddChild("Bar");
  Node* holder = bar;
  if (!textOnBar) holder = row.AddChild("Value");
  auto* value = Label(*holder);
  value->wrap = false;
  value->alignment = engine::TextAnchor::UpperRight;
  Node* track = bar->AddChild("Track");
  auto* trackImg = track->AddComponent<Image>();
  // One track sprite is made on first use and shared by the bars. Tiling is set before it is
  // stored, as it is held as const from then on.
  static const SpriteRef trackSprite = [] {
    auto t = MakeSprite("Game/track", "░", 0x8a8a8a);
    const_cast<engine::Sprite&>(*t).tile = true;
    return t;
  }();
  trackImg->sprite = trackSprite;
  trackImg->raycastTarget = false;
  // Added after the track so that it is drawn over it. The fill starts at 0 and leaves the whole
  // track in view until a value is set.
  Node* fill = bar->AddChild("Image");
  auto* img = fill->AddComponent<Image>();
  img->type = engine::ImageType::Filled;
  img->color = color;
  img->fillAmount = 0;
  img->raycastTarget = false;
}

Node* BarRow(Node& parent, const char* name, const char* labelKey, bool textOnBar, Color color) {
  Node* row = parent.AddChild(name);
  Height(*row, 1);
  FillBarRow(*row, labelKey, textOnBar, color);
  return row;
}

Node* EquipRow(Node& parent, const char* name, float height, bool icon = true) {
  Node* row = parent.AddChild(name);
  Height(*row, height);
  if (icon) {
    Node* i = row->AddChild("Icon");
    i->rectTransform().SetRect(0, 0, 1, 1);
    i->AddComponent<Image>()->sprite = Blank();
  }
  Node* text = LabelNode(*row, "Text", {}, true);
  // The text starts in column 2, after the one-column icon and a blank. It starts there without an
  // icon too, so the texts of different rows line up.
  text->rectTransform().SetStretch(2, 0, 0, 0);
  text->GetComponent<Text>()->shorten = true;
  return row;
}

Button* SlotButton(Node& parent, const char* name, const GameKeyMap& keys, GameAction action) {
  Node* n = parent.AddChild(name);
  auto* b = n->AddComponent<Button>();
  // The shortcut and the label in brackets come from the same key map, so the key on show is the
  // one that works. Both are read once, when the button is built.
  b->shortcuts = keys.Keys(action);
  Row(*n, 1);
  Height(*n, 1);
  LabelNode(*n, "Key", "[" + keys.Label(action) + "]");
  Node* icon = n->AddChild("Icon");
  auto* slot = icon->AddComponent<engine::LayoutElement>();
  slot->preferredWidth = 1;
  slot->preferredHeight = 1;
  // The icon is transparent at first but keeps its 1 x 1 place, so the name does not move when an
  // item fills the slot.
  icon->AddComponent<Image>()->color = Color::clear;
  Node* nm = LabelNode(*n, "Name");
  FlexWidth(*nm);
  // With no preferred width of its own, the name gets what the key, the icon and the text after it
  // leave over. A long name is shortened instead of pushing that text off the row.
  nm->GetComponent<engine::LayoutElement>()->preferredWidth = 0;
  auto* nmText = nm->GetComponent<Text>();
  nmText->wrap = false;
  nmText->shorten = true;
  LabelNode(*n, "Text");
  return b;
}

// The canvas finds a cell by its place among the grid's children, not by this name, so cells have
// to be added in the order of n. The markers inside are found by name, and renaming one here hides
// it from CanvasGame::Marker.
Node* MinimapCell(Node& grid, int n) {
  Node* cell = grid.AddChild("Cell " + std::to_string(n));
  auto* base = cell->AddComponent<Text>("·");
  base->color = Color::Grey(0.45f);
  base->wrap = false;
  auto* own = cell->AddComponent<Image>();
  own->raycastTarget = false;
  static const SpriteRef closed = [] {
    auto s = MakeSprite("Game/closed", "▓", 0x3a3a3a);
    const_cast<engine::Sprite&>(*s).tile = true;
    return s;
  }();
  own->sprite = closed;
  // Off means an open cell. MinimapReset switches the cover on for closed ones.
  own->SetEnabled(false);
  auto bgMarker = [&](const char* name, std::uint32_t bg, const char* glyph = "") {
    Node* m = Stretch(*cell, name);
    auto* img = m->AddComponent<Image>();
    // A marker with an empty glyph is just a background colour, so the default text colour goes
    // with it; one with a glyph gets a colour of its own.
    img->sprite = MakeSprite(std::string("Game/") + name, glyph,
                             *glyph ? 0xffd200 : engine::kDefaultColor, bg);
    img->raycastTarget = false;
    m->SetActive(false);
  };
  auto glyphMarker = [&](const char* name, const char* glyph, Color color) {
    Node* m = Stretch(*cell, name);
    auto* t = m->AddComponent<Text>(glyph);
    t->color = color;
    t->bold = true;
    t->wrap = false;
    m->SetActive(false);
  };
  // Drawing order as CanvasGame::MARKERS: the later ones on top.
  // The red zone carries a glyph too, for a terminal without colours.
  bgMarker("Radial", 0x6a1010, "☢");
  bgMarker("Aerial", 0x8a5a10);
  glyphMarker("Supply", "+", Color::RGB(90, 220, 90));
  glyphMarker("People", "P", Color::RGB(255, 150, 60));
  glyphMarker("Team", "T", Color::RGB(80, 200, 255));
  glyphMarker("Aerial Bomb", "X", Color::RGB(255, 60, 60));
  glyphMarker("Me", "@", Color::RGB(255, 230, 60));
  return cell;
}

Button* PadButton(Node& pad, const char* name, const GameKeyMap& keys, GameAction action, float x,
                  float y) {
  Node* n = pad.AddChild(name);
  // Two columns wide: the arrow on the left and the key letter in the second column.
  n->rectTransform().SetRect(x, y, 2, 1);
  auto* b = n->AddComponent<Button>();
  b->shortcuts = keys.Keys(action);
  n->AddComponent<Image>()->raycastTarget = true;
  // The arrow glyph comes from the pad's sprites; the first letter key beside it.
  Node* k = n->AddChild("Key");
  k->rectTransform().SetRect(1, 0, 1, 1);
  std::string letter;
  // Only the first character key is shown, though every key of the action works. If the action has
  // no character key, the label stays empty.
  for (const engine::KeyCode& key : keys.Keys(action))
    if (key.key == engine::Key::Char && letter.empty()) engine::AppendUtf8(letter, key.ch);
  Label(*k, letter);
  return b;
}

}  // namespace

// Finds one label width for the status rows, so that their bars begin in the same column. It
// measures display columns and not bytes, which matters for wide scripts. With a widest label of 7
// the result is 8, and with 12 it stops at 10.
int StatusLabelWidth() {
  int labelW = 0;
  for (const char* key :
       {"UI_GAME_HEALTH", "UI_GAME_WEIGHT", "UI_GAME_VEHICLE", "UI_GAME_ARMOR", "UI_GAME_VEST"})
    labelW = std::max(labelW, engine::DisplayWidth(T::Get(key)));
  return std::clamp(labelW + 1, 5, 10);
}

GameTopLine BuildTopLine(Node& screen) {
  // The counter keeps its whole width; the zone line takes what is left and
  // the names give way.
  Node* top = screen.AddChild("Top");
  Row(*top, 1)->padding = {0, 1, 0, 0};
  Node* nameLine = LabelNode(*top, "Name");
  nameLine->GetComponent<Text>()->bold = true;
  Node* zoneLine = LabelNode(*top, "Zone");
  FlexWidth(*zoneLine);
  // Asking for no width of its own lets the zone line grow or shrink with the space left, where a
  // long name would otherwise press on the counter.
  zoneLine->GetComponent<engine::LayoutElement>()->preferredWidth = 0;
  Node* counter = LabelNode(*top, "Counter");
  counter->GetComponent<Text>()->alignment = engine::TextAnchor::UpperRight;
  for (Node* n : {nameLine, zoneLine, counter}) {
    auto* t = n->GetComponent<Text>();
    t->wrap = false;
    t->shorten = true;
  }
  // The braces fill GameTopLine by position: the four nodes first, then the three texts. A change
  // in the order of its fields has to be made here too.
  return {top,
          nameLine,
          zoneLine,
          counter,
          nameLine->GetComponent<Text>(),
          zoneLine->GetComponent<Text>(),
          counter->GetComponent<Text>()};
}

namespace {

// Health takes two rows: its bar, then the vest line ("Health/Equip").
Node* BuildStatus(Node& left, int labelWidth) {
  Node* status = left.AddChild("Status");
  Column(*status);
  Node* health = status->AddChild("Health");
  // Two rows high, because the vest line below is placed inside this node and not in a row of its
  // own.
  Height(*health, 2);
  FillBarRow(*health, "UI_GAME_HEALTH", true, Color::RGB(220, 60, 60));
  LabelNode(*health, "VestLabel", T::Get("UI_GAME_VEST"));
  LabelNode(*health, "Equip");
  BarRow(*status, "Weight", "UI_GAME_WEIGHT", true, Color::RGB(200, 140, 50));
  BarRow(*status, "Vehicle", "UI_GAME_VEHICLE", false, Color::RGB(80, 170, 80));
  BarRow(*status, "Armor", "UI_GAME_ARMOR", false, Color::RGB(80, 120, 210));
  // The rows were built with the default label width; here they all get the measured one, and the
  // vest line follows it as well.
  const auto width = static_cast<float>(labelWidth);
  for (const char* row : {"Health", "Weight", "Vehicle", "Armor"})
    if (Node* l = status->Get(std::string(row) + "/Label"))
      l->rectTransform().SetRect(0, 0, width, 1);
  if (Node* v = health->Get("VestLabel")) v->rectTransform().SetRect(0, 1, width, 1);
  // The vest text begins where its label ends and takes the rest of the second row.
  if (Node* e = health->Get("Equip")) e->rectTransform().SetStretch(width, 1, 0, 0);
  return status;
}

void Gap(Node& column, const char* name) {
  LabelNode(column, name);
  // The node is fetched again by its name, so each gap in a column needs a different one.
  Height(*column.Get(name), 1);
}

}  // namespace

// The rows stand in the order in which they are added, so moving a block here moves it on the
// screen. The result holds the parts that the canvas fills in later.
GameLeftColumn BuildLeftColumn(Node& screen, const GameKeyMap& keys, int labelWidth) {
  GameLeftColumn left;
  Node* column = screen.AddChild("Left");
  Column(*column, 0);
  left.column = column;
  left.statusForm = BuildStatus(*column, labelWidth);
  Gap(*column, "Gap 1");

  Node* equip = column->AddChild("Equip");
  Column(*equip);
  left.weaponRow = EquipRow(*equip, "Weapon", 2);
  EquipRow(*equip, "Bullet", 1);
  EquipRow(*equip, "Vehicle", 1);
  EquipRow(*equip, "Armor", 1);
  // This icon is set once, here. The other rows keep the blank one that EquipRow gave them until
  // something else is put there.
  if (Node* armorIcon = equip->Get("Armor/Icon"))
    armorIcon->GetComponent<Image>()->sprite = SpriteOr("Icon/icon_armor", nullptr);
  left.equipForm = equip;
  Gap(*column, "Gap 2");

  Button* skill = KeyButton(*column, "Skill", keys, GameAction::Skill, "UI_GAME_SKILL");
  Height(skill->node(), 1);
  // The label that KeyButton made is cut down to the key alone, since the name of the skill has a
  // node of its own beside it.
  skill->node().Get("Label")->GetComponent<Text>()->SetText("[" + keys.Label(GameAction::Skill) +
                                                            "]");
  LabelNode(skill->node(), "Gap", " ");
  Node* skillName = LabelNode(skill->node(), "Name");
  skillName->GetComponent<Text>()->bold = true;
  left.btnSkill = skill;
  Node* skillState = LabelNode(*column, "Skill State");
  Height(*skillState, 1);
  left.skillCooltime = skillState->GetComponent<Text>();
  Gap(*column, "Gap 3");
  left.btnCon1 = SlotButton(*column, "Slot 1", keys, GameAction::Slot1);
  left.btnCon2 = SlotButton(*column, "Slot 2", keys, GameAction::Slot2);

  // The vaccine indicator lives under "Center"; its front layer is at the end.
  Node* center = column->AddChild("Center");
  // Center is a child of the column but must not take up a row in it, so the layout is told to
  // leave it out.
  center->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
  Node* vaccine = Stretch(*center, "Vaccine");
  Node* label = LabelNode(*vaccine, "Label", T::Get("UI_CONSUM_VACCINE"));
  label->rectTransform().SetRect(0, 0, 8, 1);
  Node* fill = vaccine->AddChild("Fill");
  // The bar starts at column 8, right after the label. The two numbers have to change together.
  fill->rectTransform().SetStretch(8, 0, 0, 0);
  auto* img = fill->AddComponent<Image>();
  img->type = engine::ImageType::Filled;
  img->color = Color::RGB(90, 200, 120);
  img->raycastTarget = false;
  left.vaccineTime = img;
  // Hidden until the indicator is needed; vaccineObject is the handle for showing it.
  vaccine->SetActive(false);
  left.vaccineObject = vaccine;
  left.vaccineCenter = center;
  return left;
}

GameRightColumn BuildRightColumn(Node& screen, const GameKeyMap& keys) {
  GameRightColumn right;
  Node* column = screen.AddChild("Right");
  right.column = column;
  Node* minimap = column->AddChild("Minimap");
  auto* pic = minimap->AddComponent<Image>();
  pic->raycastTarget = false;
  right.minimapPicture = pic;
  auto* grid = minimap->AddComponent<engine::GridLayoutGroup>();
  // The grid is as wide as the minimap, so child n falls in the row and column from which
  // GetMinimapChild worked it out. The cells themselves come from BuildMinimapCells.
  grid->constraintCount = CanvasGame::MINIMAP_SIZE;
  grid->cellSize = {1, 1};
  right.minimapContent = minimap;
  // The city pictures have no glyph, only a dark background, so the cells and their markers stay
  // visible on top.
  auto mapSprite = [](const char* name, std::uint32_t bg) {
    return MakeSprite(std::string("Map/") + name, "", engine::kDefaultColor, bg);
  };
  right.sprMapSeoul = mapSprite("Seoul", 0x14181e);
  right.sprMapTokyo = mapSprite("Tokyo", 0x1a1420);
  right.sprMapNewyork = mapSprite("Newyork", 0x121a16);

  Node* padNode = column->AddChild("Pad");
  auto* pad = padNode->AddComponent<ButtonCtrl>();
  auto arrow = [](const char* glyph, bool on) {
    return MakeSprite(std::string("Game/arrow"), glyph, on ? 0x2a9a3a : 0x909090);
  };
  // The places form a cross three rows high: Up at column 4 of the first row, Left at 0 and Right
  // at 7 in the second, Down at 4 in the third.
  pad->topButton = PadButton(*padNode, "Up", keys, GameAction::MoveUp, 4, 0);
  pad->leftButton = PadButton(*padNode, "Left", keys, GameAction::MoveLeft, 0, 1);
  pad->rightButton = PadButton(*padNode, "Right", keys, GameAction::MoveRight, 7, 1);
  pad->downButton = PadButton(*padNode, "Down", keys, GameAction::MoveDown, 4, 2);
  // In these pairs index 0 is the idle arrow and index 1 the lit one.
  pad->sprUp = {arrow("△", false), arrow("▲", true)};
  pad->sprLeft = {arrow("◁", false), arrow("◀", true)};
  pad->sprRight = {arrow("▷", false), arrow("▶", true)};
  pad->sprDown = {arrow("▽", false), arrow("▼", true)};
  // PadButton gives its image no sprite, so the idle arrow is set here; without it the pad would
  // show only the key letters at first.
  for (Button* b :
       {pad->topButton.get(), pad->leftButton.get(), pad->rightButton.get(), pad->downButton.get()})
    b->GetComponent<Image>()->sprite = b == pad->topButton.get()     ? pad->sprUp[0]
                                       : b == pad->leftButton.get()  ? pad->sprLeft[0]
                                       : b == pad->rightButton.get() ? pad->sprRight[0]
                                                                     : pad->sprDown[0];
  right.pad = padNode;
  right.buttonCtrl = pad;
  return right;
}

// Adds the cells in row order, 225 for a 15 x 15 map. It does not clear the grid, so a second call
// on the same one would append another set.
void BuildMinimapCells(Node& minimap) {
  for (int n = 0; n < CanvasGame::MINIMAP_SIZE * CanvasGame::MINIMAP_SIZE; ++n) MinimapCell(minimap, n);
}

GameActionBar BuildActionBar(Node& screen, const GameKeyMap& keys) {
  GameActionBar bar;
  bar.rule = Rule(screen, "Rule Bottom", false);
  // Index 0 is the look of a button that is off, index 1 of one that is on.
  bar.sprActiveBtn = {SpriteOr("UI/button_off", MakeSprite("UI/button_off", "○", 0x707070)),
                      SpriteOr("UI/button_on", MakeSprite("UI/button_on", "●", 0xf0c030))};
  Node* actions = screen.AddChild("Actions");
  Row(*actions, 2);
  // The four buttons made with the extra true are the switches whose "Look" child is fetched
  // further down without a null check. A button added to that loop needs the same argument.
  bar.btnStop = KeyButton(*actions, "Stop", keys, GameAction::Engine, "UI_BTN_ENGINE", true);
  bar.btnHide = KeyButton(*actions, "Hide", keys, GameAction::Hide, "UI_BTN_HIDE", true);
  bar.btnSniper = KeyButton(*actions, "Sniper", keys, GameAction::Snipe, "UI_BTN_SNIPER", true);
  bar.btnEscape = KeyButton(*actions, "Escape", keys, GameAction::Escape, "UI_BTN_ESCAPE", true);
  // The escape button carries a count after its label, and the spacing of 1 keeps the two apart.
  LabelNode(bar.btnEscape->node(), "Count");
  bar.btnEscape->GetComponent<engine::HorizontalLayoutGroup>()->spacing = 1;
  bar.btnMap = KeyButton(*actions, "Map", keys, GameAction::Map, "UI_BTN_MAP");
  bar.btnFastWrite =
      KeyButton(*actions, "FastWrite", keys, GameAction::FastWrite, "UI_BTN_FASTWRITE");
  // The four switches start out with the off look.
  for (Button* b : {bar.btnStop.get(), bar.btnHide.get(), bar.btnSniper.get(), bar.btnEscape.get()})
    b->node().Get("Look")->GetComponent<Image>()->sprite = bar.sprActiveBtn[0];
  bar.actions = actions;

  Node* invenRow = screen.AddChild("Inventory Buttons");
  Row(*invenRow, 2);
  LabelNode(*invenRow, "Caption", T::Get("UI_BTN_INVENTORY") + ":")->GetComponent<Text>()->bold =
      true;
  // Besides opening the weapons, this button is the point whose position GetInventoryPos reports.
  bar.btnInvenWeapon = KeyButton(*invenRow, "Weapon", keys, GameAction::Weapons, "UI_BTN_WEAPON");
  bar.btnInvenBullet = KeyButton(*invenRow, "Bullet", keys, GameAction::Ammo, "UI_BTN_AMMO");
  bar.btnInvenArmor = KeyButton(*invenRow, "Armor", keys, GameAction::Armor, "UI_BTN_ARMOR");
  bar.btnInvenVehicle =
      KeyButton(*invenRow, "Vehicle", keys, GameAction::Vehicles, "UI_BTN_VEHICLE");
  bar.btnInvenConsum = KeyButton(*invenRow, "Consum", keys, GameAction::Supplies, "UI_BTN_CONSUM");
  bar.btnHelp = KeyButton(*invenRow, "Help", keys, GameAction::Help, "UI_HELP_TITLE");
  bar.inventoryRow = invenRow;
  return bar;
}

}  // namespace UI
