#include "protocol/StateTutorial.h"

#include "protocol/ClientScreens.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "model/Protocol.h"
#include "protocol/NetworkManager.h"
#include "protocol/StateGame.h"
#include "protocol/StateZone.h"
#include "session/Session.h"
#include "transport/Defines.h"

namespace Protocol {

using GameStruct::ConsumableType;
using GameStruct::Item;
using GameStruct::ItemType;

namespace {

using ItemRef = std::shared_ptr<Item>;
using Match = bool (*)(const Item&);

bool HasPlayer() { return Redzone::Find(&Redzone::Session::match) && Redzone::Session::Current().Match().player; }
GameStruct::Player& Me() { return *Redzone::Session::Current().Match().player; }

std::vector<ItemRef> ZoneItems() {
  const auto& zone = Redzone::Session::Current().Match().zoneData;
  if (!zone || !zone->ItemList) return {};
  return *zone->ItemList;
}

ItemRef FirstZoneItem(Match match) {
  for (const ItemRef& item : ZoneItems())
    if (item && match(*item)) return item;
  return nullptr;
}

ItemRef FirstInventoryItem(Match match) {
  const auto& inv = Me().Inventory;
  if (!inv) return nullptr;
  for (const ItemRef& item : inv->ItemList)
    if (item && match(*item)) return item;
  return nullptr;
}

// The player's own pickup, with its weight checks.
void PickUp(Match match) {
  if (ItemRef item = FirstZoneItem(match)) StateZone::SendPickupItem(Me().ZoneID, item);
}

void UseConsumable(const ItemRef& item) {
  if (item) StateGame::SendSkillUse(1, item->Index);
}

bool IsBullet(const Item& i) { return i.Type == ItemType::BULLET; }
bool IsWeapon(const Item& i) { return i.Type == ItemType::WEAPON; }
bool IsVehicle(const Item& i) { return i.Type == ItemType::VEHICLE; }
bool IsArmor(const Item& i) { return i.Type == ItemType::ARMOR; }
bool IsMedicalKit(const Item& i) {
  return i.Type == ItemType::CONSUMABLE && i.ConsumType == ConsumableType::MEDICAL_KIT;
}
bool IsGrenade(const Item& i) { return i.Type == ItemType::CONSUMABLE && i.ConsumType == ConsumableType::GRENADE; }

const GameStruct::Player* FirstCreature() {
  const auto& zone = Redzone::Session::Current().Match().zoneData;
  if (!zone || !zone->NPCList || zone->NPCList->empty()) return nullptr;
  return zone->NPCList->front().get();
}

Protocol::IGameScreen* Screen() { return Redzone::Session::Current().gameView.get(); }

}  // namespace

void StateTutorial::SendStartTutorial() {
  auto& match = Redzone::Session::Current().Match();
  if (match.player) match.player->Class = GameStruct::PlayerClassType::SNIPER;
  Redzone::Session::Current().Network().Send(Kestrel::CPacket::create(static_cast<int16_t>(PROTOCOL::TUTORIAL_START_REQ)));
}

void StateTutorial::StepAction(int32_t step) {
  if (!HasPlayer()) return;
  switch (step) {
    case 1: PickUp(IsBullet); break;
    case 2: StateZone::SendPlayerMove(201); break;
    case 3:
      if (const auto* creature = FirstCreature())
        if (const auto* npc = Redzone::Session::Current().Tables().FindNPC(creature->SubID))
          if (Protocol::IGameScreen* screen = Screen()) screen->ShowNPCInfo(*npc);
      break;
    case 4:
      // The card step 3 opened would stay over the log: the held panel keeps
      // the player from its close key.
      if (Protocol::IGameScreen* screen = Screen()) screen->HideNPCInfo();
      if (const auto* creature = FirstCreature()) StateZone::SendNPCBattle(creature->SubID);
      break;
    case 5: PickUp(IsMedicalKit); break;
    case 6:
      if (Me().Inventory) UseConsumable(Me().Inventory->GetConsum(ConsumableType::MEDICAL_KIT));
      break;
    case 8:
    case 12: PickUp(IsVehicle); break;
    case 9:
    case 101: PickUp(IsWeapon); break;
    case 10: StateZone::SendPlayerMove(301); break;
    case 13: PickUp(IsArmor); break;
    case 14: StateZone::SendPlayerMove(401); break;
    case 17:
    case 22:
      if (Protocol::IGameScreen* screen = Screen()) screen->ShowInventoryItem(ItemType::WEAPON);
      break;
    case 18:
      if (Protocol::IGameScreen* screen = Screen()) screen->AllPopupClose();
      break;
    case 19: StateZone::SendPlayerMove(501); break;
    case 21:
      // One request each, every one with its own weight check.
      for (const ItemRef& item : ZoneItems())
        if (item) StateZone::SendPickupItem(Me().ZoneID, item);
      break;
    case 23: {
      const int32_t equipped = Me().Inventory ? Me().Inventory->WeaponIdx : 0;
      for (const ItemRef& item : Me().Inventory ? Me().Inventory->ItemList : std::vector<ItemRef>{})
        if (item && item->Type == ItemType::WEAPON && item->Index != equipped) {
          StateZone::SendPlayerEquip(item->Index, 0, true);
          break;
        }
      if (Protocol::IGameScreen* screen = Screen()) screen->AllPopupClose();
      break;
    }
    case 24: StateZone::SendPlayerMove(601); break;
    case 26: UseConsumable(FirstInventoryItem(IsGrenade)); break;
    case 27: StateGame::SendSkillUse(0, 0); break;
    case 901: PickUp(IsGrenade); break;
    default: break;
  }
}

void StateTutorial::SendTutorialProgress(int32_t progress) {
  StepAction(progress);
  ReportProgress(progress);
}

void StateTutorial::ReportProgress(int32_t progress) {
  auto msg = Kestrel::CPacket::create(static_cast<int16_t>(PROTOCOL::TUTORIAL_PROGRESS_REQ));
  msg.push(progress);
  Redzone::Session::Current().Network().Send(std::move(msg));
}

namespace {

ItemRef ZoneItemByIndex(int32_t index) {
  for (const ItemRef& item : ZoneItems())
    if (item && item->Index == index) return item;
  return nullptr;
}

ItemRef InventoryItemByIndex(int32_t index) {
  if (!Me().Inventory) return nullptr;
  for (const ItemRef& item : Me().Inventory->ItemList)
    if (item && item->Index == index) return item;
  return nullptr;
}

// The zone each move step leads to.
int32_t MoveTarget(int32_t step) {
  switch (step) {
    case 2: return 201;
    case 10: return 301;
    case 14: return 401;
    case 19: return 501;
    case 24: return 601;
    default: return 0;
  }
}

Match PickupKind(int32_t step) {
  switch (step) {
    case 1: return IsBullet;
    case 5: return IsMedicalKit;
    case 8:
    case 12: return IsVehicle;
    case 9:
    case 101: return IsWeapon;
    case 13: return IsArmor;
    case 901: return IsGrenade;
    case 21: return [](const Item&) { return true; };
    default: return nullptr;
  }
}

// Step 21 asks for everything in the zone: the items already asked for.
std::vector<int32_t> g_asked;

}  // namespace

bool StateTutorial::RequestDoesStep(int32_t step, const Kestrel::CPacket& request) {
  if (!HasPlayer()) return false;
  Kestrel::CPacket r(request);
  r.position = Kestrel::Defines::HEADERSIZE + static_cast<int32_t>(sizeof(int16_t));
  try {
    switch (static_cast<PROTOCOL>(request.protocol_id)) {
      case PROTOCOL::ZONE_PICKUP_ITEM_REQ: {
        r.pop_int32();  // zone
        const ItemRef item = ZoneItemByIndex(r.pop_int32());
        const Match kind = PickupKind(step);
        if (!item || !kind || !kind(*item)) return false;
        if (step != 21) return true;
        // Done once every item of the zone has been asked for.
        g_asked.push_back(item->Index);
        for (const ItemRef& other : ZoneItems())
          if (other && std::find(g_asked.begin(), g_asked.end(), other->Index) == g_asked.end()) return false;
        return true;
      }
      case PROTOCOL::ZONE_PLAYER_MOVE_REQ: return MoveTarget(step) != 0 && r.pop_int32() == MoveTarget(step);
      case PROTOCOL::ZONE_NPC_BATTLE_REQ: return step == 4;
      case PROTOCOL::ZONE_PLAYER_EQUIP_REQ: {
        if (step != 23) return false;
        const ItemRef item = InventoryItemByIndex(r.pop_int32());
        r.pop_int32();  // quick slot
        const bool equip = r.pop_int32() == 1;
        const int32_t equipped = Me().Inventory ? Me().Inventory->WeaponIdx : 0;
        return equip && item && item->Type == ItemType::WEAPON && item->Index != equipped;
      }
      case PROTOCOL::SKILL_USE_REQ: {
        const int32_t type = r.pop_int32();
        const ItemRef item = type == 1 ? InventoryItemByIndex(r.pop_int32()) : nullptr;
        if (step == 27) return type == 0;
        if (step == 6) return item && IsMedicalKit(*item);
        if (step == 26) return item && IsGrenade(*item);
        return false;
      }
      default: return false;
    }
  } catch (const Kestrel::PacketError&) {
    return false;
  }
}

void StateTutorial::WatchRequest(const Kestrel::CPacket& request) {
  if (!Redzone::Find(&Redzone::Session::match) || !Redzone::Session::Current().Match().isTutorial) return;
  ITutorialOverlay* overlay = Overlay();
  if (!overlay) return;
  const int32_t step = overlay->AwaitedStep();
  if (step != 21) g_asked.clear();
  if (step == 0 || !RequestDoesStep(step, request)) return;
  g_asked.clear();
  overlay->PlayerDid(step);
  // What the step's button does besides the request: the fight closes the
  // creature's card the step before opened, the equip closes the bag.
  Protocol::IGameScreen* screen = Screen();
  if (step == 4 && screen) screen->HideNPCInfo();
  if (step == 23 && screen) screen->AllPopupClose();
}

void StateTutorial::OnTutorialStart(Kestrel::CPacket&) {
  auto& match = Redzone::Session::Current().Match();
  match.isTutorial = true;
  match.currentZone.Group = 0;
  if (match.player) match.player->Mode = GameStruct::GameMode::SURVIVAL;
  Overlay();
}

void StateTutorial::OnTutorialProgress(Kestrel::CPacket& msg) {
  const int32_t index = msg.pop_int32();
  if (ITutorialOverlay* overlay = Overlay()) overlay->ShowTutorial(index);
}

ITutorialOverlay* StateTutorial::Overlay() {
  if (!Redzone::Find(&Redzone::Session::profile)) return nullptr;
  ITutorialOverlay* overlay = Redzone::Session::Current().tutorial.get();
  if (!overlay || !overlay->Open([](int32_t step) { SendTutorialProgress(step); },
                                 [](int32_t step) { ReportProgress(step); }))
    return nullptr;
  if (Redzone::Find(&Redzone::Session::network) && !Redzone::Session::Current().Network().onSend)
    Redzone::Session::Current().Network().onSend = [](const Kestrel::CPacket& request) { WatchRequest(request); };
  return overlay;
}

void StateTutorial::on_recv(Kestrel::CPacket& msg) {
  switch (static_cast<PROTOCOL>(msg.protocol_id)) {
    case PROTOCOL::TUTORIAL_START_RES: OnTutorialStart(msg); break;
    case PROTOCOL::TUTORIAL_PROGRESS_RES: OnTutorialProgress(msg); break;
    default: break;
  }
}

}  // namespace Protocol
