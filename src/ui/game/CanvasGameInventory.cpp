// The inventory panel: one category of the carried items at a time, with the
// equip, unequip, quick slot and drop buttons.
#include <algorithm>
#include <limits>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "engine/Layout.h"
#include "session/Session.h"
#include "ui/game/CanvasGame.h"
#include "ui/game/GameText.h"
#include "ui/game/GameWidgets.h"
#include "ui/log/LogLists.h"
#include "ui/toolkit/SoundCtrl.h"

namespace UI {

using Data::DataGame;
using GameStruct::ConsumableType;
using GameStruct::ItemType;
using GameStruct::PlayerState;
namespace T = GameText;

namespace {

// Null means either that no node has the name or that the node has no Text, so callers test one
// pointer for both.
engine::Text* PartText(engine::Node* entry, const char* name) {
  engine::Node* n = FindNamed(entry, name);
  return n ? n->GetComponent<engine::Text>() : nullptr;
}
engine::Button* PartButton(engine::Node* entry, const char* name) {
  engine::Node* n = FindNamed(entry, name);
  return n ? n->GetComponent<engine::Button>() : nullptr;
}
void SetPart(engine::Node* entry, const char* name, const std::string& text) {
  if (auto* t = PartText(entry, name)) t->SetText(text);
}
// A button's action, replacing what it had; enabled or not.
void Bind(engine::Button* b, bool enabled, std::function<void()> action) {
  // Entry templates differ in the buttons they carry, so a lookup that found nothing is passed
  // straight in and ignored here.
  if (!b) return;
  // Clearing first keeps a second Bind from stacking two actions on one click. It also removes any
  // other listener, so extras such as the click sound have to be added after the last Bind.
  b->onClick.RemoveAllListeners();
  b->interactable = enabled;
  // A disabled button is left without the action as well, so the request is not attached to it at
  // all.
  if (enabled && action) b->onClick.AddListener(std::move(action));
}
// A worn item's durability in red.
std::string Durability(float current, float full) {
  // Red is decided on the number and not on its text. With a full value of 50, a current value of
  // 35 gives a red 35, while 50 gives a plain 50.
  const double shown = T::Within(current, 0, full);
  std::string v = T::F0(shown);
  return shown < full ? "<color=red>" + v + "</color>" : v;
}

}  // namespace

bool CanvasGame::InventoryShown() const {
  return inventory_.inventoryPanel && inventory_.inventoryPanel->activeSelf();
}

void CanvasGame::InventoryUpdate() {
  // ShowInventoryItem opens the panel, so the check keeps a data update from popping up a closed
  // inventory. An open one is rebuilt from scratch in the category it already shows.
  if (InventoryShown()) ShowInventoryItem(invenSelectType);
}

engine::Vector2 CanvasGame::GetInventoryPos() const {
  // The position is that of the weapons button in the action bar, or the zero vector when that
  // button is not set.
  return actions_.btnInvenWeapon ? actions_.btnInvenWeapon->node().rectTransform().position()
                                 : engine::Vector2{};
}

void CanvasGame::ClearList(engine::Node* list) {
  if (!list) return;
  // The children are copied out first, so the loop that destroys them does not walk the list's own
  // container while it may change.
  std::vector<engine::Node*> entries;
  for (engine::Node* child : list->children()) entries.push_back(child);
  for (engine::Node* child : entries) engine::Destroy(child);
}

void CanvasGame::SetTabLook(engine::Button* tab, bool selected) {
  if (!tab) return;
  // Index 1 is the look of the chosen tab. The entries' sprActiveItem runs the other way round,
  // with 0 for the item in use.
  if (auto* img = tab->GetComponent<engine::Image>())
    img->sprite = inventory_.sprActiveTab[selected ? 1 : 0];
  // The terminal's stand-in for the label outline: strong for the chosen tab.
  if (auto* label = PartText(&tab->node(), "Text")) {
    label->bold = selected;
    label->color.a = selected ? 1.f : 0.5f;
  }
  if (selected) tab->node().SetAsLastSibling();
}

void CanvasGame::ShowInventoryItem(ItemType type) {
  // The category is stored before anything can return, because InventoryUpdate and PressBagEntry
  // read it later to know which list is on show.
  invenSelectType = type;
  // Popups are closed before this panel is switched on; ShowMap keeps the same order for its own
  // panel.
  AllPopupClose();
  if (!inventory_.inventoryPanel) return;
  inventory_.inventoryPanel->SetActive(true);

  const bool vehicles = type == ItemType::VEHICLE;
  // Vehicles have a list of their own. The other categories share itemList, so it has to be
  // emptied on every switch or the entries of two categories would mix.
  engine::Node* list = (vehicles ? inventory_.vehicleList : inventory_.itemList).get();
  if (inventory_.itemScroll) inventory_.itemScroll->SetActive(!vehicles);
  if (inventory_.vehicleScroll) inventory_.vehicleScroll->SetActive(vehicles);
  ClearList(list);

  // One of three headings shows: the vehicle title for vehicles, the plain title for consumables,
  // and the tab strip for weapons, bullets and armor.
  if (inventory_.vehicleTitle) inventory_.vehicleTitle->SetActive(vehicles);
  if (inventory_.tabStrip)
    inventory_.tabStrip->SetActive(!vehicles && type != ItemType::CONSUMABLE);
  if (inventory_.plainTitle) inventory_.plainTitle->SetActive(type == ItemType::CONSUMABLE);
  if (type == ItemType::WEAPON || type == ItemType::BULLET || type == ItemType::ARMOR) {
    // The chosen tab last, so it is drawn over the other two.
    for (auto [tab, t] : {std::pair{inventory_.btnTabWeapon.get(), ItemType::WEAPON},
                          std::pair{inventory_.btnTabBullet.get(), ItemType::BULLET},
                          std::pair{inventory_.btnTabArmor.get(), ItemType::ARMOR}})
      if (t != type) SetTabLook(tab, false);
    SetTabLook((type == ItemType::WEAPON   ? inventory_.btnTabWeapon
                : type == ItemType::BULLET ? inventory_.btnTabBullet
                                           : inventory_.btnTabArmor)
                   .get(),
               true);
  }

  // BuildInventoryEntry uses the match and the tables without checking them, so both are tested
  // here, and the inventory just after. If one is lacking, the panel still opens, but empty.
  if (list && Redzone::Find(&Redzone::Session::match) && Redzone::Find(&Redzone::Session::game)) {
    if (auto inv = Redzone::Session::Current().Match().player->Inventory) {
      // Only entries that were really built take a letter. With a known item, an unknown one and
      // another known one, the known two get numbers 0 and 1, which is how PressBagEntry counts
      // them.
      int n = 0;
      for (const auto& item : inv->ItemList)
        if (item && item->Type == type)
          if (engine::Node* entry = BuildInventoryEntry(item, list)) SetPart(entry, "Letter", EntryMark(EntryLetter(n++)));
    }
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(list);
  }
}

// Presses a button of the lettered entry, as a click would. True means that the button was found
// and pressed; whether it was enabled is not looked at here.
bool CanvasGame::PressBagEntry(char32_t letter, BagVerb verb) {
  if (!InventoryShown()) return false;
  // A negative number stands for a letter that names no entry.
  const int n = EntryOfLetter(letter);
  engine::Node* list =
      (invenSelectType == ItemType::VEHICLE ? inventory_.vehicleList : inventory_.itemList).get();
  if (!list || n < 0) return false;
  engine::Node* entry = nullptr;
  int at = 0;
  // Entries dropped by ClearList can still hang in the list until they are destroyed, so they are
  // passed over without being counted. With three such entries ahead of two new ones, n = 1 picks
  // the fifth child.
  for (engine::Node* child : list->children())
    if (!child->pendingDestroy() && at++ == n) entry = child;
  if (!entry) return false;
  const char* name = "Equip";
  switch (verb) {
    case BagVerb::Equip: name = "Equip"; break;
    // These names must match the ones BuildInventoryEntry binds. The vehicle entry calls its drop
    // button "VDrop", so the verb alone does not settle the name.
    case BagVerb::Drop: name = invenSelectType == ItemType::VEHICLE ? "VDrop" : "Drop"; break;
    case BagVerb::Slot1: name = "Slot 1"; break;
    case BagVerb::Slot2: name = "Slot 2"; break;
  }
  engine::Button* b = PartButton(entry, name);
  // Not every verb fits every category: a weapon entry, for one, gets no slot action bound. A
  // missing button is reported as not handled.
  if (!b) return false;
  b->Press();
  return true;
}

// Works in two passes over the item's type. The first finds the table record and prepares the
// texts, the second binds the buttons of the new entry. The caller must have checked that the
// match, the tables and the player's inventory exist.
engine::Node* CanvasGame::BuildInventoryEntry(const std::shared_ptr<GameStruct::Item>& item, engine::Node* list) {
  auto& match = Redzone::Session::Current().Match();
  const auto& game = Redzone::Session::Current().Tables();
  const auto& player = *match.player;
  const auto& inv = *player.Inventory;
  const bool battle = player.State == PlayerState::BATTLE;
  const int32_t zone = match.currentZone.ID;
  // This is the item's own Index, the number that requests carry and that WeaponIdx, ArmorIdx and
  // ConsumeIdx are compared with. It is not the item's place in the list.
  const int32_t index = item->Index;
  // The pointer is copied into the button actions, so the object behind it must outlive the
  // entries. A null one is allowed and makes the clicks do nothing.
  Redzone::IGameRequests* req = requests;
  // Calling equip sends nothing; it returns the action that will. Slot 0 is used for weapons,
  // armor and vehicles, 1 and 2 for the two quick slots.
  auto equip = [req](int32_t idx, int32_t slot, bool on) {
    return [req, idx, slot, on] {
      if (req) req->SendPlayerEquip(idx, slot, on);
    };
  };
  // The zone is the one current when the entry is built. Rebuilding the list is what brings a
  // later zone into the request.
  auto drop = [req, zone, index] {
    if (req) req->SendDropItem(zone, index);
  };

  // Records first: an item whose table id is unknown gets no entry.
  const char* templ = nullptr;
  std::string name, explain, scope, icon;
  const char* fallback = "Icon/icon_none";
  switch (item->Type) {
    case ItemType::WEAPON: {
      const auto* w = game.FindWeapon(item->ID);
      if (!w) return nullptr;
      templ = ITEM_ENTRY;
      name = T::Get(w->NameAlias);
      const auto* bulletRecord = game.FindBullet(w->BulletID);
      const std::string bulletName = bulletRecord ? T::Get(bulletRecord->NameAlias) : std::string();
      // A bullet id below 1 means the weapon takes no ammunition, so its text has no bullet part.
      if (w->BulletID < 1) {
        explain = T::Value("CODE_INV_WEAPON_MELEE", {T::F1(w->Weight), std::to_string(w->MinDamage),
                                                     std::to_string(w->MaxDamage), T::F0(w->Accuracy),
                                                     T::F0(w->Critical)});
      } else if (auto ammo = inv.GetBullet(w->BulletID)) {
        // This call and the one for missing ammunition fill the same eight places of one text. The
        // empty string here holds the place of the colour tag there, so a change to one list has
        // to be made in the other too.
        explain = T::Value("CODE_INV_WEAPON", {T::F1(w->Weight), std::to_string(w->MinDamage),
                                               std::to_string(w->MaxDamage), T::F0(w->Accuracy), T::F0(w->Critical),
                                               "", bulletName, " (" + T::Count(ammo->Count) + ")"});
      } else {
        // Without the bullets the name turns red and the Non... figures replace the normal ones.
        // The red tag opens in one argument and closes at the end of the next, so those two must
        // stay next to each other and in this order.
        name = "<color=red>" + name + "</color>";
        explain = T::Value("CODE_INV_WEAPON", {T::F1(w->Weight), std::to_string(w->NonMinDamage),
                                               std::to_string(w->NonMaxDamage), T::F0(w->NonAccuracy),
                                               T::F0(w->NonCritical), "<color=red>", bulletName + "</color>", ""});
      }
      // An empty scope is the sign for the second pass to hide the "Scope" node.
      if (w->Scope > 0) scope = T::Value("CODE_INV_WEAPON_SCOPE", {std::to_string(w->Scope)});
      icon = "Icon/" + w->Icon;
      fallback = "Icon/icon_weapon";
      break;
    }
    case ItemType::ARMOR: {
      const auto* a = game.FindArmor(item->ID);
      if (!a) return nullptr;
      templ = ITEM_ENTRY;
      name = T::Get(a->NameAlias);
      explain = T::Value("CODE_INV_ARMOR", {T::F1(a->Weight), Durability(item->Durability, a->Durability), T::F0(a->Durability)});
      icon = "Icon/icon_shield";
      fallback = "Icon/icon_armor";
      break;
    }
    case ItemType::BULLET: {
      const auto* b = game.FindBullet(item->ID);
      if (!b) return nullptr;
      templ = BULLET_ENTRY;
      // A negative count is treated as zero, so neither the name nor the total weight can show a
      // negative amount.
      const int32_t count = std::max(item->Count, 0);
      name = T::Get(b->NameAlias) + " x " + T::Count(count);
      // The last value is the weight of the whole stack: 30 bullets of 0.05 each give 1.5, shown
      // in blue.
      explain = T::Value("CODE_INV_AMMO", {T::F2(b->Weight), T::Count(count),
                                           "<color=blue>" + T::F1(b->Weight * static_cast<float>(count)) + "</color>"});
      icon = "Icon/" + b->Icon;
      fallback = "Icon/icon_bullet";
      break;
    }
    case ItemType::VEHICLE: {
      const auto* v = game.FindVehicle(item->ID);
      if (!v) return nullptr;
      templ = VEHICLE_ENTRY;
      name = T::Get(v->NameAlias);
      // The first figure is the weight of the entire inventory, set beside the vehicle's capacity.
      // It has a lower bound of 0 but no upper one, so an overloaded vehicle shows its real load.
      explain = T::Value("CODE_INV_VEHICLE",
                         {T::F1(T::Within(inv.GetWeight(), 0, std::numeric_limits<double>::infinity())), T::F0(v->Capacity),
                          Durability(item->Durability, static_cast<float>(v->Durability)), T::F0(v->Durability),
                          T::F1(v->Mobility), T::F0(v->Dodge)});
      icon = "Icon/" + v->Icon;
      fallback = "Icon/icon_vehicle";
      break;
    }
    case ItemType::CONSUMABLE: {
      // Consumables are looked up by ConsumType, not by ID. They set no explanation, so their
      // "Explain" node is hidden further down.
      auto it = game.consumData.find(item->ConsumType);
      if (it == game.consumData.end()) return nullptr;
      templ = CONSUM_ENTRY;
      name = T::Get(it->second.NameAlias) + " x " + T::Count(item->Count);
      icon = "Icon/" + it->second.Icon;
      fallback = "Icon/icon_consumable";
      break;
    }
    default: return nullptr;
  }

  // The entry is created only once its record is known, so an item that is turned down leaves no
  // half-filled entry in the list.
  engine::Node* entry = engine::Resources::Instantiate(templ, list);
  if (!entry) return nullptr;
  auto look = [this, entry](bool inUse) {
    if (auto* bg = entry->GetComponent<engine::Image>())
      bg->sprite = inventory_.sprActiveItem[inUse ? 0 : 1];
    if (engine::Node* marker = FindNamed(entry, "EquipText")) marker->SetActive(inUse);
  };

  switch (item->Type) {
    case ItemType::WEAPON:
    case ItemType::ARMOR: {
      // Weapons and armor share this branch, so the index is compared with both worn places.
      const bool inUse = index == inv.WeaponIdx || index == inv.ArmorIdx;
      look(inUse);
      engine::Button* equipButton = PartButton(entry, "Equip");
      // The button is a toggle: it asks for the opposite of the present state. For a worn item
      // with index 7 it sends 7, slot 0 and false. It is off during a battle.
      Bind(equipButton, !battle, equip(index, 0, !inUse));
      if (equipButton) SetPart(&equipButton->node(), "Text", T::Get(inUse ? "CODE_INVENTORY_UNEQUIP" : "CODE_INVENTORY_EQUIP"));
      Bind(PartButton(entry, "Drop"), !battle, drop);
      if (engine::Node* s = FindNamed(entry, "Scope")) {
        s->SetActive(!scope.empty());
        SetPart(entry, "Scope", scope);
      }
      break;
    }
    case ItemType::BULLET: Bind(PartButton(entry, "Drop"), !battle, drop); break;
    // Dropping a vehicle goes out as an equip request with false, not as SendDropItem like the
    // other categories.
    case ItemType::VEHICLE: Bind(PartButton(entry, "VDrop"), !battle, equip(index, 0, false)); break;
    case ItemType::CONSUMABLE: {
      // The pointer is tested first, then the key, so that at is never asked for an absent one.
      const bool boxActive = player.ActiveItem && player.ActiveItem->count(ConsumableType::LARGE_BOX) &&
                             player.ActiveItem->at(ConsumableType::LARGE_BOX) > 0;
      // Requests number the quick slots from 1, ConsumeIdx from 0. A slot button is off when the
      // item already sits there or while a large box is active; unlike Drop, it stays usable in
      // battle.
      Bind(PartButton(entry, "Slot 1"), inv.ConsumeIdx[0] != index && !boxActive, equip(index, 1, true));
      Bind(PartButton(entry, "Slot 2"), inv.ConsumeIdx[1] != index && !boxActive, equip(index, 2, true));
      // An active large box blocks dropping large boxes only. Other consumables can still be
      // dropped outside battle.
      const bool lockedBox = boxActive && item->ConsumType == ConsumableType::LARGE_BOX;
      Bind(PartButton(entry, "Drop"), !lockedBox && !battle, drop);
      look(index == inv.ConsumeIdx[0] || index == inv.ConsumeIdx[1]);
      break;
    }
    default: break;
  }

  // This has to follow the Bind calls above, which would wipe the sound again. Here it is added
  // next to the action, and so runs after it.
  for (engine::Button* b : entry->GetComponentsInChildren<engine::Button>(true))
    b->onClick.AddListener([] {
      if (auto* sound = Redzone::Find(&Redzone::Session::sound)) sound->PlayClick();
    });

  SetPart(entry, "Name", name);
  SetPart(entry, "Explain", explain);
  if (engine::Node* explainNode = FindNamed(entry, "Explain")) explainNode->SetActive(!explain.empty());
  if (engine::Node* image = FindNamed(entry, "Image"))
    if (engine::Node* iconNode = image->Find("Icon"))
      if (auto* img = iconNode->GetComponent<engine::Image>()) img->sprite = GameIcon(icon, fallback);
  return entry;
}

}  // namespace UI
