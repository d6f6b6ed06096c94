// The log's cards and lists: queueing, building, the item list's in-place
// update and the pickup that takes an entry apart.
#include "ui/log/LogLists.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "engine/Layout.h"
#include "engine/Stage.h"
#include "engine/Unicode.h"
#include "engine/Widgets.h"
#include "session/Session.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/toolkit/SoundCtrl.h"
#include "ui/toolkit/Theme.h"
#include "ui/toolkit/TypingText.h"

namespace UI {

using engine::Color;
using engine::Node;
using GameStruct::ConsumableType;
using GameStruct::ItemType;

namespace {

constexpr Color kWarningRed{1, 0, 0, 1};
constexpr Color kRefusalGrey{0.5f, 0.5f, 0.5f, 1};

// --- the default look ----------------------------------------------------------

engine::Text* Label(Node& n, std::string text = {}) {
  auto* t = n.AddComponent<engine::Text>(std::move(text));
  t->color = DefaultTextColor();
  return t;
}

// Makes a text part that starts empty; its words come later through the TypingText, usually by way
// of Type or Part. With `plain` set, rich text is off and markup characters show as they are. A
// flexible part takes the width its line has left.
Node* Typed(Node& parent, const char* name, bool flexible, bool plain = false) {
  Node* n = parent.AddChild(name);
  Label(*n)->richText = !plain;
  n->AddComponent<TypingText>();
  if (flexible) n->AddComponent<engine::LayoutElement>()->flexibleWidth = 1;
  return n;
}

// Minimum and preferred width are the same and the text does not wrap, so the part asks for the
// same width whatever it holds. That keeps labels and marks in columns from one row to the next.
Node* Fixed(Node& parent, const char* name, std::string text, float width, Color color) {
  Node* n = parent.AddChild(name);
  auto* t = Label(*n, std::move(text));
  t->wrap = false;
  t->color = color;
  auto* e = n->AddComponent<engine::LayoutElement>();
  e->minWidth = width;
  e->preferredWidth = width;
  return n;
}

engine::HorizontalLayoutGroup* Line(Node& n, float spacing, float indent = 0) {
  auto* g = n.AddComponent<engine::HorizontalLayoutGroup>();
  g->spacing = spacing;
  g->padding.left = indent;
  g->childForceExpandHeight = false;
  return g;
}

// One line of a card: a dim label, the player's side, the opponent's side.
void CardLine(Node& card, const char* name, const char* labelKey, const char* middle) {
  Node* line = card.AddChild(name);
  Line(*line, 1);
  Fixed(*line, "Label", labelKey ? Localize(labelKey) : std::string(), 10, Color::Grey(0.55f));
  // Player names are the players' own: a '<' in them is a character.
  const bool plain = std::string_view(name) == "Info";
  // Both sides take equal halves whatever their texts, so the columns line up
  // from one line to the next.
  for (const char* side : {"P1", "Vs", "P2"}) {
    Node* n = std::string_view(side) == "Vs" ? Fixed(*line, side, middle, 2, Color::Grey(0.55f)) : Typed(*line, side, true, plain);
    // Only the two sides are reset. The "Vs" part keeps the width of 2 that Fixed gave it, while a
    // preferred width of 0 leaves the sides nothing but their equal flexible shares.
    if (std::string_view(side) != "Vs") n->GetComponent<engine::LayoutElement>()->preferredWidth = 0;
  }
}

// The line names given here are the first half of the paths the card builders write to, such as
// "Damage/P1". Type passes over a path it cannot find, so a name changed here and not there leaves
// that side blank without an error.
void Card(Node& row, bool zombie) {
  auto* column = row.AddComponent<engine::VerticalLayoutGroup>();
  column->padding = {2, 2, 1, 1};
  auto* frame = row.AddComponent<engine::Outline>();
  frame->style = engine::Outline::Style::Rounded;
  frame->color = zombie ? Color::RGB(120, 200, 90) : Color::RGB(220, 80, 80);
  CardLine(row, "Info", nullptr, "vs");
  if (zombie) {
    CardLine(row, "Damage", "UI_GAME_WEAPON", "");
    CardLine(row, "Health", "UI_GAME_HEALTH", "");
    CardLine(row, "Dodge", "UI_GAME_VEHICLE", "");
  } else {
    CardLine(row, "Weapon", "UI_GAME_WEAPON", "");
    CardLine(row, "Armor", "UI_GAME_ARMOR", "");
    CardLine(row, "Vehicle", "UI_GAME_VEHICLE", "");
  }
}

void BattleRow(Node& row) { Card(row, false); }
void BattleZombieRow(Node& row) { Card(row, true); }

// Builds the title alone; the entries are added under the same row later, one queued step each.
// The name "Title" matters: the sweep in BuildItemList destroys children that match no item and
// spares this one by name.
void ListRow(Node& row) {
  row.AddComponent<engine::VerticalLayoutGroup>();
  Node* title = Typed(row, "Title", false);
  title->GetComponent<engine::Text>()->bold = true;
}

// The whole row is the button, so its icon is kept from catching the pointer. The part names are
// the ones BuildItemEntry, ShowLetter and PickupItem look up.
void ItemSampleRow(Node& entry) {
  Line(entry, 1, 2);
  entry.AddComponent<engine::Button>();
  Fixed(entry, "Mark", EntryMark(0), 2, Color::Grey(0.55f));
  Node* icon = entry.AddChild("Icon");
  icon->AddComponent<engine::Image>()->raycastTarget = false;
  auto* iconSize = icon->AddComponent<engine::LayoutElement>();
  iconSize->minWidth = iconSize->preferredWidth = 1;
  iconSize->preferredHeight = 1;
  Typed(entry, "Label", true);
  // The label carries the count already; the part keeps it for the update.
  Fixed(entry, "Count", "", 0, DefaultTextColor())->SetActive(false);
  // Both signs start hidden, and BuildItemEntry turns each on or off for its item: this one for a
  // weapon with a scope, the other for a supply item.
  Fixed(entry, "Sniper", "⌖", 1, Color::RGB(90, 170, 230))->SetActive(false);
  Fixed(entry, "Supply", "◆", 1, Color::RGB(240, 190, 40))->SetActive(false);
}

Node* BracketButton(Node& parent, const char* name, const std::string& label) {
  Node* n = parent.AddChild(name);
  n->AddComponent<engine::Button>();
  auto* t = Label(*n, "[" + label + "]");
  t->wrap = false;
  return n;
}

// Unlike an item's row, this row has no button of its own. The two bracketed parts are pressed
// separately, and PressLogEntry finds them by the names "Battle" and "View".
void NPCSampleRow(Node& entry) {
  Line(entry, 1, 2);
  Fixed(entry, "Mark", EntryMark(0), 2, Color::Grey(0.55f));
  Typed(entry, "Label", true);
  BracketButton(entry, "Battle", Localize("UI_BTN_BATTLE"));
  BracketButton(entry, "View", Localize("UI_BTN_VIEW"));
}

struct TemplateOf {
  const char* path;
  engine::ResourceStore::Builder build;
};

// One table serves both RegisterLogListTemplates and the fallback in NewRow, so a new row kind
// needs its path and builder added only here.
const TemplateOf kTemplates[] = {
    {ScrollCtrl::BATTLE_ROW, BattleRow},     {ScrollCtrl::BATTLE_ZOMBIE_ROW, BattleZombieRow},
    {ScrollCtrl::ITEM_ROW, ListRow},         {ScrollCtrl::ITEM_SAMPLE_ROW, ItemSampleRow},
    {ScrollCtrl::NPC_ROW, ListRow},          {ScrollCtrl::NPC_SAMPLE_ROW, NPCSampleRow},
};

// --- helpers ---------------------------------------------------------------------

Node* LiveNode(const engine::Handle<Node>& h) {
  // A node marked for destruction can still be reached through its handle for a while. It is
  // treated as gone here, so nothing new is hung under a list that is about to vanish.
  Node* n = h.get();
  return n && !n->pendingDestroy() ? n : nullptr;
}

// A child by exact name that is not on its way out.
Node* Child(Node* parent, const std::string& name) {
  if (!parent) return nullptr;
  for (Node* c : parent->children())
    if (!c->pendingDestroy() && c->name == name) return c;
  return nullptr;
}

// Gives null for a null root, a missing path or a node without a TypingText. Callers can therefore
// chain lookups without checking each step.
TypingText* Part(Node* root, const char* path) {
  Node* n = root ? root->Find(path) : nullptr;
  return n ? n->GetComponent<TypingText>() : nullptr;
}

void Type(Node* root, const char* path, const std::string& text) {
  if (TypingText* t = Part(root, path)) t->AddText(text, 0);
}

engine::Text* TextPart(Node* root, const char* path) {
  Node* n = root ? root->Find(path) : nullptr;
  return n ? n->GetComponent<engine::Text>() : nullptr;
}

// Without zone data or an item list this returns a shared empty list, so callers can loop and ask
// for the size without a null check. Otherwise the reference points into the match's own zone data
// and follows its changes.
const std::vector<std::shared_ptr<GameStruct::Item>>& ZoneItems() {
  static const std::vector<std::shared_ptr<GameStruct::Item>> none;
  auto& match = Redzone::Session::Current().Match();
  return match.zoneData && match.zoneData->ItemList ? *match.zoneData->ItemList : none;
}

// A hiding player is blocked, and so is one with a LARGE_BOX count above 0 among the active items.
// A missing map, a missing entry or a count of 0 leaves the player free to act.
bool Blocked(const GameStruct::Player& player) {
  if (player.IsHide) return true;
  if (!player.ActiveItem) return false;
  auto it = player.ActiveItem->find(ConsumableType::LARGE_BOX);
  return it != player.ActiveItem->end() && it->second > 0;
}

std::shared_ptr<const engine::Sprite> Icon(const std::string& path, const char* fallback) {
  if (engine::Resources::HasSprite(path)) return engine::Resources::LoadSprite(path);
  return engine::Resources::LoadSprite(fallback);
}

// Kind names: the localized alias, "CODE_ITEM_NONE" for an empty slot.
template <class Record>
std::string KindName(const Record* record) {
  return Localize(record ? std::string_view(record->NameAlias) : std::string_view("CODE_ITEM_NONE"));
}

// No weapon is the bare hands, as the status panel says.
std::string WeaponName(int id) { return KindName(Redzone::Session::Current().Tables().FindWeapon(std::max(id, 0))); }
// Here 0 means an empty slot and gives the "none" text without a table lookup. Weapons differ:
// WeaponName raises a negative id to 0 and looks that up as a real record.
std::string ArmorName(int id) { return KindName(id > 0 ? Redzone::Session::Current().Tables().FindArmor(id) : nullptr); }
std::string VehicleName(int id) { return KindName(id > 0 ? Redzone::Session::Current().Tables().FindVehicle(id) : nullptr); }

// The kind id of the item in an equip slot; 0 when the slot is empty.
int EquippedKind(const GameStruct::Inventory* inv, int32_t idx) {
  // `idx` is the item's place in the inventory, not its kind, so it has to go through GetItem
  // before any table can be asked. An empty slot, a missing inventory and an index that finds
  // nothing all end as 0.
  if (!inv || idx <= 0) return 0;
  auto item = inv->GetItem(idx);
  return item ? item->ID : 0;
}

// Whole-number division drops the half: damage from 10 to 15 averages 12.
int AverageDamage(const GameStruct::Weapon& w) { return (w.MinDamage + w.MaxDamage) / 2; }

// On an item list: the letters of entries taken down for a new count,
// until their new entries take them up again.
class ReplacedLetters : public engine::Behaviour {
 public:
  // Keyed by the item's Index, the same number that names its entry node. BuildItemList writes a
  // letter here just before it destroys an entry, and BuildItemEntry takes it out when the
  // replacement is built.
  std::map<int32_t, char32_t> letters;

