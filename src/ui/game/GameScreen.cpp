#include "ui/game/GameScreen.h"

#include <algorithm>

#include "engine/Layout.h"
#include "engine/RichText.h"
#include "engine/Stage.h"
#include "engine/Unicode.h"
#include "ui/game/GameKeys.h"
#include "ui/game/GameText.h"
#include "ui/game/GameWidgets.h"
#include "ui/log/LogLists.h"
#include "ui/game/NoticeHistory.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/toolkit/ButtonCtrl.h"
#include "ui/toolkit/Presentation.h"
#include "ui/toolkit/Theme.h"

namespace UI {

using engine::Button;
using engine::Color;
using engine::Image;
using engine::Node;
using engine::Text;
using SpriteRef = std::shared_ptr<const engine::Sprite>;
namespace T = GameText;

namespace {

constexpr const char* kLogArea = "Log Area";
constexpr const char* kNoticeArea = "Notice Area";

// --- small builders ------------------------------------------------------------

Text* Label(Node& n, std::string text = {}) {
  auto* t = n.AddComponent<Text>(std::move(text));
  t->color = DefaultTextColor();
  auto* skin = n.AddComponent<UISkinText>();
  skin->blackColor = Color::white;
  skin->whiteColor = Color::black;
  return t;
}

Node* LabelNode(Node& parent, const char* name, std::string text = {}, bool wrap = false) {
  Node* n = parent.AddChild(name);
  Label(*n, std::move(text))->wrap = wrap;
  return n;
}

void Height(Node& n, float h) {
  auto* e = n.GetComponent<engine::LayoutElement>();
  if (!e) e = n.AddComponent<engine::LayoutElement>();
  e->preferredHeight = h;
}

void FlexWidth(Node& n) {
  auto* e = n.GetComponent<engine::LayoutElement>();
  if (!e) e = n.AddComponent<engine::LayoutElement>();
  e->flexibleWidth = 1;
}

engine::HorizontalLayoutGroup* Row(Node& n, float spacing = 0) {
  auto* g = n.AddComponent<engine::HorizontalLayoutGroup>();
  g->spacing = spacing;
  g->childForceExpandHeight = false;
  return g;
}

engine::VerticalLayoutGroup* Column(Node& n, float spacing = 0) {
  auto* g = n.AddComponent<engine::VerticalLayoutGroup>();
  g->spacing = spacing;
  return g;
}

// "[E] Engine": a button that shows its key. `look` adds the on/off mark.
Button* KeyButton(Node& parent, const char* name, const GameKeyMap& keys, GameAction action, const char* labelKey,
                  bool look = false) {
  Node* n = parent.AddChild(name);
  auto* b = n->AddComponent<Button>();
  b->shortcuts = keys.Keys(action);
  Row(*n);
  if (look) {
    Node* l = n->AddChild("Look");
    l->AddComponent<Image>()->raycastTarget = false;
    l->AddComponent<engine::LayoutElement>()->preferredWidth = 1;
  }
  LabelNode(*n, "Label", "[" + keys.Label(action) + "] " + T::Get(labelKey));
  return b;
}

// "[Drop]": a button inside a panel entry; its label is the child "Text".
// With a key: "[D] Drop", the key the bag's verb answers to.
Button* BracketButton(Node& parent, const char* name, const std::string& label, const std::string& key = {}) {
  Node* n = parent.AddChild(name);
  auto* b = n->AddComponent<Button>();
  if (!key.empty()) {
    Row(*n, 1);
    LabelNode(*n, "Key", "[" + key + "]");
    LabelNode(*n, "Text", label);
    return b;
  }
  Row(*n);
  LabelNode(*n, "L", "[");
  LabelNode(*n, "Text", label);
  LabelNode(*n, "R", "]");
  return b;
}

Node* Stretch(Node& parent, const char* name) {
  Node* n = parent.AddChild(name);
  n->rectTransform().SetStretch(0, 0, 0, 0);
  return n;
}

// A panel over the log: blank background, border, title, a close button
// that the back key presses.
Node* Panel(Node& parent, const char* name, const char* titleKey, int backIndex) {
  Node* p = Stretch(parent, name);
  p->AddComponent<Backdrop>()->themed = true;
  auto* border = p->AddComponent<engine::Outline>();
  border->color = Color::Grey(0.55f);
  Node* title = p->AddChild("Title");
  title->rectTransform().SetRect(2, 0, 40, 1);
  Label(*title, T::Get(titleKey))->bold = true;
  Node* close = p->AddChild("Close");
  close->rectTransform().Anchor({1, 0}, 7, 1, {-1, 0});
  auto* b = close->AddComponent<Button>();
  Row(*close);
  LabelNode(*close, "Text", "[Esc]");
  b->onClick.AddListener([h = engine::Handle<Node>(p)] {
    if (h) h->SetActive(false);
  });
  close->AddComponent<BackFlag>()->index = backIndex;
  p->SetActive(false);
  return p;
}

// A scroll view inside a panel with a list that grows downwards.
Node* ListView(Node& parent, const char* name, Node** content) {
  Node* view = parent.AddChild(name);
  view->rectTransform().SetStretch(1, 2, 1, 1);
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  Node* c = view->AddChild("Content");
  auto& rt = c->rectTransform();
  rt.anchorMin = {0, 0};
  rt.anchorMax = {1, 0};
  rt.pivot = {0, 0};
  rt.sizeDelta = {0, 0};
  Column(*c, 1)->padding = {1, 1, 0, 0};
  c->AddComponent<engine::ContentSizeFitter>();
  scroll->content = c;
  *content = c;
  return view;
}

SpriteRef Blank() {
  static const SpriteRef blank = MakeSprite("Game/blank", "", engine::kDefaultColor);
  return blank;
}

// --- entry templates -----------------------------------------------------------

void EntryBase(Node& entry) {
  auto* bg = entry.AddComponent<Image>();
  bg->sprite = Blank();
  bg->raycastTarget = false;
  Column(entry)->padding = {0, 0, 0, 0};
}

Node* EntryHead(Node& entry) {
  Node* head = entry.AddChild("Head");
  Row(*head, 1);
  Height(*head, 1);
  // "a)": the entry's letter after a verb key.
  Node* letter = LabelNode(*head, "Letter");
  letter->AddComponent<engine::LayoutElement>()->preferredWidth = 2;
  letter->GetComponent<Text>()->wrap = false;
  Node* image = head->AddChild("Image");
  auto* slot = image->AddComponent<engine::LayoutElement>();
  slot->preferredWidth = 1;
  slot->preferredHeight = 1;
  Node* icon = Stretch(*image, "Icon");
  icon->AddComponent<Image>()->sprite = Blank();
  Node* name = LabelNode(*head, "Name");
  FlexWidth(*name);
  return head;
}

void EntryExplain(Node& entry, const char* name = "Explain") {
  Node* explain = entry.AddChild(name);
  auto* t = explain->AddComponent<Text>();
  t->color = Color::Grey(0.4f);
  auto* skin = explain->AddComponent<UISkinText>();
  skin->blackColor = Color::Grey(0.75f);
  skin->whiteColor = Color::Grey(0.3f);
  explain->AddComponent<engine::LayoutElement>()->minWidth = 0;
}

void EquipMarker(Node& head) {
  Node* marker = LabelNode(head, "EquipText", T::Get("UI_INVEN_IN_USE"));
  marker->GetComponent<Text>()->bold = true;
  marker->SetActive(false);
}

// The entry's buttons on a row of their own under its texts, so a narrow
// log never squeezes the name.
Node* EntryButtons(Node& entry) {
  Node* row = entry.AddChild("Buttons");
  Row(*row, 1)->padding = {2, 0, 0, 0};
  Height(*row, 1);
  return row;
}

void ItemEntry(Node& entry, const GameKeyMap& keys) {
  EntryBase(entry);
  EquipMarker(*EntryHead(entry));
  EntryExplain(entry);
  EntryExplain(entry, "Scope");
  Node* buttons = EntryButtons(entry);
  BracketButton(*buttons, "Equip", T::Get("CODE_INVENTORY_EQUIP"), keys.Label(GameAction::Equip));
  BracketButton(*buttons, "Drop", T::Get("UI_BTN_DROP"), keys.Label(GameAction::Drop));
}

void BulletEntry(Node& entry, const GameKeyMap& keys) {
  EntryBase(entry);
  EntryHead(entry);
  EntryExplain(entry);
  BracketButton(*EntryButtons(entry), "Drop", T::Get("UI_BTN_DROP"), keys.Label(GameAction::Drop));
}

void VehicleEntry(Node& entry, const GameKeyMap& keys) {
  EntryBase(entry);
  EntryHead(entry);
  EntryExplain(entry);
  BracketButton(*EntryButtons(entry), "VDrop", T::Get("UI_BTN_GETOFF"), keys.Label(GameAction::Drop));
}

void ConsumEntry(Node& entry, const GameKeyMap& keys) {
  EntryBase(entry);
  EquipMarker(*EntryHead(entry));
  EntryExplain(entry);
  Node* buttons = EntryButtons(entry);
  BracketButton(*buttons, "Slot 1", T::Get("UI_BTN_SLOT1"), keys.Label(GameAction::PutSlot1));
  BracketButton(*buttons, "Slot 2", T::Get("UI_BTN_SLOT2"), keys.Label(GameAction::PutSlot2));
  BracketButton(*buttons, "Drop", T::Get("UI_BTN_DROP"), keys.Label(GameAction::Drop));
}

void SniperEntry(Node& entry) {
  entry.AddComponent<Button>();
  Row(entry);
  LabelNode(entry, "Mark", "▸ ");
  Node* name = LabelNode(entry, "Text");
  name->GetComponent<Text>()->richText = false;  // a player's name
  FlexWidth(*name);
}

// --- the screen's parts --------------------------------------------------------

// "Health ████░░ 82 / 100": label, then the bar region. The value text sits on
// `Bar` itself (textOnBar) or on a sibling `Value`.
void FillBarRow(Node& row, const char* labelKey, bool textOnBar, Color color) {
  Node* label = LabelNode(row, "Label", T::Get(labelKey));
  label->rectTransform().SetRect(0, 0, 8, 1);
  Node* bar = row.AddChild("Bar");
  Node* holder = bar;
  if (!textOnBar) holder = row.AddChild("Value");
  auto* value = Label(*holder);
  value->wrap = false;
  value->alignment = engine::TextAnchor::UpperRight;
  Node* track = bar->AddChild("Track");
  auto* trackImg = track->AddComponent<Image>();
  static const SpriteRef trackSprite = [] {
    auto t = MakeSprite("Game/track", "░", 0x8a8a8a);
    const_cast<engine::Sprite&>(*t).tile = true;
    return t;
  }();
  trackImg->sprite = trackSprite;
  trackImg->raycastTarget = false;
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
  text->rectTransform().SetStretch(2, 0, 0, 0);
  text->GetComponent<Text>()->shorten = true;
  return row;
}

Button* SlotButton(Node& parent, const char* name, const GameKeyMap& keys, GameAction action) {
  Node* n = parent.AddChild(name);
  auto* b = n->AddComponent<Button>();
  b->shortcuts = keys.Keys(action);
  Row(*n, 1);
  Height(*n, 1);
  LabelNode(*n, "Key", "[" + keys.Label(action) + "]");
  Node* icon = n->AddChild("Icon");
  auto* slot = icon->AddComponent<engine::LayoutElement>();
  slot->preferredWidth = 1;
  slot->preferredHeight = 1;
  icon->AddComponent<Image>()->color = Color::clear;
  Node* nm = LabelNode(*n, "Name");
  FlexWidth(*nm);
  nm->GetComponent<engine::LayoutElement>()->preferredWidth = 0;
  auto* nmText = nm->GetComponent<Text>();
  nmText->wrap = false;
  nmText->shorten = true;
  LabelNode(*n, "Text");
  return b;
}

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
  own->SetEnabled(false);
  auto bgMarker = [&](const char* name, std::uint32_t bg, const char* glyph = "") {
    Node* m = Stretch(*cell, name);
    auto* img = m->AddComponent<Image>();
    img->sprite = MakeSprite(std::string("Game/") + name, glyph, *glyph ? 0xffd200 : engine::kDefaultColor, bg);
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

Button* PadButton(Node& pad, const char* name, const GameKeyMap& keys, GameAction action, float x, float y) {
  Node* n = pad.AddChild(name);
  n->rectTransform().SetRect(x, y, 2, 1);
  auto* b = n->AddComponent<Button>();
  b->shortcuts = keys.Keys(action);
  n->AddComponent<Image>()->raycastTarget = true;
  // The arrow glyph comes from the pad's sprites; the first letter key beside it.
  Node* k = n->AddChild("Key");
  k->rectTransform().SetRect(1, 0, 1, 1);
  std::string letter;
  for (const engine::KeyCode& key : keys.Keys(action))
    if (key.key == engine::Key::Char && letter.empty()) engine::AppendUtf8(letter, key.ch);
  Label(*k, letter);
  return b;
}

// --- layout for the terminal size ------------------------------------------------

class GameScreenLayout : public engine::Behaviour {
 public:
  engine::Handle<Node> top, left, rule1, logArea, panels, rule2, right, bottomRule, actions, invenRow, notice;
  engine::Handle<Node> nameLine, zoneLine, counterLine;
  engine::Handle<Node> minimap, pad, center, vaccineFront, mapGrid, status;
  engine::Handle<Node> weaponRow, help;
  engine::Handle<CanvasGame> canvas;

  void Apply(int w, int h) {
    if (w == lastW_ && h == lastH_) return;
    lastW_ = w;
    lastH_ = h;
    const bool wide = w >= 100 && h >= 32;
    const int cellW = wide ? 2 : 1;
    const int leftW = wide ? 30 : 23;
    const int rightW = CanvasGame::MINIMAP_SIZE * cellW + (wide ? 2 : 0);
    const int midTop = 1, midH = std::max(1, h - 5);
    const int logX = leftW + 1, logW = std::max(1, w - leftW - rightW - 2);
    const int rightX = w - rightW;

    if (top) top->rectTransform().SetRect(0, 0, static_cast<float>(w), 1);
    if (nameLine) {
      auto* e = nameLine->GetComponent<engine::LayoutElement>();
      if (!e) e = nameLine->AddComponent<engine::LayoutElement>();
      e->preferredWidth = e->minWidth = static_cast<float>(logX);
    }
    if (left) left->rectTransform().SetRect(0, midTop, static_cast<float>(leftW), static_cast<float>(midH));
    if (rule1) rule1->rectTransform().SetRect(static_cast<float>(leftW), midTop, 1, static_cast<float>(midH));
    for (Node* n : {logArea.get(), panels.get()})
      if (n) n->rectTransform().SetRect(static_cast<float>(logX), midTop, static_cast<float>(logW), static_cast<float>(midH));
    if (rule2) rule2->rectTransform().SetRect(static_cast<float>(rightX - 1), midTop, 1, static_cast<float>(midH));
    if (right) right->rectTransform().SetRect(static_cast<float>(rightX), midTop, static_cast<float>(rightW), static_cast<float>(midH));
    if (bottomRule) bottomRule->rectTransform().SetRect(0, static_cast<float>(h - 4), static_cast<float>(w), 1);
    if (actions) actions->rectTransform().SetRect(1, static_cast<float>(h - 3), static_cast<float>(w - 1), 1);
    if (invenRow) invenRow->rectTransform().SetRect(1, static_cast<float>(h - 2), static_cast<float>(w - 1), 1);
    if (notice) notice->rectTransform().SetRect(0, static_cast<float>(h - 1), static_cast<float>(w), 1);

    const float size = CanvasGame::MINIMAP_SIZE;
    if (minimap) {
      minimap->rectTransform().SetRect(wide ? 1.f : 0.f, wide ? 1.f : 0.f, size * static_cast<float>(cellW), size);
      if (auto* grid = minimap->GetComponent<engine::GridLayoutGroup>()) grid->cellSize = {static_cast<float>(cellW), 1};
    }
    if (pad) {
      const float padW = 9;
      pad->rectTransform().SetRect(std::floor((static_cast<float>(rightW) - padW) / 2), size + (wide ? 3.f : 1.f), padW, 3);
    }
    // The vaccine row and its front layer share one place on screen.
    const float vaccineY = static_cast<float>(midTop) + 18.f;
    if (center) center->rectTransform().SetRect(0, vaccineY - static_cast<float>(midTop), static_cast<float>(leftW), 1);
    if (vaccineFront) vaccineFront->rectTransform().SetRect(0, vaccineY, static_cast<float>(leftW), 1);
    if (mapGrid) {
      if (auto* grid = mapGrid->GetComponent<engine::GridLayoutGroup>())
        grid->cellSize = {std::floor(static_cast<float>(logW - 2) / 5), std::max(1.f, std::floor(static_cast<float>(midH - 3) / 5))};
    }
    if (weaponRow) Height(*weaponRow, wide ? 1 : 2);
    if (canvas && (canvas->panelWidth != leftW || canvas->panelWide != wide || canvas->panelLabelWidth != LabelWidth())) {
      canvas->panelWidth = leftW;
      canvas->panelWide = wide;
      canvas->panelLabelWidth = LabelWidth();
      // The panels' texts are fitted to these widths.
      if (canvas->node().activeInHierarchy()) canvas->UIUpdate();
    }
    if (status) {
      // Narrow: the vest line drops its label to keep its value on screen.
      const float labelW = static_cast<float>(LabelWidth());
      if (Node* v = status->Find("Health/VestLabel")) v->SetActive(wide);
      if (Node* e = status->Find("Health/Equip")) e->rectTransform().SetStretch(wide ? labelW : 0, 1, 0, 0);
    }
    if (status) {
      // Glyph bars before the value where there is room; else the bar tints the row behind it.
      for (const char* row : {"Weight", "Health", "Vehicle", "Armor"}) {
        Node* bar = status->Find(std::string(row) + "/Bar");
        if (!bar) continue;
        Node* track = bar->Find("Track");
        Node* fill = bar->Find("Image");
        auto* img = fill ? fill->GetComponent<Image>() : nullptr;
        const float labelW = static_cast<float>(LabelWidth());
        bar->rectTransform().SetRect(labelW, 0, static_cast<float>(leftW) - labelW, 1);
        if (Node* value = status->Find(std::string(row) + "/Value"))
          value->rectTransform().SetRect(labelW, 0, static_cast<float>(leftW) - labelW, 1);
        // Room for the widest value ("2.0 / 150.0") and a blank; a bar narrower
        // than three cells tints the row instead.
        const float barW = static_cast<float>(leftW) - labelW - 12;
        if (barW >= 3) {
          if (track) {
            track->SetActive(true);
            track->rectTransform().SetRect(0, 0, barW, 1);
          }
          if (fill) fill->rectTransform().SetRect(0, 0, barW, 1);
          if (img) img->sprite = nullptr;
        } else {
          if (track) track->SetActive(false);
          if (fill) fill->rectTransform().SetStretch(0, 0, 0, 0);
          if (img) img->sprite = TintSprite(img->color);
        }
      }
    }
  }

  int labelWidth = 8;
  int LabelWidth() const { return labelWidth; }

 protected:
  void Awake() override { Apply(stage().screenWidth(), stage().screenHeight()); }
  void OnEnable() override {
    lastW_ = lastH_ = -1;
    Apply(stage().screenWidth(), stage().screenHeight());
  }
  void Update(float) override { Apply(stage().screenWidth(), stage().screenHeight()); }
  bool NeedsFrames() const override { return false; }

 private:
  static SpriteRef TintSprite(Color c) {
    return MakeSprite("Game/bar", "", engine::kDefaultColor, (c * Color::Grey(0.75f)).ToRgb24());
  }
  int lastW_ = -1, lastH_ = -1;
};

Node* VRule(Node& parent, const char* name) {
  Node* n = parent.AddChild(name);
  auto* t = n->AddComponent<Text>();
  t->color = Color::Grey(0.55f);
  std::string s;
  for (int i = 0; i < 200; ++i) s += "│\n";
  t->SetText(s);
  t->wrap = false;
  return n;
}

Node* HRule(Node& parent, const char* name) {
  Node* n = parent.AddChild(name);
  auto* t = n->AddComponent<Text>();
  t->color = Color::Grey(0.55f);
  std::string s;
  for (int i = 0; i < 400; ++i) s += "─";
  t->SetText(s);
  t->wrap = false;
  return n;
}

Node* Effect(Node& parent, const char* name, float hideAfter) {
  Node* n = Stretch(parent, name);
  if (hideAfter > 0) n->AddComponent<DelayDeactive>()->time = hideAfter;
  n->SetActive(false);
  return n;
}

engine::Particles* AddParticles(Node& n, const char32_t* glyphs, Color color, engine::Vector2 velocity, float rate,
                                float lifetime, bool anywhere) {
  auto* p = n.AddComponent<engine::Particles>();
  p->glyphs = glyphs;
  p->color = color;
  p->velocity = velocity;
  p->emissionRate = rate;
  p->lifetime = lifetime;
  p->spawnAnywhere = anywhere;
  p->keepText = true;
  return p;
}

}  // namespace

void RegisterGameTemplates(engine::ResourceStore& store, const GameKeyMap& keys) {
  auto with = [keys](void (*build)(Node&, const GameKeyMap&)) {
    return [keys, build](Node& n) { build(n, keys); };
  };
  store.AddTemplate(CanvasGame::ITEM_ENTRY, with(ItemEntry));
  store.AddTemplate(CanvasGame::BULLET_ENTRY, with(BulletEntry));
  store.AddTemplate(CanvasGame::VEHICLE_ENTRY, with(VehicleEntry));
  store.AddTemplate(CanvasGame::CONSUM_ENTRY, with(ConsumEntry));
  store.AddTemplate(CanvasGame::SNIPER_ENTRY, SniperEntry);
}

engine::Node* GameLogArea(CanvasGame& canvas) { return canvas.node().Find(kLogArea); }
engine::Node* GameNoticeArea(CanvasGame& canvas) { return canvas.node().Find(kNoticeArea); }

GameKeyRouter* KeyRouterOf(CanvasGame& canvas) {
  engine::Node* n = canvas.node().Find("Keys");
  return n ? n->GetComponent<GameKeyRouter>() : nullptr;
}

void AttachGameLog(CanvasGame& canvas, ScrollCtrl* log) {
  if (!log) return;
  if (GameKeyRouter* router = KeyRouterOf(canvas)) {
    auto* labels = log->node().GetComponent<LogEntryKeys>();
    if (!labels) labels = log->node().AddComponent<LogEntryKeys>();
    labels->pickUp = router->keys.Label(GameAction::PickUp);
    labels->fight = router->keys.Label(GameAction::Fight);
    labels->look = router->keys.Label(GameAction::Look);
  }
  canvas.scroll = log;
  canvas.scrollContent = &log->node();
  engine::Handle<CanvasGame> self(&canvas);
  log->inventoryPos = [self] { return self ? self->GetInventoryPos() : engine::Vector2{}; };
  log->onPop = [self](const ScrollData& entry) {
    if (self) self->NoteLogEntry(entry);
  };
}

CanvasGame* BuildGameScreen(engine::Node& parent, const GameKeyMap& keys) {
  RegisterGameTemplates(parent.stage().resources(), keys);
  Node* screen = Stretch(parent, "Game");
  // Everything below waits for its first showing before it wakes.
  screen->SetActive(false);
  auto* canvas = screen->AddComponent<CanvasGame>();
  auto* layout = screen->AddComponent<GameScreenLayout>();

  // Background picture of the zone.
  Node* bgNode = Stretch(*screen, "Background");
  auto* bg = bgNode->AddComponent<Image>();
  bg->raycastTarget = false;
  auto* bgSkin = bgNode->AddComponent<UISkinImage>();
  bgSkin->blackSpr = SpriteOr("Background/Black", MakeSprite("Background/Black", "", engine::kDefaultColor, 0x0c0e10));
  bgSkin->whiteSpr = SpriteOr("Background/White", MakeSprite("Background/White", "", engine::kDefaultColor, 0xe8e8e4));
  bg->sprite = bgSkin->whiteSpr;
  canvas->background = bg;

  // Top line: player, zone, match counter.
  // The counter keeps its whole width; the zone line takes what is left and
  // the names give way.
  Node* top = screen->AddChild("Top");
  Row(*top, 1)->padding = {0, 1, 0, 0};
  Node* nameLine = LabelNode(*top, "Name");
  nameLine->GetComponent<Text>()->bold = true;
  Node* zoneLine = LabelNode(*top, "Zone");
  FlexWidth(*zoneLine);
  zoneLine->GetComponent<engine::LayoutElement>()->preferredWidth = 0;
  Node* counter = LabelNode(*top, "Counter");
  counter->GetComponent<Text>()->alignment = engine::TextAnchor::UpperRight;
  for (Node* n : {nameLine, zoneLine, counter}) {
    auto* t = n->GetComponent<Text>();
    t->wrap = false;
    t->shorten = true;
  }
  canvas->nameText = nameLine->GetComponent<Text>();
  canvas->zoneText = zoneLine->GetComponent<Text>();
  canvas->remainKillText = counter->GetComponent<Text>();

  // Left column.
  Node* left = screen->AddChild("Left");
  Column(*left, 0);
  Node* status = left->AddChild("Status");
  Column(*status);
  // Health takes two rows: its bar, then the vest line ("Health/Equip").
  Node* health = status->AddChild("Health");
  Height(*health, 2);
  FillBarRow(*health, "UI_GAME_HEALTH", true, Color::RGB(220, 60, 60));
  LabelNode(*health, "VestLabel", T::Get("UI_GAME_VEST"));
  LabelNode(*health, "Equip");
  BarRow(*status, "Weight", "UI_GAME_WEIGHT", true, Color::RGB(200, 140, 50));
  BarRow(*status, "Vehicle", "UI_GAME_VEHICLE", false, Color::RGB(80, 170, 80));
  BarRow(*status, "Armor", "UI_GAME_ARMOR", false, Color::RGB(80, 120, 210));
  canvas->statusForm = status;
  LabelNode(*left, "Gap 1");
  Height(*left->Find("Gap 1"), 1);

  Node* equip = left->AddChild("Equip");
  Column(*equip);
  Node* weaponRow = EquipRow(*equip, "Weapon", 2);
  EquipRow(*equip, "Bullet", 1);
  EquipRow(*equip, "Vehicle", 1);
  EquipRow(*equip, "Armor", 1);
  if (Node* armorIcon = equip->Find("Armor/Icon"))
    armorIcon->GetComponent<Image>()->sprite = engine::Resources::LoadSprite("Icon/icon_armor");
  canvas->equipForm = equip;
  LabelNode(*left, "Gap 2");
  Height(*left->Find("Gap 2"), 1);

  Button* skill = KeyButton(*left, "Skill", keys, GameAction::Skill, "UI_GAME_SKILL");
  Height(skill->node(), 1);
  skill->node().Find("Label")->GetComponent<Text>()->SetText("[" + keys.Label(GameAction::Skill) + "]");
  LabelNode(skill->node(), "Gap", " ");
  Node* skillName = LabelNode(skill->node(), "Name");
  skillName->GetComponent<Text>()->bold = true;
  canvas->btnSkill = skill;
  Node* skillState = LabelNode(*left, "Skill State");
  Height(*skillState, 1);
  canvas->skillCooltime = skillState->GetComponent<Text>();
  LabelNode(*left, "Gap 3");
  Height(*left->Find("Gap 3"), 1);
  canvas->btnCon1 = SlotButton(*left, "Slot 1", keys, GameAction::Slot1);
  canvas->btnCon2 = SlotButton(*left, "Slot 2", keys, GameAction::Slot2);

  // The vaccine indicator lives under "Center"; its front layer is at the end.
  Node* center = left->AddChild("Center");
  center->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
  Node* vaccine = Stretch(*center, "Vaccine");
  {
    Node* label = LabelNode(*vaccine, "Label", T::Get("UI_CONSUM_VACCINE"));
    label->rectTransform().SetRect(0, 0, 8, 1);
    Node* fill = vaccine->AddChild("Fill");
    fill->rectTransform().SetStretch(8, 0, 0, 0);
    auto* img = fill->AddComponent<Image>();
    img->type = engine::ImageType::Filled;
    img->color = Color::RGB(90, 200, 120);
    img->raycastTarget = false;
    canvas->vaccineTime = img;
  }
  vaccine->SetActive(false);
  canvas->vaccineObject = vaccine;
  canvas->vaccineCenter = center;

  Node* rule1 = VRule(*screen, "Rule Left");

  // Centre: the log (mounted by the scene) under the panels and effects.
  Node* logArea = screen->AddChild(kLogArea);

  Node* rule2 = VRule(*screen, "Rule Right");

  // Right column: minimap and the direction pad.
  Node* right = screen->AddChild("Right");
  Node* minimap = right->AddChild("Minimap");
  {
    auto* pic = minimap->AddComponent<Image>();
    pic->raycastTarget = false;
    canvas->minimapPicture = pic;
    auto* grid = minimap->AddComponent<engine::GridLayoutGroup>();
    grid->constraintCount = CanvasGame::MINIMAP_SIZE;
    grid->cellSize = {1, 1};
    for (int n = 0; n < CanvasGame::MINIMAP_SIZE * CanvasGame::MINIMAP_SIZE; ++n) MinimapCell(*minimap, n);
  }
  canvas->minimapContent = minimap;
  auto mapSprite = [](const char* name, std::uint32_t bg) {
    return MakeSprite(std::string("Map/") + name, "", engine::kDefaultColor, bg);
  };
  canvas->sprMapSeoul = mapSprite("Seoul", 0x14181e);
  canvas->sprMapTokyo = mapSprite("Tokyo", 0x1a1420);
  canvas->sprMapNewyork = mapSprite("Newyork", 0x121a16);

  Node* padNode = right->AddChild("Pad");
  auto* pad = padNode->AddComponent<ButtonCtrl>();
  auto arrow = [](const char* glyph, bool on) {
    return MakeSprite(std::string("Game/arrow"), glyph, on ? 0x2a9a3a : 0x909090);
  };
  pad->topButton = PadButton(*padNode, "Up", keys, GameAction::MoveUp, 4, 0);
  pad->leftButton = PadButton(*padNode, "Left", keys, GameAction::MoveLeft, 0, 1);
  pad->rightButton = PadButton(*padNode, "Right", keys, GameAction::MoveRight, 7, 1);
  pad->downButton = PadButton(*padNode, "Down", keys, GameAction::MoveDown, 4, 2);
  pad->sprUp = {arrow("△", false), arrow("▲", true)};
  pad->sprLeft = {arrow("◁", false), arrow("◀", true)};
  pad->sprRight = {arrow("▷", false), arrow("▶", true)};
  pad->sprDown = {arrow("▽", false), arrow("▼", true)};
  for (Button* b : {pad->topButton.get(), pad->leftButton.get(), pad->rightButton.get(), pad->downButton.get()})
    b->GetComponent<Image>()->sprite = b == pad->topButton.get()    ? pad->sprUp[0]
                                       : b == pad->leftButton.get() ? pad->sprLeft[0]
                                       : b == pad->rightButton.get() ? pad->sprRight[0]
                                                                     : pad->sprDown[0];
  canvas->buttonCtrl = pad;

  // Bottom: action buttons, inventory buttons, the notice line's row.
  Node* bottomRule = HRule(*screen, "Rule Bottom");
  canvas->sprActiveBtn = {SpriteOr("UI/button_off", MakeSprite("UI/button_off", "○", 0x707070)),
                          SpriteOr("UI/button_on", MakeSprite("UI/button_on", "●", 0xf0c030))};
  Node* actions = screen->AddChild("Actions");
  Row(*actions, 2);
  canvas->btnStop = KeyButton(*actions, "Stop", keys, GameAction::Engine, "UI_BTN_ENGINE", true);
  canvas->btnHide = KeyButton(*actions, "Hide", keys, GameAction::Hide, "UI_BTN_HIDE", true);
  canvas->btnSniper = KeyButton(*actions, "Sniper", keys, GameAction::Snipe, "UI_BTN_SNIPER", true);
  canvas->btnEscape = KeyButton(*actions, "Escape", keys, GameAction::Escape, "UI_BTN_ESCAPE", true);
  LabelNode(canvas->btnEscape->node(), "Count");
  canvas->btnEscape->GetComponent<engine::HorizontalLayoutGroup>()->spacing = 1;
  canvas->btnMap = KeyButton(*actions, "Map", keys, GameAction::Map, "UI_BTN_MAP");
  Button* fast = KeyButton(*actions, "FastWrite", keys, GameAction::FastWrite, "UI_BTN_FASTWRITE");
  fast->onClick.AddListener([h = engine::Handle<CanvasGame>(canvas)] {
    if (h && h->scroll) h->scroll->FastWrite();
  });
  for (Button* b : {canvas->btnStop.get(), canvas->btnHide.get(), canvas->btnSniper.get(), canvas->btnEscape.get()})
    b->node().Find("Look")->GetComponent<Image>()->sprite = canvas->sprActiveBtn[0];

  Node* invenRow = screen->AddChild("Inventory Buttons");
  Row(*invenRow, 2);
  LabelNode(*invenRow, "Caption", T::Get("UI_BTN_INVENTORY") + ":")->GetComponent<Text>()->bold = true;
  canvas->btnInvenWeapon = KeyButton(*invenRow, "Weapon", keys, GameAction::Weapons, "UI_BTN_WEAPON");
  canvas->btnInvenBullet = KeyButton(*invenRow, "Bullet", keys, GameAction::Ammo, "UI_BTN_AMMO");
  canvas->btnInvenArmor = KeyButton(*invenRow, "Armor", keys, GameAction::Armor, "UI_BTN_ARMOR");
  canvas->btnInvenVehicle = KeyButton(*invenRow, "Vehicle", keys, GameAction::Vehicles, "UI_BTN_VEHICLE");
  canvas->btnInvenConsum = KeyButton(*invenRow, "Consum", keys, GameAction::Supplies, "UI_BTN_CONSUM");
  Button* helpButton = KeyButton(*invenRow, "Help", keys, GameAction::Help, "UI_HELP_TITLE");

  Node* notice = screen->AddChild(kNoticeArea);

  // Panels over the log.
  Node* panels = screen->AddChild("Panels");
  Node* tutorial = Stretch(*panels, "Tutorial Panel");
  tutorial->SetActive(false);
  canvas->tutorialPanel = tutorial;

  const SpriteRef tabOn = MakeSprite("Game/tab_on", "", engine::kDefaultColor, 0x5a6a80);
  canvas->sprActiveTab = {Blank(), tabOn};
  canvas->sprActiveItem = {MakeSprite("Game/item_on", "", engine::kDefaultColor, 0x5f7a55), Blank()};

  Node* inven = Panel(*panels, "Inventory", "UI_INVEN_TITLE", kPanelBackIndex);
  {
    Node* strip = inven->AddChild("Tabs");
    strip->rectTransform().SetRect(1, 1, 60, 1);
    float x = 1;
    auto tab = [&](const char* name, GameAction action, const char* labelKey) {
      Node* n = strip->AddChild(name);
      auto* b = n->AddComponent<Button>();
      b->shortcuts = keys.Keys(action);
      n->AddComponent<Image>()->sprite = Blank();
      const std::string label = " [" + keys.Label(action) + "] " + T::Get(labelKey) + " ";
      const float w = static_cast<float>(engine::DisplayWidth(label));
      n->rectTransform().SetRect(x, 0, w, 1);
      x += w + 1;
      Node* text = Stretch(*n, "Text");
      Label(*text, label)->wrap = false;
      return b;
    };
    canvas->btnTabWeapon = tab("Weapon", GameAction::Weapons, "UI_BTN_WEAPON");
    canvas->btnTabBullet = tab("Bullet", GameAction::Ammo, "UI_BTN_AMMO");
    canvas->btnTabArmor = tab("Armor", GameAction::Armor, "UI_BTN_ARMOR");
    canvas->tabStrip = strip;
    Node* plain = LabelNode(*inven, "Consum Title", T::Get("UI_INVEN_CONSUM_TITLE"));
    plain->rectTransform().SetRect(2, 1, 40, 1);
    plain->GetComponent<Text>()->bold = true;
    canvas->plainTitle = plain;
    Node* vtitle = LabelNode(*inven, "Vehicle Title", T::Get("UI_INVEN_VEHICLE_TITLE"));
    vtitle->rectTransform().SetRect(2, 1, 40, 1);
    vtitle->GetComponent<Text>()->bold = true;
    canvas->vehicleTitle = vtitle;
    Node* list = nullptr;
    canvas->itemScroll = ListView(*inven, "Items", &list);
    canvas->itemList = list;
    canvas->vehicleScroll = ListView(*inven, "Vehicles", &list);
    canvas->vehicleList = list;
  }
  canvas->inventoryPanel = inven;

  Node* map = Panel(*panels, "Map", "UI_MAP_TITLE", kPanelBackIndex);
  {
    Node* grid = map->AddChild("Grid");
    grid->rectTransform().SetStretch(1, 2, 1, 1);
    auto* pic = grid->AddComponent<Image>();
    pic->raycastTarget = false;
    canvas->mapPicture = pic;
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
      radio->rectTransform().Anchor({1, 0}, 1, 1);
      radio->AddComponent<Image>()->sprite = SpriteOr("UI/radiation", MakeSprite("UI/radiation", "☢", 0xffd200));
      radio->SetActive(false);
    }
    canvas->mapGrid = grid;
  }
  canvas->mapPanel = map;

