/*
 * Drives the tutorial in step with the server and an overlay. A step can be done in two ways: the
 * overlay's callback makes StepAction perform it, or the player does it through the normal
 * controls and WatchRequest recognises the outgoing request. Both ways use the zone and game
 * handlers' usual requests. The server's progress answer then tells the overlay which step to
 * show. StepAction, MoveTarget, PickupKind and RequestDoesStep share the same step numbers and
 * must be changed together.
 */
#include "protocol/StateTutorial.h"

#include "protocol/ClientScreens.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "model/Protocol.h"
#include "protocol/NetworkManager.h"
#include "protocol/Read.h"
#include "protocol/StateGame.h"
#include "protocol/StateZone.h"
#include "session/Session.h"

namespace Protocol {

using GameStruct::ConsumableType;
using GameStruct::Item;
using GameStruct::ItemType;

namespace {

using ItemRef = std::shared_ptr<Item>;
using Match = bool (*)(const Item&);


// Returns a copy of the list, so a loop that sends requests is not disturbed if the zone's own
// list changes. The items themselves are shared. No zone or no list gives an empty result.
std::vector<ItemRef> ZoneItems(Redzone::Session& s) {
  const auto& zone = s.Match().zoneData;
  if (!zone || !zone->ItemList) return {};
  return *zone->ItemList;
}

// Takes the first match in list order; null entries are passed over, and null is returned when
// nothing fits.
ItemRef FirstZoneItem(Redzone::Session& s, Match match) {
  for (const ItemRef& item : ZoneItems(s))
    if (item && match(*item)) return item;
  return nullptr;
}

ItemRef FirstInventoryItem(Redzone::Session& s, Match match) {
  const auto& inv = s.Match().player->Inventory;
  if (!inv) return nullptr;
  for (const ItemRef& item : inv->ItemList)
    if (item && match(*item)) return item;
  return nullptr;
}

// The player's own pickup, with its weight checks.
void PickUp(Redzone::Session& s, Match match) {
  // When the zone holds no matching item, nothing is sent.
  if (ItemRef item = FirstZoneItem(s, match))
    s.Network().Zone().SendPickupItem(s.Match().player->ZoneID, item);
}

// Accepts null so that callers can pass a lookup's result straight in. Type 1 marks a consumable,
// named by its Index.
void UseConsumable(Redzone::Session& s, const ItemRef& item) {
  if (item) s.Network().Game().SendSkillUse(1, item->Index);
}

bool IsBullet(const Item& i) { return i.Type == ItemType::BULLET; }
bool IsWeapon(const Item& i) { return i.Type == ItemType::WEAPON; }
bool IsVehicle(const Item& i) { return i.Type == ItemType::VEHICLE; }
bool IsArmor(const Item& i) { return i.Type == ItemType::ARMOR; }
bool IsMedicalKit(const Item& i) {
  return i.Type == ItemType::CONSUMABLE && i.ConsumType == ConsumableType::MEDICAL_KIT;
}
bool IsGrenade(const Item& i) { return i.Type == ItemType::CONSUMABLE && i.ConsumType == ConsumableType::GRENADE; }

// The pointer is borrowed from the zone's list and is valid only while that list keeps the
// creature, so it should not be stored.
const GameStruct::Player* FirstCreature(Redzone::Session& s) {
  const auto& zone = s.Match().zoneData;
  if (!zone || !zone->NPCList || zone->NPCList->empty()) return nullptr;
  return zone->NPCList->front().get();
}


}  // namespace

void StateTutorial::SendStartTutorial() {
  auto& match = session_.Match();
  // The class is set before the request goes out, so it is in place when the tutorial begins.
  if (match.player) match.player->Class = GameStruct::PlayerClassType::SNIPER;
  session_.Network().Send(Messages::TutorialStartReq{}.Build());
}

void StateTutorial::StepAction(int32_t step) {
  // The steps below use the player unchecked and rely on this test.
  if (!(session_.match.get() && session_.Match().player)) return;
  switch (step) {
    case 1: PickUp(session_, IsBullet); break;
    case 2: session_.Network().Zone().SendPlayerMove(201); break;
    case 3:
      // The creature in the zone gives only its SubID; the card shown comes from the table entry
      // found under it. If either is absent, no card opens.
      if (const auto* creature = FirstCreature(session_))
        if (const auto* npc = session_.Tables().FindNPC(creature->SubID))
          if (Protocol::IGameScreen* screen = session_.gameView.get()) screen->ShowNPCInfo(*npc);
      break;
    case 4:
      // The card step 3 opened would stay over the log: the held panel keeps
      // the player from its close key.
      if (Protocol::IGameScreen* screen = session_.gameView.get()) screen->HideNPCInfo();
      if (const auto* creature = FirstCreature(session_))
        session_.Network().Zone().SendNPCBattle(creature->SubID);
      break;
    case 5: PickUp(session_, IsMedicalKit); break;
    case 6:
      if (session_.Match().player->Inventory)
        UseConsumable(session_,
                      session_.Match().player->Inventory->GetConsum(ConsumableType::MEDICAL_KIT));
      break;
    case 8:
    case 12: PickUp(session_, IsVehicle); break;
    case 9:
    case 101: PickUp(session_, IsWeapon); break;
    case 10: session_.Network().Zone().SendPlayerMove(301); break;
    case 13: PickUp(session_, IsArmor); break;
    case 14: session_.Network().Zone().SendPlayerMove(401); break;
    case 17:
    case 22:
      if (Protocol::IGameScreen* screen = session_.gameView.get())
        screen->ShowInventoryItem(ItemType::WEAPON);
      break;
    case 18:
      if (Protocol::IGameScreen* screen = session_.gameView.get()) screen->AllPopupClose();
      break;
    case 19: session_.Network().Zone().SendPlayerMove(501); break;
    case 21:
      // One request each, every one with its own weight check.
      for (const ItemRef& item : ZoneItems(session_))
        if (item) session_.Network().Zone().SendPickupItem(session_.Match().player->ZoneID, item);
      break;
    case 23: {
      // Finds the first weapon that is not in hand and equips it, then stops. With weapon 4
      // equipped and weapons 4 and 7 in the bag, 4 is skipped and 7 is sent. Without an inventory
      // the list is empty and only the popups are closed.
      const int32_t equipped =
          session_.Match().player->Inventory ? session_.Match().player->Inventory->WeaponIdx : 0;
      for (const ItemRef& item : session_.Match().player->Inventory
                                     ? session_.Match().player->Inventory->ItemList
                                     : std::vector<ItemRef>{})
        if (item && item->Type == ItemType::WEAPON && item->Index != equipped) {
          session_.Network().Zone().SendPlayerEquip(item->Index, 0, true);
          break;
        }
      if (Protocol::IGameScreen* screen = session_.gameView.get()) screen->AllPopupClose();
      break;
    }
    case 24: session_.Network().Zone().SendPlayerMove(601); break;
    case 26: UseConsumable(session_, FirstInventoryItem(session_, IsGrenade)); break;
    // Type 0 is the class skill, which has no item, hence index 0.
    case 27: session_.Network().Game().SendSkillUse(0, 0); break;
    case 901: PickUp(session_, IsGrenade); break;
    default: break;
  }
}

void StateTutorial::SendTutorialProgress(int32_t progress) {
  // The action goes first, so its request leaves before the report that the step is done.
  StepAction(progress);
  ReportProgress(progress);
}

void StateTutorial::ReportProgress(int32_t progress) {
  // Reports the step without performing it, for a step whose action has already happened.
  session_.Network().Send(Messages::TutorialProgressReq{.progress = progress}.Build());
}

namespace {

ItemRef ZoneItemByIndex(Redzone::Session& s, int32_t index) {
  for (const ItemRef& item : ZoneItems(s))
    if (item && item->Index == index) return item;
  return nullptr;
}

ItemRef InventoryItemByIndex(Redzone::Session& s, int32_t index) {
  if (!s.Match().player->Inventory) return nullptr;
  for (const ItemRef& item : s.Match().player->Inventory->ItemList)
    if (item && item->Index == index) return item;
  return nullptr;
}

// The zone each move step leads to.
int32_t MoveTarget(int32_t step) {
  // These must equal the zones StepAction moves to, or a player walking there unaided would not
  // complete the step. 0 means the step is not a move.
  switch (step) {
    case 2: return 201;
    case 10: return 301;
    case 14: return 401;
    case 19: return 501;
    case 24: return 601;
    default: return 0;
  }
}

// Gives the test an item must pass to complete a pickup step, matching the kinds StepAction picks
// up. Null means the step is not a pickup; step 21 accepts every item.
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

// A request this client built, read as the server will read it.
template <class M> std::optional<M> ReadRequest(const Kestrel::CPacket& request) {
  // The request is const, so it is read through a packet of its own. If reading fails the result
  // is empty, and callers treat the request as not doing the step.
  Kestrel::CPacket frame(request.buffer(), nullptr);
  M m;
  if (!m.Read(frame)) return std::nullopt;
  return m;
}

}  // namespace

// Compares the meaning of a request with the awaited step, so a pickup of the wrong kind or a move
// elsewhere does not count. For step 21 it also records the item asked for, so it should run once
// per request.
bool StateTutorial::RequestDoesStep(int32_t step, const Kestrel::CPacket& request) {
  if (!(session_.match.get() && session_.Match().player)) return false;
  switch (static_cast<PROTOCOL>(request.protocol_id)) {
    case PROTOCOL::ZONE_PICKUP_ITEM_REQ: {
      const auto pickup = ReadRequest<Messages::ZonePickupItemReq>(request);
      if (!pickup) return false;
      const ItemRef item = ZoneItemByIndex(session_, pickup->index);
      const Match kind = PickupKind(step);
      if (!item || !kind || !kind(*item)) return false;
      if (step != 21) return true;
      // Done once every item of the zone has been asked for.
      g_asked.push_back(item->Index);
      // With items 3, 5 and 8 in the zone, requests for 3 and 5 return false because 8 is still
      // missing; the request for 8 returns true. The present list is used, so an item that has
      // left the zone is no longer waited for.
      for (const ItemRef& other : ZoneItems(session_))
        if (other && std::find(g_asked.begin(), g_asked.end(), other->Index) == g_asked.end()) return false;
      return true;
    }
    case PROTOCOL::ZONE_PLAYER_MOVE_REQ: {
      const auto move = ReadRequest<Messages::ZonePlayerMoveReq>(request);
      // The test against 0 keeps a move to zone 0 from matching a step that is not a move.
      return move && MoveTarget(step) != 0 && move->zoneId == MoveTarget(step);
    }
    // Any battle request counts, whichever creature it names.
    case PROTOCOL::ZONE_NPC_BATTLE_REQ: return step == 4;
    case PROTOCOL::ZONE_PLAYER_EQUIP_REQ: {
      if (step != 23) return false;
      const auto equip = ReadRequest<Messages::ZonePlayerEquipReq>(request);
      if (!equip) return false;
      const ItemRef item = InventoryItemByIndex(session_, equip->index);
      const int32_t equipped =
          session_.Match().player->Inventory ? session_.Match().player->Inventory->WeaponIdx : 0;
      // Must be an equip, not a removal, and of a weapon other than the one in hand, as in
      // StepAction.
      return equip->equip == 1 && item && item->Type == ItemType::WEAPON && item->Index != equipped;
    }
    case PROTOCOL::SKILL_USE_REQ: {
      const auto use = ReadRequest<Messages::SkillUseReq>(request);
      if (!use) return false;
      // The index refers to an inventory item only for type 1; for the class skill the item stays
      // null, which steps 6 and 26 reject.
      const ItemRef item = use->type == 1 ? InventoryItemByIndex(session_, use->index) : nullptr;
      if (step == 27) return use->type == 0;
      if (step == 6) return item && IsMedicalKit(*item);
      if (step == 26) return item && IsGrenade(*item);
      return false;
    }
    default: return false;
  }
}

void StateTutorial::WatchRequest(const Kestrel::CPacket& request) {
  // The hook sees requests outside the tutorial too, so those are dropped first.
  if (!session_.match.get() || !session_.Match().isTutorial) return;
  ITutorialOverlay* overlay = Overlay();
  if (!overlay) return;
  const int32_t step = overlay->AwaitedStep();
  // The list belongs to step 21 alone; leftovers from an earlier run would make it complete too
  // soon.
  if (step != 21) g_asked.clear();
  // A step of 0 means nothing is awaited. An unfinished step 21 also returns here, keeping its
  // list for the next request.
  if (step == 0 || !RequestDoesStep(step, request)) return;
  g_asked.clear();
  overlay->PlayerDid(step);
  // What the step's button does besides the request: the fight closes the
  // creature's card the step before opened, the equip closes the bag.
  Protocol::IGameScreen* screen = session_.gameView.get();
  if (step == 4 && screen) screen->HideNPCInfo();
  if (step == 23 && screen) screen->AllPopupClose();
}

void StateTutorial::OnTutorialStart(const Messages::TutorialStartRes&) {
  auto& match = session_.Match();
  // StateLobby reads this flag when the match begins, to leave the tutorial out of the record and
  // analytics.
  match.isTutorial = true;
  match.currentZone.Group = 0;
  if (match.player) match.player->Mode = GameStruct::GameMode::SURVIVAL;
  // The result is not needed: the call opens the overlay and installs the request hook before the
  // first step arrives.
  Overlay();
}

void StateTutorial::OnTutorialProgress(const Messages::TutorialProgressRes& m) {
  if (ITutorialOverlay* overlay = Overlay()) overlay->ShowTutorial(m.index);
}

// Opens the overlay on each call and returns null when there is no profile, no overlay, or Open
// refuses. Of the two callbacks, the first performs a step and reports it, the second only reports
// it.
ITutorialOverlay* StateTutorial::Overlay() {
  if (!session_.profile.get()) return nullptr;
  ITutorialOverlay* overlay = session_.tutorial.get();
  if (!overlay || !overlay->Open([this](int32_t step) { SendTutorialProgress(step); },
                                 [this](int32_t step) { ReportProgress(step); }))
    return nullptr;
  // Installed only if no hook is set, so repeated calls keep the first one. It captures this
  // handler, which must therefore live as long as the hook can be called.
  if (session_.network.get() && !session_.Network().onSend)
    session_.Network().onSend = [this](const Kestrel::CPacket& request) { WatchRequest(request); };
  return overlay;
}

void StateTutorial::on_recv(Kestrel::CPacket& msg) {
  const auto on = [&]<class M>(void (StateTutorial::*handler)(const M&)) {
    Handle<M>(session_, msg, [&](const M& m) { (this->*handler)(m); });
  };
  switch (static_cast<PROTOCOL>(msg.protocol_id)) {
    case PROTOCOL::TUTORIAL_START_RES: on(&StateTutorial::OnTutorialStart); break;
    case PROTOCOL::TUTORIAL_PROGRESS_RES: on(&StateTutorial::OnTutorialProgress); break;
    default: break;
  }
}

}  // namespace Protocol