 protected:
  bool NeedsFrames() const override { return false; }
};

bool Gone(const Node* n) {
  // The parents are walked too, because an entry whose list is being destroyed may carry no mark
  // itself. Its letter must count as free all the same.
  for (; n; n = n->parent())
    if (n->pendingDestroy()) return true;
  return false;
}

// Letters of the entries still shown in the log's lists.
std::set<char32_t> LettersInUse(Node& log) {
  std::set<char32_t> used;
  for (auto* e : log.GetComponentsInChildren<LogItemEntry>(true))
    if (e->letter && !Gone(&e->node())) used.insert(e->letter);
  for (auto* e : log.GetComponentsInChildren<LogNPCEntry>(true))
    if (e->letter && !Gone(&e->node())) used.insert(e->letter);
  // Letters waiting for a replacement entry count as used. Otherwise another entry built in
  // between could take the letter, and the replaced item would come back under a different one.
  for (auto* m : log.GetComponentsInChildren<ReplacedLetters>(true))
    if (!Gone(&m->node()))
      for (const auto& [index, letter] : m->letters) used.insert(letter);
  return used;
}

// The lowest free letter; `previous` (the letter of the entry this one
// replaces) when it is still free.
char32_t TakeLetter(Node& log, char32_t previous) {
  // With a and c in use and no previous letter, the result is b. When all letters are taken the
  // result is 0: the entry then shows the plain arrow mark and cannot be reached by key, since
  // PressLogEntry refuses 0.
  const std::set<char32_t> used = LettersInUse(log);
  if (previous && !used.count(previous)) return previous;
  for (int n = 0; n < kEntryLetters; ++n)
    if (!used.count(EntryLetter(n))) return EntryLetter(n);
  return 0;
}

void ShowLetter(Node& entry, char32_t letter) {
  if (Node* mark = entry.Find("Mark"))
    if (auto* t = mark->GetComponent<engine::Text>()) {
      t->SetText(EntryMark(letter));
      // An entry without a letter keeps the grey its template gave the mark, which sets it apart
      // from those a key can reach.
      if (letter) t->color = DefaultTextColor();
    }
}

LogEntryKeys* KeysOf(Node& log) { return log.GetComponent<LogEntryKeys>(); }

}  // namespace

char32_t EntryLetter(int n) {
  // Numbers run through the small letters first and then the capitals: 0 is a, 25 is z, 26 is A
  // and 27 is B. Anything outside the range gives 0, the value used everywhere here for "no
  // letter".
  if (n < 0 || n >= kEntryLetters) return 0;
  return n < 26 ? static_cast<char32_t>(U'a' + n) : static_cast<char32_t>(U'A' + n - 26);
}

int EntryOfLetter(char32_t c) {
  // The reverse of EntryLetter: c gives 2, and C gives 2 + 26 = 28. Any other character gives -1,
  // because 0 is already the number of the letter a.
  if (c >= U'a' && c <= U'z') return static_cast<int>(c - U'a');
  if (c >= U'A' && c <= U'Z') return static_cast<int>(c - U'A') + 26;
  return -1;
}

std::string EntryMark(char32_t letter) {
  if (!letter) return "▸";
  // The narrowing to one byte loses nothing for the letters EntryLetter hands out, which are all
  // plain ASCII.
  std::string s(1, static_cast<char>(letter));
  return s + ")";
}

// A key press goes through the entry's own button, so it runs the same listeners as a click, with
// the same sound and refusals. The result is false when no live entry has the letter or its button
// is not active, and true once the button was pressed, even if the listener then refuses.
bool PressLogEntry(ScrollCtrl& log, char32_t letter, LogEntryAction action) {
  if (!letter) return false;
  engine::Button* target = nullptr;
  if (action == LogEntryAction::PickUp) {
    for (auto* e : log.node().GetComponentsInChildren<LogItemEntry>(true))
      if (e->letter == letter && !Gone(&e->node())) target = e->node().GetComponent<engine::Button>();
  } else {
    for (auto* e : log.node().GetComponentsInChildren<LogNPCEntry>(true))
      if (e->letter == letter && !Gone(&e->node()))
        if (Node* b = e->node().Find(action == LogEntryAction::Fight ? "Battle" : "View"))
          target = b->GetComponent<engine::Button>();
  }
  if (!target || !target->isActiveAndEnabled()) return false;
  target->Press();
  return true;
}

// --- free functions ----------------------------------------------------------------

void RegisterLogListTemplates(engine::ResourceStore& store) {
  for (const auto& t : kTemplates) store.AddTemplate(t.path, t.build);
}

// The server's figures as shown: within their range (0 to full), counts not
// below zero; the values themselves stay as sent.
static float WithinRange(float value, float full) { return std::isnan(value) ? 0.f : std::clamp(value, 0.f, std::max(full, 0.f)); }
static std::string ShownCount(int64_t n) { return std::to_string(std::max<int64_t>(n, 0)); }

std::string FloatText(float value) {
  // The number is written in the shortest form that reads back as the same float, and without
  // regard to locale: 12.5 gives "12.5" and 3.0 gives "3". The longest such form fits well within
  // the buffer.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// A kind missing from the tables, or a type without a case, gives an empty label and not an error.
// Figures are limited for display only: a vehicle sent with durability 130 of 100 reads [100/100],
// and a count of -2 reads x0.
std::string ItemEntryLabel(const GameStruct::Item& item) {
  const auto& game = Redzone::Session::Current().Tables();
  switch (item.Type) {
    case ItemType::ARMOR:
      if (const auto* a = game.FindArmor(item.ID)) return Localize(a->NameAlias);
      break;
    case ItemType::VEST:
      if (const auto* v = game.FindVest(item.ID)) return Localize(v->NameAlias);
      break;
    case ItemType::VEHICLE:
      if (const auto* v = game.FindVehicle(item.ID))
        return Localize(v->NameAlias) + " [" + FloatText(WithinRange(item.Durability, static_cast<float>(v->Durability))) +
               "/" + std::to_string(v->Durability) + "]";
      break;
    case ItemType::WEAPON:
      if (const auto* w = game.FindWeapon(item.ID)) {
        std::string label = Localize(w->NameAlias);
        if (w->BulletID > 0)
          if (const auto* b = game.FindBullet(w->BulletID)) label += " [" + Localize(b->NameAlias) + "]";
        return label;
      }
      break;
    case ItemType::BULLET:
      if (const auto* b = game.FindBullet(item.ID)) return Localize(b->NameAlias) + " x" + ShownCount(item.Count);
      break;
    case ItemType::CONSUMABLE: {
      // Consumables are found by their ConsumType; the other types are found by the item's ID.
      auto it = game.consumData.find(item.ConsumType);
      if (it != game.consumData.end()) return Localize(it->second.NameAlias) + " x" + ShownCount(item.Count);
      break;
    }
    default: break;
  }
  return {};
}

// Adds up the rank points of armor, vehicle and weapon. Empty slots and kinds unknown to the
// tables add nothing, so bare hands count as 0 although weapon 0 can have a record.
float CreatureRankPoints(const GameStruct::NPC& npc) {
  const auto& game = Redzone::Session::Current().Tables();
  float sum = 0;
  if (npc.ArmorID >= 1)
    if (const auto* a = game.FindArmor(npc.ArmorID)) sum += a->RankPoint;
  if (npc.VehicleID > 0)
    if (const auto* v = game.FindVehicle(npc.VehicleID)) sum += v->RankPoint;
  if (npc.WeaponID > 0)
    if (const auto* w = game.FindWeapon(npc.WeaponID)) sum += w->RankPoint;
  return sum;
}

float PlayerRankPoints(const GameStruct::Player& player) {
  const auto& game = Redzone::Session::Current().Tables();
  const auto* inv = player.Inventory.get();
  // The same sum as for a creature, but the slots hold inventory places, so each item is fetched
  // first and its ID looked up. BuildNPCEntry compares the two sums, so a part counted in one must
  // be counted in the other.
  if (!inv) return 0;
  float sum = 0;
  if (auto a = inv->ArmorIdx > 0 ? inv->ArmorItem() : nullptr)
    if (const auto* r = game.FindArmor(a->ID)) sum += r->RankPoint;
  if (auto v = inv->VehicleIdx > 0 ? inv->VehicleItem() : nullptr)
    if (const auto* r = game.FindVehicle(v->ID)) sum += r->RankPoint;
  if (auto w = inv->WeaponIdx > 0 ? inv->WeaponItem() : nullptr)
    if (const auto* r = game.FindWeapon(w->ID)) sum += r->RankPoint;
  return sum;
}

// --- queueing ------------------------------------------------------------------------

void ScrollCtrl::ShowBattleStatus(const std::string& targetName, int weaponId, int armorId, int vehicleId) {
  // Nothing is drawn here; the card waits its turn in the queue. The opponent's figures are fixed
  // now, while the player's side is read when the card is built and shows the equipment of that
  // moment.
  ScrollData d;
  d.type = ScrollType::BATTLE;
  d.targetName = targetName;
  d.weaponId = weaponId;
  d.armorId = armorId;
  d.vehicleId = vehicleId;
  d.pastBar = true;
  remainList.push_back(std::move(d));
}

void ScrollCtrl::ShowZombieBattleStatus(const std::string& targetName, int weaponId, int health, int dodge) {
  ScrollData d;
  d.type = ScrollType::BATTLE_ZOMBIE;
  d.targetName = targetName;
  d.weaponId = weaponId;
  d.health = health;
  d.dodge = dodge;
  d.pastBar = true;
  remainList.push_back(std::move(d));
}

void ScrollCtrl::ShowItemList(bool force) {
  // The clearing comes before the muted check, so a muted call still withdraws what was waiting.
  // It also means that at most this one list request stays queued, however often the list is asked
  // for.
  ClearItemList();
  // On the way the list would show on arrival, of the zone left behind; the
  // arrival asks for the new zone's.
  if (awarenessMuted) return;
  ScrollData d;
  d.type = ScrollType::ITEM;
  d.force = force;
  remainList.push_back(std::move(d));
}

void ScrollCtrl::ShowNPCList() {
  ClearNPCList();
  if (awarenessMuted) return;
  ScrollData d;
  d.type = ScrollType::NPC;
  remainList.push_back(std::move(d));
}

void ScrollCtrl::InsertAt(ScrollData entry, int index) {
  // The index is brought within the queue before it is used: with two entries waiting, 5 adds at
  // the end and -1 at the front.
  const auto at = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(remainList.size()));
  remainList.insert(remainList.begin() + at, std::move(entry));
}

// Queues one entry for the list row `clone`. The row may be destroyed before the entry's turn
// comes, which is why BuildItemEntry checks it again through LiveNode.
void ScrollCtrl::AddItemList(Node* clone, std::shared_ptr<GameStruct::Item> item, int index) {
  ScrollData d;
  d.type = ScrollType::ITEM_SAMPLE;
  d.clone = clone;
  d.item = std::move(item);
  InsertAt(std::move(d), index);
}

void ScrollCtrl::AddNPCList(Node* clone, std::shared_ptr<GameStruct::Player> npc, int index) {
  ScrollData d;
  d.type = ScrollType::NPC_SAMPLE;
  d.clone = clone;
  d.npc = std::move(npc);
  InsertAt(std::move(d), index);
}

// Both the list request and its single entries go, since entries left behind would still be added
// to the old row. Rows already on screen are not touched.
void ScrollCtrl::ClearItemList() {
  std::erase_if(remainList,
                [](const ScrollData& d) { return d.type == ScrollType::ITEM || d.type == ScrollType::ITEM_SAMPLE; });
}

void ScrollCtrl::ClearNPCList() {
  std::erase_if(remainList,
                [](const ScrollData& d) { return d.type == ScrollType::NPC || d.type == ScrollType::NPC_SAMPLE; });
}

// --- rows ------------------------------------------------------------------------------

Node* ScrollCtrl::NewRow(const char* path, Node* parent) {
  auto& store = node().stage().resources();
  // A store that was not given the templates beforehand gets the needed one on first use. Paths
  // are compared by their text and not by pointer.
  if (!store.HasTemplate(path))
    for (const auto& t : kTemplates)
      if (std::string_view(t.path) == path) store.AddTemplate(t.path, t.build);
  return store.Instantiate(path, parent);
}

void ScrollCtrl::BuildBattleCard(const ScrollData& entry) {
  Node* row = NewRow(BATTLE_ROW, &node());
  if (!row) return;
  const auto& player = *Redzone::Session::Current().Match().player;
  const auto* inv = player.Inventory.get();
  Type(row, "Info/P1", player.Name);
  Type(row, "Info/P2", entry.targetName);
  Type(row, "Weapon/P1", WeaponName(EquippedKind(inv, inv ? inv->WeaponIdx : 0)));
  Type(row, "Weapon/P2", WeaponName(entry.weaponId));
  Type(row, "Armor/P1", ArmorName(EquippedKind(inv, inv ? inv->ArmorIdx : 0)));
  Type(row, "Armor/P2", ArmorName(entry.armorId));
  Type(row, "Vehicle/P1", VehicleName(EquippedKind(inv, inv ? inv->VehicleIdx : 0)));
  Type(row, "Vehicle/P2", VehicleName(entry.vehicleId));
}

void ScrollCtrl::BuildZombieCard(const ScrollData& entry) {
  Node* row = NewRow(BATTLE_ZOMBIE_ROW, &node());
  if (!row) return;
  const auto& game = Redzone::Session::Current().Tables();
  const auto& player = *Redzone::Session::Current().Match().player;
  const auto* inv = player.Inventory.get();

  // An empty slot gives kind 0, and a kind the table does not know falls back to weapon 0 on the
  // next line, so the card shows the damage of bare hands in both cases.
  const GameStruct::Weapon* mine = game.FindWeapon(EquippedKind(inv, inv ? inv->WeaponIdx : 0));
  if (!mine) mine = game.FindWeapon(0);
  int myDamage = 0;
  if (mine) {
    // A weapon with no bullet kind always counts as loaded. One that needs bullets the player
    // lacks is shown with its other damage pair: 20 to 30 loaded reads 25, while an unloaded pair
    // of 2 to 5 reads 3.
    const bool loaded = mine->BulletID < 1 || (inv && inv->GetBullet(mine->BulletID));
    myDamage = loaded ? AverageDamage(*mine) : (mine->NonMinDamage + mine->NonMaxDamage) / 2;
  }
  const GameStruct::Weapon* theirs = game.FindWeapon(entry.weaponId < 1 ? 0 : entry.weaponId);
  if (!theirs) theirs = game.FindWeapon(0);

  std::string myDodge = "0";
  if (const int vehicle = EquippedKind(inv, inv ? inv->VehicleIdx : 0); vehicle > 0)
    if (const auto* v = game.FindVehicle(vehicle)) myDodge = FloatText(v->Dodge);

  Type(row, "Info/P1", player.Name);
  Type(row, "Info/P2", entry.targetName);
  Type(row, "Damage/P1", std::to_string(myDamage));
  Type(row, "Damage/P2", std::to_string(theirs ? AverageDamage(*theirs) : 0));
  // The upper limit is never below 100, so health 90 with a maximum of 80 still reads 90. Rounding
  // comes after the limiting: 87.5 reads 88.
  Type(row, "Health/P1", std::to_string(std::lround(WithinRange(player.Health, std::max(100.f, player.MaxHealth)))));
  Type(row, "Health/P2", ShownCount(entry.health));
  Type(row, "Dodge/P1", myDodge);
  Type(row, "Dodge/P2", ShownCount(entry.dodge));
}

// Works in two ways. When a list is on screen and `force` is off, that list is kept and only
// differing entries are replaced; otherwise the old lists are cleared and a new row is built. In
// both cases the entries themselves are only queued here.
void ScrollCtrl::BuildItemList(bool force) {
  const auto& items = ZoneItems();
  Node* shown = nullptr;
  if (!force) {
    for (Node* row : node().children()) {
      if (row->pendingDestroy()) continue;
      // An empty list's title must give way to the items' title.
      if (prevItemCount == 0 && !items.empty()) break;
      if (row->name.find("Item") != std::string::npos) {
        shown = row;
        break;
      }
    }
  }
  // This must follow the search above, which needs the count from the previous build to tell
  // whether the list on screen is an empty one.
  prevItemCount = static_cast<int>(items.size());

  if (shown) {
    // Only what changed is redrawn: new stacks, changed counts, vanished items.
    std::set<std::string> present;
    for (const auto& item : items) {
      if (!item) continue;
      const std::string name = std::to_string(item->Index);
      present.insert(name);
      Node* entry = Child(shown, name);
      if (entry) {
        engine::Text* count = TextPart(entry, "Count");
        // The hidden count is compared as text with the item's present count; a match means the
        // entry can stay. A stack going from 3 to 5 fails the test, so its entry is destroyed and
        // a new one queued.
        if (count && count->text() == std::to_string(item->Count)) continue;
        // The letter has to be saved before the entry is destroyed, so that the player's key for
        // this item stays the same through the change of count.
        if (auto* e = entry->GetComponent<LogItemEntry>(); e && e->letter) {
          auto* memo = shown->GetComponent<ReplacedLetters>();
          if (!memo) memo = shown->AddComponent<ReplacedLetters>();
          memo->letters[item->Index] = e->letter;
        }
        engine::Destroy(entry);
      }
      // Index 0 puts the new entry ahead of everything waiting, so the list is brought up to date
      // before later messages are typed.
      AddItemList(shown, item, 0);
    }
    // Entries are named after their item's Index, so a name not met in the loop above belongs to
    // an item that has left the zone.
    for (Node* entry : shown->children())
      if (!entry->pendingDestroy() && entry->name != "Title" && !present.count(entry->name)) engine::Destroy(entry);
    return;
  }

  ClearContain("Item");
  Node* row = NewRow(ITEM_ROW, &node());
  if (!row) return;
  if (TypingText* title = Part(row, "Title")) {
    title->AddText(Localize(items.empty() ? "CODE_ITEM_EMPTY" : "CODE_ITEM_TITLE"), 0);
    currentText = title;
    // The verb that takes an item, at the right end of the title's line.
    if (LogEntryKeys* keys = KeysOf(node()); keys && !items.empty()) {
      // Shortened to the key alone where the line has no room for the words;
      // the room leaves the line's two margins and a blank after the title.
      const int room = static_cast<int>(node().rect().width) - engine::DisplayWidth(Localize("CODE_ITEM_TITLE")) - 3;
      std::string hint = "[" + keys->pickUp + "] " + Localize("UI_KEY_HINT_PICKUP");
      // With a log 40 wide and a title of 12, the room is 40 - 12 - 3 = 25. A hint 26 wide is then
      // cut to the key in brackets, while one of exactly 25 stays whole.
      if (engine::DisplayWidth(hint) > room) hint = "[" + keys->pickUp + "]";
      Node* n = title->node().AddChild("Hint");
      n->rectTransform().Anchor({1, 0}, static_cast<float>(engine::DisplayWidth(hint)), 1);
      auto* t = Label(*n, hint);
      t->wrap = false;
      t->color = Color::Grey(0.55f);
    }
  }
  // Each item goes in at its own position, which keeps their order and puts them before what was
  // waiting: items A and B with X in the queue give A, B, X.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i]) AddItemList(row, items[i], static_cast<int>(i));
}

void ScrollCtrl::BuildItemEntry(const ScrollData& data) {
  // The list may have been cleared between queueing and now. The entry is then dropped without a
  // trace, and no letter is used up.
  Node* list = LiveNode(data.clone);
  if (!list || !data.item) return;
  // An entry replaced by a new count keeps its letter.
  char32_t previous = 0;
  if (auto* memo = list->GetComponent<ReplacedLetters>()) {
    if (auto it = memo->letters.find(data.item->Index); it != memo->letters.end()) {
      previous = it->second;
      // Erasing must come before TakeLetter. LettersInUse also reads this map, so a letter left in
      // it would look taken and the entry could not have it back.
      memo->letters.erase(it);
    }
  }
  const char32_t letter = TakeLetter(node(), previous);
  Node* entry = NewRow(ITEM_SAMPLE_ROW, list);
  if (!entry) return;
  const GameStruct::Item& item = *data.item;
  // The name is how the entry is found again: BuildItemList uses it to match items with entries,
  // and PickupItem to find the one taken.
  entry->name = std::to_string(item.Index);
  auto* remembered = entry->AddComponent<LogItemEntry>();
  remembered->item = data.item;
  remembered->letter = letter;
  ShowLetter(*entry, letter);

  const auto& game = Redzone::Session::Current().Tables();
  std::shared_ptr<const engine::Sprite> icon;
  bool scope = false;
  switch (item.Type) {
    case ItemType::ARMOR: icon = Icon("Icon/icon_shield", "Icon/icon_armor"); break;
    case ItemType::VEST: icon = Icon("Icon/icon_vest", "Icon/icon_none"); break;
    case ItemType::VEHICLE:
      if (const auto* v = game.FindVehicle(item.ID)) icon = Icon("Icon/" + v->Icon, "Icon/icon_vehicle");
      break;
    case ItemType::WEAPON:
      if (const auto* w = game.FindWeapon(item.ID)) {
        icon = Icon("Icon/" + w->Icon, "Icon/icon_weapon");
        scope = w->Scope > 0;
      }
      break;
    case ItemType::BULLET:
      if (const auto* b = game.FindBullet(item.ID)) icon = Icon("Icon/" + b->Icon, "Icon/icon_bullet");
      break;
    case ItemType::CONSUMABLE: icon = Icon("Icon/icon_consum", "Icon/icon_consumable"); break;
    default: break;
  }
  // An unknown vehicle, weapon or bullet has no icon at this point, and the image is then given
  // none.
  if (Node* iconNode = entry->Find("Icon"))
    if (auto* img = iconNode->GetComponent<engine::Image>()) img->sprite = icon;
  // The count is stored as sent, without the lower limit the label uses, because BuildItemList
  // compares it with the raw number. A limited value here would make an entry with a negative
  // count look changed at every update.
  if (engine::Text* count = TextPart(entry, "Count")) count->SetText(std::to_string(item.Count));
  if (Node* sniper = entry->Find("Sniper")) sniper->SetActive(scope);
  if (Node* supply = entry->Find("Supply")) supply->SetActive(item.IsSupply);

  if (TypingText* label = Part(entry, "Label")) {
    label->AddText(ItemEntryLabel(item), 0);
    currentText = label;
  }

  if (auto* button = entry->GetComponent<engine::Button>()) {
    button->onClick.RemoveAllListeners();
    // The listener can outlive the log, so it holds a handle that is tested at each press and not
    // a bare pointer. The item is held by a shared pointer and stays valid after it leaves the
    // zone's list.
    engine::Handle<ScrollCtrl> self(this);
    button->onClick.AddListener([self, picked = data.item] {
      if (auto* sound = Redzone::Find(&Redzone::Session::sound)) sound->PlayClick();
      if (!self || !Redzone::Find(&Redzone::Session::match)) return;
      const auto& player = Redzone::Session::Current().Match().player;
      if (!player) return;
      if (Blocked(*player)) {
        self->AddText(Localize("CODE_BOX_HIDE_PICK"), 1, ScrollTag::NONE, kRefusalGrey);
        return;
      }
      // The zone is read from the player at the moment of the press, not when the entry was built.
      if (self->onPickupItem) self->onPickupItem(player->ZoneID, picked);
    });
  }
}

// Unlike the item list, this one has no in-place update: each build clears the old rows and queues
// every creature anew, so letters may change from one build to the next.
void ScrollCtrl::BuildNPCList() {
  auto& match = Redzone::Session::Current().Match();
  static const std::vector<std::shared_ptr<GameStruct::Player>> none;
  const auto& creatures = match.zoneData && match.zoneData->NPCList ? *match.zoneData->NPCList : none;
  ClearContain("NPC");
  Node* row = NewRow(NPC_ROW, &node());
  if (!row) return;
  if (TypingText* title = Part(row, "Title")) {
    title->AddText(Localize(creatures.empty() ? "CODE_NPC_EMPTY" : "CODE_NPC_TITLE"), 0);
    currentText = title;
  }
  for (std::size_t i = 0; i < creatures.size(); ++i)
    if (creatures[i]) AddNPCList(row, creatures[i], static_cast<int>(i));
}

void ScrollCtrl::BuildNPCEntry(const ScrollData& data) {
  Node* list = LiveNode(data.clone);
  if (!list || !data.npc) return;
  // A creature whose SubID has no record gets no entry at all. This is checked before a letter is
  // taken, so it leaves no gap in the lettering.
  const GameStruct::NPC* record = Redzone::Session::Current().Tables().FindNPC(data.npc->SubID);
  if (!record) return;
  const char32_t letter = TakeLetter(node(), 0);
  Node* entry = NewRow(NPC_SAMPLE_ROW, list);
  if (!entry) return;
  auto* remembered = entry->AddComponent<LogNPCEntry>();
  remembered->creature = data.npc;
  remembered->npc = *record;
  remembered->letter = letter;
  ShowLetter(*entry, letter);
  // Where the log has keys set, the button texts from the template are replaced by ones that name
  // the key. Without them the plain bracketed labels stay.
  if (LogEntryKeys* keys = KeysOf(node())) {
    if (auto* t = TextPart(entry, "Battle")) t->SetText("[" + keys->fight + "] " + Localize("UI_BTN_BATTLE"));
    if (auto* t = TextPart(entry, "View")) t->SetText("[" + keys->look + "] " + Localize("UI_BTN_VIEW"));
  }

  const auto& player = *Redzone::Session::Current().Match().player;
  if (TypingText* label = Part(entry, "Label")) {
    // Only a strictly higher sum brings the red warning: 30 against 25 does, 25 against 25 does
    // not. The comparison is made once, here, so a later change of equipment does not recolour an
    // entry already shown.
    if (CreatureRankPoints(*record) > PlayerRankPoints(player))
      label->AddText(Localize("CODE_NPC_WARNING_TAG") + " " + Localize(record->NameAlias), 0, kWarningRed);
    else
      label->AddText(Localize(record->NameAlias), 0);
    currentText = label;
  }

  engine::Handle<ScrollCtrl> self(this);
  // The listeners carry their own copy of the record, so a press needs neither the table nor the
  // entry's component.
  const GameStruct::NPC npc = *record;
  if (Node* b = entry->Find("Battle"))
    if (auto* battle = b->GetComponent<engine::Button>()) {
      battle->onClick.RemoveAllListeners();
      battle->onClick.AddListener([self, npc] {
        if (auto* sound = Redzone::Find(&Redzone::Session::sound)) sound->PlayClick();
        if (!self || !Redzone::Find(&Redzone::Session::match)) return;
        const auto& me = Redzone::Session::Current().Match().player;
        if (!me) return;
        if (Blocked(*me)) {
          self->AddText(Localize("CODE_BOX_HIDE_PICK"), 1, ScrollTag::NONE, kRefusalGrey);
          return;
        }
        // A player with a vehicle equipped goes straight to the battle callback. One without is
        // sent to the warning callback instead, and nothing here starts the battle.
        if (me->Inventory && me->Inventory->VehicleIdx > 0) {
          if (self->onNPCBattle) self->onNPCBattle(npc.ID);
        } else if (self->onNPCWarning) {
          self->onNPCWarning(npc.ID);
        }
      });
    }
  if (Node* v = entry->Find("View"))
    if (auto* view = v->GetComponent<engine::Button>()) {
      view->onClick.RemoveAllListeners();
      // Looking is not subject to Blocked, so a player who is hiding can still open the creature's
      // details.
      view->onClick.AddListener([self, npc] {
        if (auto* sound = Redzone::Find(&Redzone::Session::sound)) sound->PlayClick();
        if (self && self->onNPCInfo) self->onNPCInfo(npc);
      });
    }
}

// Picks where a taken item's icon is placed: the layer that was set, if still alive, then the
// parent of the scroll area, then the log's own parent. The log itself is the last resort, so the
// result is never null.
Node* ScrollCtrl::IconLayer() {
  if (Node* layer = LiveNode(iconLayer)) return layer;
  if (engine::ScrollRect* s = view_.scrollRect.get())
    if (Node* above = s->node().parent()) return above;
  return node().parent() ? node().parent() : &node();
}

void ScrollCtrl::PickupItem(const GameStruct::Item& item) {
  const std::string name = std::to_string(item.Index);
  // The lists are gathered before anything is moved. IconLayer can return this very node, and the
  // icon would then join the children while they are being walked.
  std::vector<Node*> lists;
  for (Node* row : node().children())
    if (!row->pendingDestroy() && row->name.find("Item") != std::string::npos) lists.push_back(row);

  for (Node* list : lists) {
    if (Node* entry = Child(list, name)) {
      if (Node* icon = entry->Find("Icon")) {
        // The icon leaves the log where it stands on screen and glides from there.
        Node* layer = IconLayer();
        // The screen rectangle is read before the icon changes parent, since its place is still
        // that of the entry here.
        const engine::Rect r = icon->rect();
        icon->SetParent(layer);
        auto& rt = icon->rectTransform();
        rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
        rt.sizeDelta = {r.width, r.height};
        // With anchors and pivot at 0, the position counts from the layer's corner: an icon at x
        // 30 in a layer starting at x 4 gets 26, which is the same spot on screen.
        rt.anchoredPosition = {r.x - layer->rect().x, r.y - layer->rect().y};
        rt.SetComputed(r);
        // A layout group on the new parent would otherwise place the icon among its own children
        // and break the glide.
        if (auto* e = icon->GetComponent<engine::LayoutElement>()) e->ignoreLayout = true;
        AddPickupIcon(icon);
      }
      // By now the icon hangs under another parent, so it survives the destruction of its entry.
      engine::Destroy(entry);
    }
    auto& match = Redzone::Session::Current().Match();
    if (!match.zoneData || !match.zoneData->ItemList) continue;
    auto& zoneItems = *match.zoneData->ItemList;
    // The item is matched by Index, so a different object describing the same stack is found too.
    // Empty slots in the list are passed over.
    auto it = std::find_if(zoneItems.begin(), zoneItems.end(),
                           [&](const std::shared_ptr<GameStruct::Item>& i) { return i && i->Index == item.Index; });
    if (it != zoneItems.end()) zoneItems.erase(it);
    // When the last item goes, a forced rebuild is queued, which replaces the list by one with the
    // title for an empty zone.
    if (zoneItems.empty()) ShowItemList(true);
  }
}

}  // namespace UI