  Node* sniper = Panel(*panels, "Sniper", "UI_SNIPER_TITLE", kPanelBackIndex);
  {
    Node* list = nullptr;
    ListView(*sniper, "Targets", &list);
    list->GetComponent<engine::VerticalLayoutGroup>()->spacing = 0;
    canvas->sniperList = list;
  }
  canvas->sniperPanel = sniper;

  Node* notices = Panel(*panels, "Notices", "UI_NOTICE_TITLE", kPanelBackIndex);
  {
    Node* list = nullptr;
    Node* view = ListView(*notices, "List", &list);
    auto* history = notice->AddComponent<NoticeHistory>();
    history->key = keys.Keys(GameAction::Notices).front();
    history->panel = notices;
    history->body = LabelNode(*list, "Text", {}, true)->GetComponent<Text>();
    history->scroll = view->GetComponent<engine::ScrollRect>();
  }

  Node* result = Stretch(*panels, "Result");
  {
    result->AddComponent<Backdrop>()->color = Color::RGB(10, 10, 12);
    result->AddComponent<engine::Outline>()->color = Color::Grey(0.55f);
    auto part = [&](const char* name, const char* titleKey, Color titleColor) {
      Node* p = Stretch(*result, name);
      Column(*p, 1)->padding = {2, 2, 1, 1};
      Node* title = p->AddChild("Title");
      auto* t = title->AddComponent<Text>(T::Get(titleKey));
      t->color = titleColor;
      t->bold = true;
      return p;
    };
    auto body = [](Node& p, const char* name) {
      auto* t = p.AddChild(name)->AddComponent<Text>();
      t->color = Color::white;
      return t;
    };
    Node* death = part("Death", "UI_RESULT_DEATH_TITLE", Color::RGB(230, 60, 60));
    canvas->resultDeath = death;
    canvas->resultDeathText = body(*death, "Text");
    canvas->resultDeathRecord = body(*death, "Record");
    Node* win = part("Win", "UI_RESULT_WIN_TITLE", Color::RGB(255, 210, 60));
    canvas->resultWin = win;
    canvas->resultWinContent = body(*win, "Content");
    canvas->resultWinDetail = body(*win, "Detail");
    canvas->resultWinRecord = body(*win, "Record");
    // The result holds every key until one takes the player to the lobby.
    result->AddComponent<engine::Modal>();
    result->AddComponent<AnyKey>();
    Node* hint = result->AddChild("Continue");
    auto& hintRect = hint->rectTransform();
    hintRect.anchorMin = {0, 1};
    hintRect.anchorMax = {1, 1};
    hintRect.pivot = {0.5f, 1};
    hintRect.anchoredPosition = {0, -1};
    hintRect.sizeDelta = {-4, 1};
    auto* hintText = hint->AddComponent<Text>(T::Get("UI_RESULT_ANY_KEY"));
    hintText->wrap = false;
    hintText->alignment = engine::TextAnchor::MiddleCenter;
    result->SetActive(false);
  }
  canvas->resultPanel = result;

