// The HUD and the interaction modes: set-up, button handlers, the status
// refresh, modes, the per-frame work and the background_.
#include "ui/game/CanvasGame.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "engine/RichText.h"
#include "engine/Stage.h"
#include "engine/Unicode.h"
#include "session/Session.h"
#include "ui/game/GameText.h"
#include "ui/game/GameWidgets.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/toolkit/ButtonCtrl.h"
#include "ui/toolkit/Presentation.h"
#include "ui/toolkit/Theme.h"

namespace UI {

using Data::DataGame;
using GameStruct::ConsumableType;
using GameStruct::GameMode;
using GameStruct::ItemType;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;
namespace T = GameText;

namespace {

// ALL is a wildcard only on the wanted side, the state a class or a consumable record asks for.
bool StateAllows(PlayerState wanted, PlayerState current) {
  return wanted == PlayerState::ALL || wanted == current;
}

// The box counts as open only while its entry in ActiveItem is above zero; a missing map, a
// missing entry and a zero all mean closed.
bool BoxActive(const GameStruct::Player& p) {
  if (!p.ActiveItem) return false;
  auto it = p.ActiveItem->find(ConsumableType::LARGE_BOX);
  return it != p.ActiveItem->end() && it->second > 0;
}

// The result points into the table itself, so use it at once and do not keep it across a reload.
// Null means that the type has no record.
const GameStruct::Consumable* ConsumRecord(const DataGame& game, ConsumableType type) {
  auto it = game.consumData.find(type);
  return it == game.consumData.end() ? nullptr : &it->second;
}

// A null root, an unknown path and a node without the component all give null, and the setters
// below then do nothing. A mistyped path therefore shows up as a figure that never changes, not as
// an error.
engine::Text* TextAt(engine::Node* root, const char* path) {
  engine::Node* n = root ? root->Find(path) : nullptr;
  return n ? n->GetComponent<engine::Text>() : nullptr;
}
engine::Image* ImageAt(engine::Node* root, const char* path) {
  engine::Node* n = root ? root->Find(path) : nullptr;
  return n ? n->GetComponent<engine::Image>() : nullptr;
}
void SetText(engine::Node* root, const char* path, const std::string& s) {
  if (auto* t = TextAt(root, path)) t->SetText(s);
}
void SetFill(engine::Node* root, const char* path, float fill) {
  // The finite test is needed because clamp() lets NaN through: each comparison with it is false.
  if (auto* i = ImageAt(root, path)) i->fillAmount = std::isfinite(fill) ? std::clamp(fill, 0.f, 1.f) : 0.f;
}
void SetSprite(engine::Node* root, const char* path, std::shared_ptr<const engine::Sprite> s) {
  if (auto* i = ImageAt(root, path)) i->sprite = std::move(s);
}

void Enable(const engine::Handle<engine::Button>& b, bool on) {
  if (b) b->interactable = on;
}

}  // namespace

engine::Color CanvasGame::InfoColor() { return InfoTextColor(); }

void CanvasGame::Awake() {
  // Made on the first showing: a run that never plays does not pay for them.
  if (rightColumn_.minimapContent && rightColumn_.minimapContent->childCount() == 0)
    BuildMinimapCells(*rightColumn_.minimapContent);
  WireButtons();
}

// Each handler looks the session up when it is pressed and captures no match, since the same
// button serves one match after another. A handler refuses what can be judged locally, with a log
// line or silently, and otherwise sends a request; it does not change the player or the items
// itself. Where a match exists its player is taken to be set.
void CanvasGame::WireButtons() {
  auto on = [](const ButtonRef& b, std::function<void()> f) {
    if (!b) return;
    // Clearing first keeps a second wiring from making one press fire twice.
    b->onClick.RemoveAllListeners();
    b->onClick.AddListener(std::move(f));
  };
  on(actions_.btnStop, [this] {
    if (!Redzone::Find(&Redzone::Session::match)) return;
    auto& match = Redzone::Session::Current().Match();
    auto inv = match.player->Inventory;
    if (!inv || inv->VehicleIdx <= 0 || match.isEnd) return;
    auto vehicle = inv->VehicleItem();
    // A vehicle that is missing from the inventory is answered like one with no durability left: a
    // log line and no request.
    if (vehicle && vehicle->Durability > 0) {
      if (requests) requests->SendStop();
    } else {
      Log("CODE_ENGINE_DESTROY");
    }
  });
  on(leftColumn_.btnSkill, [this] {
    if (!Redzone::Find(&Redzone::Session::match) || !Redzone::Find(&Redzone::Session::game)) return;
    auto& match = Redzone::Session::Current().Match();
    auto& player = *match.player;
    // A passive skill, a running cooldown and a finished match are ignored without a message.
    if (!classData.Active || player.IsCoolTime || match.isEnd) return;
    // The mechanic's skill is held to the same tests as the welder in ConsumableAction(): there
    // must be a vehicle, and it must not be at full durability. Keep the two in step.
    if (player.Class == PlayerClassType::MECHANIC) {
      auto vehicle = player.Inventory ? player.Inventory->VehicleItem() : nullptr;
      if (!player.Inventory || player.Inventory->VehicleIdx <= 0 || !vehicle) {
        Log("CODE_CONSUM_NONEVEHICLE");
        return;
      }
      const auto* record = Redzone::Session::Current().Tables().FindVehicle(vehicle->ID);
      // Without a table record the full durability is unknown, so the request goes out.
      if (record && vehicle->Durability >= static_cast<float>(record->Durability)) {
        Log("CODE_CONSUM_DURABILITYFULL");
        return;
      }
    }
    // The first argument tells skill from item: 0 with index 0 here, 1 with the item's index in
    // ConsumableAction().
    if (requests) requests->SendSkillUse(0, 0);
  });
  on(actions_.btnMap, [this] {
    // An open map is closed here without a request, even after the match has ended; opening one
    // goes through SendMap().
    if (MapShown()) {
      map_.mapPanel->SetActive(false);
      return;
    }
    if (!Ended() && requests) requests->SendMap();
  });
  on(actions_.btnSniper, [this] {
    if (!Redzone::Find(&Redzone::Session::match) || !Redzone::Find(&Redzone::Session::game)) return;
    auto inv = Redzone::Session::Current().Match().player->Inventory;
    auto weapon = inv ? inv->WeaponItem() : nullptr;
    const auto* record = weapon ? Redzone::Session::Current().Tables().FindWeapon(weapon->ID) : nullptr;
    // A scope is enough to search, with or without bullets. The lit look that UIUpdate() gives
    // this button asks for both.
    if (record && record->Scope > 0 && !Ended()) {
      if (requests) requests->SendSniperSearch();
    } else {
      Log("CODE_SNIPER_NONE");
    }
  });
  on(actions_.btnHide, [this] {
    if (!Redzone::Find(&Redzone::Session::match)) return;
    // An open box and hiding exclude each other; ConsumableAction() holds the other half of the
    // rule and refuses to open a box while the player hides.
    if (BoxActive(*Redzone::Session::Current().Match().player)) {
      Log("CODE_BOX_HIDE_USE", true);
    } else if (!Ended() && requests) {
      requests->SendHide();
    }
  });
  on(actions_.btnEscape, [this] {
    if (!Ended() && requests) requests->SendEscape();
  });
  on(leftColumn_.btnCon1, [this] { PressSlot(1); });
  on(leftColumn_.btnCon2, [this] { PressSlot(2); });
  on(actions_.btnInvenWeapon, [this] { ShowInventoryItem(ItemType::WEAPON); });
  on(inventory_.btnTabWeapon, [this] { ShowInventoryItem(ItemType::WEAPON); });
  on(actions_.btnInvenBullet, [this] { ShowInventoryItem(ItemType::BULLET); });
  on(inventory_.btnTabBullet, [this] { ShowInventoryItem(ItemType::BULLET); });
  on(actions_.btnInvenArmor, [this] { ShowInventoryItem(ItemType::ARMOR); });
  on(inventory_.btnTabArmor, [this] { ShowInventoryItem(ItemType::ARMOR); });
  on(actions_.btnInvenVehicle, [this] { ShowInventoryItem(ItemType::VEHICLE); });
  on(actions_.btnInvenConsum, [this] { ShowInventoryItem(ItemType::CONSUMABLE); });
}

// Clears what the last match left behind, then draws the new one. classData has to be set before
// the closing UIUpdate(), which reads its State for the skill button. Without a match or tables
// the resets still run, with the survival picture and no tutorial panel.
void CanvasGame::OnEnable() {
  AllPopupClose();
  ShowEffect(EffectType::DEATH, false);
  const bool haveMatch = Redzone::Find(&Redzone::Session::match) && Redzone::Find(&Redzone::Session::game);
  if (haveMatch) {
    auto& match = Redzone::Session::Current().Match();
    auto& game = Redzone::Session::Current().Tables();
    auto it = game.classData.find(match.player->Class);
    // An unknown class gets an empty record, so the previous match's class does not linger.
    classData = it == game.classData.end() ? GameStruct::PlayerClass{} : it->second;
    match.tempMaxKill = 0;
  }
  // The lock is otherwise cleared only when ConsumCoolTime() runs to its end; one left set would
  // keep both quick slots dead in the new match.
  consumCooltime = false;
  if (scroll) scroll->Clear();
  matchLog_.clear();
  seenNotices_.clear();
  noticeElapse_ = -1;
  listTitle_.clear();
  endTime_ = -1;
  lastMatchRecord.clear();
  MinimapReset();
  const bool tutorial = haveMatch && Redzone::Session::Current().Match().isTutorial;
  if (tutorialPanel_) tutorialPanel_->SetActive(tutorial);
  const GameMode mode = haveMatch ? Redzone::Session::Current().Match().player->Mode : GameMode::SURVIVAL;
  // The minimap and the large map share this picture; any mode other than TEAM and ZOMBIE gets the
  // Seoul one.
  SpriteRef picture = mode == GameMode::TEAM     ? rightColumn_.sprMapTokyo
                      : mode == GameMode::ZOMBIE ? rightColumn_.sprMapNewyork
                                                 : rightColumn_.sprMapSeoul;
  if (rightColumn_.minimapPicture) rightColumn_.minimapPicture->sprite = picture;
  if (map_.mapPicture) map_.mapPicture->sprite = picture;
  if (mode == GameMode::ZOMBIE) UpdateMinimapRadial(3, 3, 3, 3);
  if (leftColumn_.vaccineObject) {
    // Update() may have moved the gauge under the front object late in the last countdown. It goes
    // back to the centre before it is hidden, so the next countdown starts there.
    if (leftColumn_.vaccineCenter &&
        leftColumn_.vaccineObject->parent() != leftColumn_.vaccineCenter.get())
      leftColumn_.vaccineObject->SetParent(leftColumn_.vaccineCenter.get());
    leftColumn_.vaccineObject->SetActive(false);
  }
  if (effects_.vaccineFrontObject) effects_.vaccineFrontObject->SetActive(false);
  // A maximum of zero is what marks the timer as off for Update() and NeedsFrames().
  vaccineMaxTime = vaccineTimeElapse = 0;
  // Not one frame of the previous match's figures.
  UIUpdate();
}

// Also false when there is no match, so !Ended() alone does not prove that one exists.
bool CanvasGame::Ended() const { return Redzone::Find(&Redzone::Session::match) && Redzone::Session::Current().Match().isEnd; }

void CanvasGame::Log(const char* key, bool info) {
  if (!scroll) return;
  // Without info no colour is passed, and the choice is left to AddText().
  scroll->AddText(T::Get(key), 1, ScrollTag::NONE, info ? std::optional<engine::Color>(InfoColor()) : std::nullopt);
}

// Swaps only the picture on the child named "Look"; whether the button can be pressed is set
// elsewhere. Any index other than 0 selects the second sprite.
void CanvasGame::SetLook(engine::Button* button, int index) const {
  if (!button) return;
  engine::Node* look = button->node().Find("Look");
  if (auto* img = look ? look->GetComponent<engine::Image>() : nullptr)
    img->sprite = actions_.sprActiveBtn[static_cast<std::size_t>(index ? 1 : 0)];
}

// If the routine is stopped during the wait the flag stays set. Whoever stops it must start a new
// one, as PressSlot() does, or clear the flag, as OnEnable() does.
engine::Routine CanvasGame::ConsumCoolTime(float time) {
  consumCooltime = true;
  co_await engine::WaitForSeconds{time};
  consumCooltime = false;
}

// Slots count from 1 and the array from 0, so slot 2 reads ConsumeIdx[1]. An index of 0 or less
// means that the slot is empty.
void CanvasGame::PressSlot(int k) {
  if (!Redzone::Find(&Redzone::Session::match) || k < 1 || k > 2) return;
  auto inv = Redzone::Session::Current().Match().player->Inventory;
  if (!inv) return;
  const int32_t idx = inv->ConsumeIdx[static_cast<std::size_t>(k - 1)];
  if (idx <= 0 || consumCooltime) return;
  if (consumCorou) StopCoroutine(consumCorou);
  // One lock serves both slots, and it starts before the item is checked, so a press that
  // ConsumableAction() refuses still uses up the CONSUM_LOCK time.
  consumCorou = StartCoroutine(ConsumCoolTime(CONSUM_LOCK));
  ConsumableAction(idx);
}

// Turns an item index into a request after the checks that can be made locally. An index that is
// not positive or no longer names an item is dropped silently.
void CanvasGame::ConsumableAction(int32_t itemIndex) {
  if (!Redzone::Find(&Redzone::Session::match) || !Redzone::Find(&Redzone::Session::game)) return;
  auto& player = *Redzone::Session::Current().Match().player;
  auto inv = player.Inventory;
  auto item = inv && itemIndex > 0 ? inv->GetItem(itemIndex) : nullptr;
  if (!item) return;
  const bool box = item->Type == ItemType::CONSUMABLE && item->ConsumType == ConsumableType::LARGE_BOX;
  const bool boxActive = BoxActive(player);
  // Handled before the count test, so a press on an open box still reaches SendBoxUse() when Count
  // is 0.
  if (box && boxActive) {
    if (requests) requests->SendBoxUse();
    return;
  }
  if (item->Count <= 0) return;
  if (player.IsHide && box && !boxActive) {
    Log("CODE_BOX_HIDE_USE", true);
    return;
  }
  switch (item->ConsumType) {
    case ConsumableType::MEDICAL_KIT:
    case ConsumableType::FIRST_AID:
    case ConsumableType::BANDAGE:
      // Full health here is the fixed 100 of the health bar, not the player's own MaxHealth.
      if (player.Health >= 100) {
        Log("CODE_CONSUM_HEALTHFULL");
        return;
      }
      break;
    case ConsumableType::WELDER: {
      // inv cannot be null here, because the item was taken from it.
      auto vehicle = inv->VehicleIdx > 0 ? inv->VehicleItem() : nullptr;
      if (!vehicle) {
        Log("CODE_CONSUM_NONEVEHICLE");
        return;
      }
      const auto* record = Redzone::Session::Current().Tables().FindVehicle(vehicle->ID);
      if (record && vehicle->Durability >= static_cast<float>(record->Durability)) {
        Log("CODE_CONSUM_DURABILITYFULL");
        return;
      }
      break;
    }
    default: break;
  }
  if (requests) requests->SendSkillUse(1, item->Index);
}

// Works out each figure from the session again and keeps nothing from the last call, so it can run
// after any change. Without a match or tables it returns and leaves the display as it was. Texts,
// icons and flags are gathered first and used further down: the slot records decide both buttons
// and faces, and scopeWithAmmo waits until the button looks are set.
void CanvasGame::UIUpdate() {
  if (!Redzone::Find(&Redzone::Session::match) || !Redzone::Find(&Redzone::Session::game)) return;
  auto& match = Redzone::Session::Current().Match();
  const auto& game = Redzone::Session::Current().Tables();
  const auto& player = *match.player;
  const auto inv = player.Inventory;
  const bool boxActive = BoxActive(player);

  // 1-3. Skill and quick slot availability.
  Enable(leftColumn_.btnSkill, StateAllows(classData.State, player.State));
  // slot stays null for an empty slot or an index whose item is gone, and slotRecord also when the
  // type has no record. A slot button works only with a record whose State fits the player's.
  std::array<std::shared_ptr<GameStruct::Item>, 2> slot{};
  std::array<const GameStruct::Consumable*, 2> slotRecord{};
  for (std::size_t k = 0; k < 2; ++k) {
    if (inv && inv->ConsumeIdx[k] > 0) slot[k] = inv->GetItem(inv->ConsumeIdx[k]);
    if (slot[k]) slotRecord[k] = ConsumRecord(game, slot[k]->ConsumType);
    Enable(k == 0 ? leftColumn_.btnCon1 : leftColumn_.btnCon2,
           slotRecord[k] && StateAllows(slotRecord[k]->State, player.State));
  }
  // Has to follow the enabling above: a refresh that arrives while ChangeMode() blocks the
  // controls would otherwise switch these three on again.
  if (isProgress) {
    Enable(leftColumn_.btnSkill, false);
    Enable(leftColumn_.btnCon1, false);
    Enable(leftColumn_.btnCon2, false);
  }

  // 4. Weapon line values.
  std::string weaponName, dps, ammo = "0";
  SpriteRef weaponIcon, ammoIcon;
  auto weaponItem = inv ? inv->WeaponItem() : nullptr;
  const GameStruct::Weapon* weapon = weaponItem ? game.FindWeapon(weaponItem->ID) : nullptr;
  bool scopeWithAmmo = false;
  if (weapon) {
    weaponName = T::Get(weapon->NameAlias);
    dps = T::F0(weapon->DPS());
    auto bullet = inv->GetBullet(weapon->BulletID);
    // Without matching bullets the count stays "0", and the damage drops to NoneDPS() only for a
    // weapon that names a bullet; one with BulletID 0 keeps its DPS().
    if (bullet) {
      ammo = T::Count(bullet->Count);
      const auto* b = game.FindBullet(weapon->BulletID);
      ammoIcon = GameIcon("Icon/" + (b ? b->Icon : std::string()), "Icon/icon_bullet");
    } else {
      ammoIcon = engine::Resources::LoadSprite("Icon/icon_bullet");
      if (weapon->BulletID > 0) dps = T::F0(weapon->NoneDPS());
    }
    weaponIcon = GameIcon("Icon/" + weapon->Icon, "Icon/icon_weapon");
    scopeWithAmmo = weapon->Scope > 0 && bullet != nullptr;
  } else if (const auto* hands = game.FindWeapon(0)) {
    // Record 0 stands for bare hands. It is used when no weapon is held and also when the held
    // weapon's ID is not in the table.
    weaponName = T::Get(hands->NameAlias);
    dps = T::F0(hands->DPS());
    weaponIcon = GameIcon("Icon/" + hands->Icon, "Icon/icon_weapon");
    ammoIcon = engine::Resources::LoadSprite("Icon/icon_bullet");
  }

  // 5. Quick slot contents.
  std::array<SpriteRef, 2> slotIcon{};
  std::array<std::string, 2> slotCount{}, slotName{};
  for (std::size_t k = 0; k < 2; ++k) {
    if (!slot[k]) continue;
    // While the box is open its slot shows a different icon from the one in its record.
    const bool openBox = slot[k]->ConsumType == ConsumableType::LARGE_BOX && boxActive;
    slotIcon[k] = openBox ? GameIcon("Icon/item14", "Icon/icon_consumable")
                          : GameIcon("Icon/" + (slotRecord[k] ? slotRecord[k]->Icon : std::string()),
                                     "Icon/icon_consumable");
    slotCount[k] = "x" + T::Count(slot[k]->Count);
    if (slotRecord[k]) slotName[k] = T::Get(slotRecord[k]->NameAlias);
  }

  // 6. Vest.
  std::string vestName, vestValue;
  // Both strings stay empty without a vest or its record, which blanks the vest line below.
  if (auto vestItem = inv ? inv->VestItem() : nullptr) {
    if (const auto* vest = game.FindVest(vestItem->ID)) {
      vestName = T::Get(vest->NameAlias);
      vestValue = T::F0(vest->Value) + "%";
    }
  }

  engine::Node* status = leftColumn_.statusForm.get();
  // 7. Weight.
  const double weight = T::Within(inv ? inv->GetWeight() : 0.f, 0, std::numeric_limits<double>::infinity());
  // With no inventory the weight is 0 against the base maximum, so the bar still has a sensible
  // scale.
  const float maxWeight = inv ? inv->GetMaxWeight() : GameStruct::Inventory::BaseMaxWeight;
  SetText(status, "Weight/Bar", T::F1(weight) + " / " + T::F1(maxWeight));
  // The text keeps an overload while the bar stops at full: 60 carried of 50 gives 1.2, which
  // SetFill() cuts to 1.
  SetFill(status, "Weight/Bar/Image", maxWeight > 0 ? static_cast<float>(weight / maxWeight) : 0.f);
  // 8. Health, against a fixed maximum of 100 (shown up to the player's own
  // maximum where that is higher).
  const double health = T::Within(player.Health, 0, std::max(100.f, player.MaxHealth));
  // With MaxHealth 120 and Health 110 this reads 110 out of 100, and the fill of 1.1 is cut to a
  // full bar.
  SetText(status, "Health/Bar", T::F0(health) + " / " + T::F0(100));
  SetFill(status, "Health/Bar/Image", static_cast<float>(health / 100));
  // 9. Vest line: the value stays whole, the name gives way.
  {
    // Room is counted in screen columns, less the label on a wide panel. With 20 columns and a
    // value of "15%" the name may take 20 - 3 - 1 = 16, the 1 being the space between them, which
    // is left out when there is no name.
    const int room = panelWidth - (panelWide ? panelLabelWidth : 0);
    SetText(status, "Health/Equip",
            T::Fit(vestName, room - engine::DisplayWidth(vestValue) - 1) + (vestName.empty() ? "" : " ") + vestValue);
  }

  // 10. Vehicle.
  std::string vehicleName;
  SpriteRef vehicleIcon;
  // A vehicle is shown only if its index is positive, the item exists and its ID has a record.
  // Failing any of these, the bar is empty and the icon comes from record 0.
  auto vehicleItem = inv && inv->VehicleIdx > 0 ? inv->VehicleItem() : nullptr;
  const GameStruct::Vehicle* vehicle = vehicleItem ? game.FindVehicle(vehicleItem->ID) : nullptr;
  if (vehicle) {
    const double full = vehicle->Durability;
    const double durability = T::Within(vehicleItem->Durability, 0, full);
    SetText(status, "Vehicle/Value", T::F0(durability) + " / " + std::to_string(vehicle->Durability));
    // The test on full avoids a division by zero for a record with no durability.
    SetFill(status, "Vehicle/Bar/Image", full > 0 ? static_cast<float>(durability / full) : 0.f);
    vehicleName = T::Get(vehicle->NameAlias);
    vehicleIcon = GameIcon("Icon/" + vehicle->Icon, "Icon/icon_vehicle");
  } else {
    SetText(status, "Vehicle/Value", "0 / 0");
    SetFill(status, "Vehicle/Bar/Image", 0);
    vehicleName = T::Get("CODE_ITEM_NONE");
    const auto* none = game.FindVehicle(0);
    vehicleIcon = GameIcon("Icon/" + (none ? none->Icon : std::string()), "Icon/icon_vehicle");
  }
  // 11. Armour.
  std::string armorName;
  auto armorItem = inv ? inv->ArmorItem() : nullptr;
  const GameStruct::Armor* armor = armorItem ? game.FindArmor(armorItem->ID) : nullptr;
  if (armor) {
    const double full = armor->Durability;
    const double durability = T::Within(armorItem->Durability, 0, full);
    SetText(status, "Armor/Value", T::F0(durability) + " / " + T::F0(full));
    SetFill(status, "Armor/Bar/Image", full > 0 ? static_cast<float>(durability / full) : 0.f);
    armorName = T::Get(armor->NameAlias);
  } else {
    SetText(status, "Armor/Value", "0 / 0");
    SetFill(status, "Armor/Bar/Image", 0);
    armorName = T::Get("CODE_ITEM_NONE");
  }

  // 12. Equipment panel.
  engine::Node* equip = leftColumn_.equipForm.get();
  // The rows start after the icon; the weapon's figure stays whole.
  const int equipW = panelWidth - 2;
  SetText(equip, "Weapon/Text", T::FitNamed("CODE_EQUIP_WEAPON", weaponName, dps, equipW, panelWide ? 1 : 2));
  SetSprite(equip, "Weapon/Icon", weaponIcon);
  SetText(equip, "Bullet/Text", T::Value("CODE_EQUIP_BULLET", {ammo}));
  SetSprite(equip, "Bullet/Icon", ammoIcon);
  SetText(equip, "Vehicle/Text", T::FitNamed("CODE_EQUIP_VEHICLE", vehicleName, {}, equipW, 1));
  SetSprite(equip, "Vehicle/Icon", vehicleIcon);
  SetText(equip, "Armor/Text", T::FitNamed("CODE_EQUIP_ARMOR", armorName, {}, equipW, 1));

  // 13. Quick slot faces.
  RefreshSlots(slotIcon, slotCount, slotName);

  // 14. Skill label.
  if (leftColumn_.btnSkill) {
    // Takes the class from the player as it is now, not from the classData copy that OnEnable()
    // filled.
    auto it = game.classData.find(player.Class);
    SetText(&leftColumn_.btnSkill->node(), "Name",
            it == game.classData.end() ? std::string() : T::Get(it->second.SkillAlias));
  }

  // 15. Escape button.
  if (actions_.btnEscape) {
    // Pressing needs a battle, an escape left and no tutorial. The look set in the next step
    // depends on the count alone, so the button can look lit and still be disabled.
    actions_.btnEscape->interactable =
        player.State == PlayerState::BATTLE && player.EscapeCount > 0 && !match.isTutorial;
    SetText(&actions_.btnEscape->node(), "Count", "x" + T::Count(player.EscapeCount));
  }

  // 16. Button looks.
  SetLook(actions_.btnStop.get(), player.IsStop ? 1 : 0);
  SetLook(actions_.btnHide.get(), player.IsHide ? 1 : 0);
  SetLook(actions_.btnEscape.get(), player.EscapeCount > 0 ? 1 : 0);
  SetLook(actions_.btnSniper.get(), scopeWithAmmo ? 1 : 0);

  // 17. Match counter and player line.
  std::string className;
  if (auto it = game.classData.find(player.Class); it != game.classData.end()) className = T::Get(it->second.NameAlias);
  // Escaped so that markup characters in a player's name appear as text and do not style the line.
  const std::string name = engine::EscapeRichText(player.Name);
  // Team play counts the survivors of each side; the other modes show the player's order and the
  // number who started. tempMaxKill comes last in both.
  if (player.Mode == GameMode::TEAM) {
    if (topLine_.remainKillText)
      topLine_.remainKillText->SetText(
          T::Value("CODE_GAME_TEAM", {T::Count(match.tempBlueRemain), T::Count(match.tempRedRemain),
                                      T::Count(match.tempMaxKill)}));
    // The space belongs to the team word, because the other modes pass an empty string in its
    // place and must not leave a gap.
    const char* team = player.TeamType == GameStruct::TeamType::RED ? "Red " : "White ";
    if (topLine_.nameText)
      topLine_.nameText->SetText(T::Value("CODE_NAME_INFO", {team, className, name}));
  } else {
    if (topLine_.remainKillText)
      topLine_.remainKillText->SetText(T::Value(
          "CODE_GAME_KILLREMAIN",
          {T::Count(match.tempOrder), T::Count(match.tempStartUser), T::Count(match.tempMaxKill)}));
    if (topLine_.nameText)
      topLine_.nameText->SetText(T::Value("CODE_NAME_INFO", {"", className, name}));
  }
}

void CanvasGame::RefreshSlots(const std::array<SpriteRef, 2>& icons, const std::array<std::string, 2>& counts,
                              const std::array<std::string, 2>& names) {
  for (std::size_t k = 0; k < 2; ++k) {
    engine::Button* b = (k == 0 ? leftColumn_.btnCon1 : leftColumn_.btnCon2).get();
    if (!b) continue;
    SetText(&b->node(), "Text", counts[k]);
    SetText(&b->node(), "Name", names[k]);
    if (auto* icon = ImageAt(&b->node(), "Icon")) {
      icon->sprite = icons[k];
      // An empty slot makes its icon transparent, so white has to be set again once there is a
      // sprite.
      icon->color = icons[k] ? engine::Color::white : engine::Color::clear;
    }
  }
}

// Sets which controls can be pressed in each mode. ZONE and BATTLE leave the skill and slot
// buttons alone: they only clear isProgress, and UIUpdate() then decides from the player's state.
// The blocking modes switch those buttons off here and set isProgress so that they stay off.
void CanvasGame::ChangeMode(UIMode mode) {
  auto setInventory = [this](bool on) {
    for (const ButtonRef* b :
         {&actions_.btnInvenWeapon, &actions_.btnInvenVehicle, &actions_.btnInvenConsum,
          &actions_.btnInvenBullet, &actions_.btnInvenArmor})
      Enable(*b, on);
  };
  auto setLogButtons = [this](bool on) {
    if (!scrollContent) return;
    for (engine::Button* b : scrollContent->GetComponentsInChildren<engine::Button>(true)) b->interactable = on;
  };
  auto setPad = [this](bool on) {
    if (rightColumn_.buttonCtrl) rightColumn_.buttonCtrl->SetInteractable(on);
  };
  // Shared by PROGRESS, LOBBY and SMOKE; the argument says whether the map button stays usable,
  // which it does not in the lobby.
  auto blocking = [&](bool map) {
    Enable(actions_.btnStop, false);
    Enable(actions_.btnHide, false);
    Enable(actions_.btnSniper, false);
    Enable(actions_.btnMap, map);
    setInventory(false);
    Enable(leftColumn_.btnSkill, false);
    Enable(leftColumn_.btnCon1, false);
    Enable(leftColumn_.btnCon2, false);
    setLogButtons(false);
    setPad(false);
    isProgress = true;
  };
  switch (mode) {
    case UIMode::ZONE: {
      // Both stay false without a match, an inventory vehicle or its record: stopping needs a
      // vehicle whose record has an engine, and hiding needs a zone that allows it.
      bool engineOn = false, hideOn = false;
      if (Redzone::Find(&Redzone::Session::match) && Redzone::Find(&Redzone::Session::game)) {
        auto& match = Redzone::Session::Current().Match();
        auto inv = match.player->Inventory;
        auto vehicle = inv && inv->VehicleIdx > 0 ? inv->VehicleItem() : nullptr;
        const auto* record = vehicle ? Redzone::Session::Current().Tables().FindVehicle(vehicle->ID) : nullptr;
        engineOn = record && record->Engine;
        hideOn = match.currentZone.Hide;
      }
      Enable(actions_.btnStop, engineOn);
      Enable(actions_.btnHide, hideOn);
      Enable(actions_.btnSniper, true);
      Enable(actions_.btnMap, true);
      setInventory(true);
      setLogButtons(true);
      setPad(true);
      isProgress = false;
      break;
    }
    case UIMode::BATTLE:
      Enable(actions_.btnStop, false);
      Enable(actions_.btnHide, false);
      Enable(actions_.btnSniper, false);
      Enable(actions_.btnMap, true);
      setInventory(true);
      // In battle the buttons in the log and the pad are off, while the map and the inventory can
      // still be opened.
      setLogButtons(false);
      setPad(false);
      isProgress = false;
      break;
    case UIMode::PROGRESS: blocking(true); break;
    case UIMode::LOBBY:
      blocking(false);
      if (scroll) {
        // Removes the item and NPC entries, samples included, from remainList; entries of other
        // types stay.
        std::erase_if(scroll->remainList, [](const ScrollData& d) {
          return d.type == ScrollType::ITEM || d.type == ScrollType::ITEM_SAMPLE || d.type == ScrollType::NPC ||
                 d.type == ScrollType::NPC_SAMPLE;
        });
      }
      break;
    case UIMode::SMOKE:
      blocking(true);
      // Must come after blocking(), which has just switched the pad off; the pad is the one
      // difference from PROGRESS.
      setPad(true);
      break;
  }
  InventoryUpdate();
}

// Starts or restarts the countdown in seconds. max must be above zero, since Update() skips the
// timer otherwise. If an earlier run left the gauge in front, the full fill makes Update() move it
// back to the centre.
void CanvasGame::StartVaccineTimer(float max) {
  vaccineMaxTime = max;
  vaccineTimeElapse = max;
  if (leftColumn_.vaccineTime) leftColumn_.vaccineTime->fillAmount = 1;
  if (leftColumn_.vaccineObject) leftColumn_.vaccineObject->SetActive(true);
}

void CanvasGame::Update(float dt) {
  // 1. Skill state line.
  if (leftColumn_.skillCooltime) {
    // The line has three states: passive, cooling down with the remaining time from the match, and
    // ready. Without a match an active skill shows as ready.
    if (classData.Active) {
      const bool cooling = Redzone::Find(&Redzone::Session::match) && Redzone::Session::Current().Match().player->IsCoolTime;
      leftColumn_.skillCooltime->SetText(
          cooling ? T::Value("CODE_SKILL_COOLTIME",
                             {std::to_string(Redzone::Session::Current().Match().coolTimeRemaining)})
                  : T::Get("CODE_SKILL_READY"));
    } else {
      leftColumn_.skillCooltime->SetText(T::Get("CODE_SKILL_PASSIVE"));
    }
  }
  // 2. Vaccine timer.
  if (vaccineMaxTime > 0) {
    // Despite its name the value counts down from the maximum: 45 s into a 60 s timer it is 15, a
    // fill of 0.25. It may drop below zero, which is why the fill is held at 0.
    vaccineTimeElapse -= dt;
    float fill = std::max(0.f, vaccineTimeElapse / vaccineMaxTime);
    if (leftColumn_.vaccineTime) leftColumn_.vaccineTime->fillAmount = fill;
    if (leftColumn_.vaccineObject && effects_.vaccineFrontObject) {
      // At VACCINE_FRONT or less a visible gauge moves under the front object. The other branch
      // takes it back once the fill is higher again or the gauge has been hidden. The parent tests
      // keep it from being moved again on each frame.
      if (fill <= VACCINE_FRONT && leftColumn_.vaccineObject->activeSelf()) {
        if (leftColumn_.vaccineObject->parent() != effects_.vaccineFrontObject.get())
          leftColumn_.vaccineObject->SetParent(effects_.vaccineFrontObject.get());
        effects_.vaccineFrontObject->SetActive(true);
      } else if (leftColumn_.vaccineObject->parent() == effects_.vaccineFrontObject.get()) {
        if (leftColumn_.vaccineCenter)
          leftColumn_.vaccineObject->SetParent(leftColumn_.vaccineCenter.get());
        effects_.vaccineFrontObject->SetActive(false);
      }
    }
  }
  // 3. What the notice line shows goes to the match record.
  if (!matchNotices) WatchNotices();
  // 4. Back key.
  const bool tutorial = Redzone::Find(&Redzone::Session::match) && Redzone::Session::Current().Match().isTutorial;
  // The order of the tests matters: PressTopmost() acts, so it may run only on a real Escape press
  // outside the tutorial. The question about leaving comes up only when it returns false.
  if (!tutorial && engine::Input::GetKeyDown(engine::Key::Escape) && !BackFlag::PressTopmost(stage().root()))
    AskLeave();
}

// Asks for frames only while a visible gauge is still counting. Once the time is up or the gauge
// is hidden, the timer no longer keeps the frame loop from sleeping.
bool CanvasGame::NeedsFrames() const {
  return vaccineMaxTime > 0 && vaccineTimeElapse > 0 && leftColumn_.vaccineObject &&
         leftColumn_.vaccineObject->activeSelf();
}

void CanvasGame::ChangeBackground(const std::string& name) {
  std::string picture = name;
  if (!IsDarkTheme()) {
    // The light theme uses the same names with "White" for each "Black", so "CityBlack" becomes
    // "CityWhite". Both words have five letters, so at + 5 continues just behind the replacement.
    for (std::size_t at = picture.find("Black"); at != std::string::npos; at = picture.find("Black", at + 5))
      picture.replace(at, 5, "White");
  }
  // Most zones have no picture of their own and keep the one shown.
  const std::string path = "Background/" + picture;
  if (!engine::Resources::HasSprite(path)) return;
  if (background_) background_->sprite = engine::Resources::LoadSprite(path);
}

}  // namespace UI