  // The creature panels stand apart from the four and lie over them.
  Node* info = Panel(*panels, "NPC Info", "UI_NPC_INFO_TITLE", kCreatureBackIndex);
  {
    // Centred over the log, as tall as its text.
    auto& rt = info->rectTransform();
    rt.anchorMin = {0, 0.5f};
    rt.anchorMax = {1, 0.5f};
    rt.pivot = {0.5f, 0.5f};
    rt.anchoredPosition = {0, 0};
    rt.sizeDelta = {-2, 3};
    Column(*info)->padding = {2, 2, 1, 1};
    info->AddComponent<engine::ContentSizeFitter>();
    info->Find("Title")->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
    info->Find("Close")->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
    canvas->npcInfoText = LabelNode(*info, "Text", {}, true)->GetComponent<Text>();
  }
  canvas->npcInfoPanel = info;

  Node* warning = Panel(*panels, "NPC Warning", "UI_NPC_WARNING_TITLE", kCreatureBackIndex);
  {
    warning->rectTransform().anchorMin = {0, 0.5f};
    warning->rectTransform().anchorMax = {1, 0.5f};
    warning->rectTransform().pivot = {0.5f, 0.5f};
    warning->rectTransform().anchoredPosition = {0, 0};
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
    tryButton->shortcuts = keys.Keys(GameAction::Try);
    Row(*tryNode);
    LabelNode(*tryNode, "Text", "[" + keys.Label(GameAction::Try) + "] " + T::Get("UI_BTN_TRY"));
    canvas->npcTryButton = tryButton;
  }
  canvas->npcWarningPanel = warning;

  // Help covers the whole screen.
  Node* help = Panel(*screen, "Help", "UI_HELP_TITLE", kHelpBackIndex);
  {
    struct Line {
      std::string keys;
      const char* desc;
    };
    const std::string then = " + " + T::Get("UI_HELP_LETTER");
    auto k = [&](GameAction a) { return keys.Labels(a); };
    const std::string bag = T::Get("UI_HELP_IN_BAG") + ": ";
    const std::vector<Line> lines = {
        {k(GameAction::MoveLeft) + "  " + k(GameAction::MoveDown) + "  " + k(GameAction::MoveUp) + "  " +
             k(GameAction::MoveRight),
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
    for (const Line& l : lines) width = std::max(width, engine::DisplayWidth(l.keys));
    std::string text;
    for (const Line& l : lines) {
      text += "<b>" + engine::EscapeRichText(l.keys) + "</b>";
      for (int pad = engine::DisplayWidth(l.keys); pad < width + 2; ++pad) text += ' ';
      text += T::Get(l.desc) + "\n";
    }
    text += "\n" + T::Get("UI_HELP_GOAL") + "\n" + T::Get("UI_HELP_REDZONE");
    Node* body = LabelNode(*help, "Text", text, true);
    body->rectTransform().SetStretch(2, 1, 2, 1);
    helpButton->onClick.AddListener([h = engine::Handle<Node>(help)] {
      if (h) h->SetActive(!h->activeSelf());
    });
  }

  // What a verb key waits for, on the log's last row.
  Node* prompt = panels->AddChild("Key Prompt");
  {
    auto& rt = prompt->rectTransform();
    rt.anchorMin = {0, 1};
    rt.anchorMax = {1, 1};
    rt.pivot = {0, 1};
    rt.sizeDelta = {-2, 1};
    rt.anchoredPosition = {1, -1};
    prompt->AddComponent<Backdrop>()->themed = true;
    Node* text = Stretch(*prompt, "Text");
    auto* t = Label(*text);
    t->bold = true;
    t->wrap = false;
    prompt->SetActive(false);
  }

  // Effects over the log: they recolour what they fall on and draw only in
  // empty space, so every character stays readable.
  Node* smoke = Effect(*panels, "Smoke", 5.f);
  {
    AddParticles(*smoke, U"░▒", Color::Grey(0.6f), {1.5f, -0.5f}, 12, 3, true);
    auto* dim = smoke->AddComponent<ScreenTint>();
    dim->attrs = engine::kDim;
    dim->color = Color::Grey(0.55f);
  }
  canvas->smokeEffect = smoke;
  Node* rain = Effect(*panels, "Rain", 0);
  AddParticles(*rain, U"╷│", Color::RGB(110, 150, 255), {-0.5f, 14}, 30, 4, false);
  canvas->rainEffect = rain;
  Node* radio = Effect(*panels, "Radiation", 0);
  {
    AddParticles(*radio, U"·˙", Color::RGB(220, 200, 40), {0, -1.5f}, 6, 3, true);
    auto* tint = radio->AddComponent<ScreenTint>();
    tint->color = Color::RGB(184, 160, 0);
    // On the rule beside the log, where it hides no text.
    Node* mark = radio->AddChild("Mark");
    mark->rectTransform().Anchor({1, 0}, 1, 1, {1, 0});
    mark->AddComponent<Image>()->sprite = SpriteOr("UI/radiation", MakeSprite("UI/radiation", "☢", 0xffd200));
  }
  canvas->radioEffect = radio;
  Node* grenade = Effect(*panels, "Grenade", 1.5f);
  AddParticles(*grenade, U"*✶+", Color::RGB(255, 170, 40), {0, 0}, 60, 0.6f, true);
  canvas->grenadeEffect = grenade;
  Node* fire = Effect(*panels, "Fire Bomb", 2.5f);
  AddParticles(*fire, U"^~", Color::RGB(255, 90, 30), {0, -4}, 40, 0.8f, true);
  canvas->fireEffect = fire;

  // Full-screen overlays and the vaccine front layer, over everything.
  Node* red = Effect(*screen, "Red", 1.5f);
  {
    auto* tint = red->AddComponent<ScreenTint>();
    tint->color = Color::RGB(255, 50, 50);
    tint->attrs = engine::kBold;
    red->AddComponent<engine::Animation>()->AddClip("AlphaFlick", AlphaFlick(0.3f, 1.5f));
  }
  canvas->redEffect = red;
  Node* flash = Effect(*screen, "Flash", 1.0f);
  {
    auto* tint = flash->AddComponent<ScreenTint>();
    tint->color = Color::white;
    tint->background = 0xffffff;
    flash->AddComponent<engine::Animation>()->AddClip("AlphaFlick", AlphaFlick(0.2f, 1.0f));
  }
  canvas->flashEffect = flash;
  Node* death = Effect(*screen, "Death", 0);
  {
    auto* tint = death->AddComponent<ScreenTint>();
    tint->color = Color::Grey(0.4f);
    tint->attrs = engine::kDim;
    tint->background = 0x000000;
  }
  canvas->deathEffect = death;
  Node* front = screen->AddChild("Vaccine Front");
  {
    auto* tint = front->AddComponent<ScreenTint>();
    tint->afterChildren = true;
    tint->recolor = false;
    tint->attrs = engine::kBlink | engine::kBold;
    front->SetActive(false);
  }
  canvas->vaccineFrontObject = front;

  // Label column wide enough for the longest status label of the language.
  int labelW = 0;
  for (const char* key : {"UI_GAME_HEALTH", "UI_GAME_WEIGHT", "UI_GAME_VEHICLE", "UI_GAME_ARMOR", "UI_GAME_VEST"})
    labelW = std::max(labelW, engine::DisplayWidth(T::Get(key)));
  layout->labelWidth = std::clamp(labelW + 1, 5, 10);
  for (const char* row : {"Health", "Weight", "Vehicle", "Armor"})
    if (Node* l = status->Find(std::string(row) + "/Label"))
      l->rectTransform().SetRect(0, 0, static_cast<float>(layout->labelWidth), 1);
  if (Node* v = health->Find("VestLabel")) v->rectTransform().SetRect(0, 1, static_cast<float>(layout->labelWidth), 1);
  if (Node* e = health->Find("Equip")) e->rectTransform().SetStretch(static_cast<float>(layout->labelWidth), 1, 0, 0);

  layout->top = top;
  layout->nameLine = nameLine;
  layout->zoneLine = zoneLine;
  layout->counterLine = counter;
  layout->left = left;
  layout->rule1 = rule1;
  layout->logArea = logArea;
  layout->panels = panels;
  layout->rule2 = rule2;
  layout->right = right;
  layout->bottomRule = bottomRule;
  layout->actions = actions;
  layout->invenRow = invenRow;
  layout->notice = notice;
  layout->minimap = minimap;
  layout->pad = padNode;
  layout->center = center;
  layout->vaccineFront = front;
  layout->mapGrid = canvas->mapGrid;
  layout->status = status;
  layout->weaponRow = weaponRow;
  layout->help = help;
  layout->canvas = canvas;
  (void)bgSkin;

  // Last, so its keys come before everyone else's.
  Node* keyNode = screen->AddChild("Keys");
  auto* router = keyNode->AddComponent<GameKeyRouter>();
  router->canvas = canvas;
  router->keys = keys;
  router->promptNode = prompt;
  router->prompt = prompt->Find("Text")->GetComponent<Text>();
  return canvas;
}

}  // namespace UI
