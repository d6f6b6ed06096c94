#pragma once

// A player of the tutorial that does exactly what the client does: it asks
// for the zone on every arrival and after a won fight, and for each step the
// server sends it carries out that step's scripted action from what its
// mirror knows (the client's pickup weight checks included), then reports the
// step. Steps the client has no object for are never shown nor reported.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ClientMirror.h"
#include "messages/Messages.h"
#include "server/match/MatchWorld.h"
#include "transport/CPacket.h"

namespace RedzoneTest {

class TutorialPlayer {
 public:
  using Send = std::function<void(Kestrel::CPacket)>;  // a request as the client builds it

  TutorialPlayer(const RedzoneMatch::MatchWorld& world, ClientMirror& me, Send send)
      : world_(world), me_(me), send_(std::move(send)) {}

  // One frame of the client after messages came in.
  void Act() {
    if (me_.arrived) {
      me_.arrived = false;
      Request(Messages::ZoneDataReq{.zoneId = me_.player.ZoneID});
      Request(Messages::ZoneMapReq{});
    }
    if (me_.battleWon) {
      me_.battleWon = false;
      Request(Messages::ZoneDataReq{.zoneId = me_.player.ZoneID});
    }
    if (seen_ < me_.tutorialSteps.size()) {
      // A newer step replaces one still queued.
      const int32_t step = me_.tutorialSteps.back();
      seen_ = me_.tutorialSteps.size();
      if (!HasObject(step)) return;
      shown.push_back(step);
      Perform(step);
      Request(Messages::TutorialProgressReq{.progress = step});
    }
  }

  static bool HasObject(int32_t step) {
    return (step >= 1000 && step <= 1006) || (step >= 1 && step <= 28) || step == 101 || step == 901;
  }

  std::vector<int32_t> shown;
  std::vector<std::string> skipped;  // steps whose "first" item or creature was not there

 private:
  template <class M> void Request(const M& request) { send_(request.Build()); }

  void Skip(int32_t step, const std::string& what) { skipped.push_back(std::to_string(step) + ": " + what); }

  // The first zone item that matches, picked up with the client's checks.
  template <class Match>
  void PickUp(int32_t step, Match match) {
    for (const auto& item : me_.zoneItems)
      if (match(*item)) return PickUpItem(step, *item);
    Skip(step, "no such item in the zone");
  }

  void PickUpItem(int32_t step, const GameStruct::Item& item) {
    auto& inv = *me_.player.Inventory;
    if (item.Type == GameStruct::ItemType::VEHICLE) {
      if (!(inv.GetWeight() < world_.Vehicle(item.ID).Capacity)) return Skip(step, "vehicle cannot carry the load");
    } else {
      const float free = inv.GetMaxWeight() - inv.GetWeight();
      const bool fits = item.Weight > 0 ? static_cast<int32_t>(free / item.Weight) > 0 : free > 0;
      if (!fits) return Skip(step, "too heavy");
    }
    Request(Messages::ZonePickupItemReq{.zoneId = me_.player.ZoneID, .index = item.Index});
  }

  void Use(int32_t step, GameStruct::ConsumableType type) {
    if (const auto item = me_.player.Inventory->GetConsum(type))
      return Request(Messages::SkillUseReq{.type = 1, .index = item->Index});
    Skip(step, "nothing to use");
  }

  void Perform(int32_t step) {
    using GameStruct::ConsumableType;
    using GameStruct::Item;
    using GameStruct::ItemType;
    const auto ofType = [](ItemType t) { return [t](const Item& i) { return i.Type == t; }; };
    const auto consumable = [](ConsumableType c) {
      return [c](const Item& i) { return i.Type == ItemType::CONSUMABLE && i.ConsumType == c; };
    };
    auto& inv = *me_.player.Inventory;
    switch (step) {
      case 1: return PickUp(step, ofType(ItemType::BULLET));
      case 2: return Request(Messages::ZonePlayerMoveReq{.zoneId = 201});
      case 3:
        // The creature panel shows the table record of the first creature.
        if (me_.zoneCreatures.empty()) return Skip(step, "no creature");
        if (!world_.tutorialNpcs.count(me_.zoneCreatures[0]) && !world_.npcs.count(me_.zoneCreatures[0]))
          Skip(step, "creature not in the tables");
        return;
      case 4:
        if (me_.zoneCreatures.empty()) return Skip(step, "no creature");
        return Request(Messages::ZoneNpcBattleReq{.id = me_.zoneCreatures[0]});
      case 5: return PickUp(step, consumable(ConsumableType::MEDICAL_KIT));
      case 6: return Use(step, ConsumableType::MEDICAL_KIT);
      case 8:
      case 12: return PickUp(step, ofType(ItemType::VEHICLE));
      case 9:
      case 101: return PickUp(step, ofType(ItemType::WEAPON));
      case 10: return Request(Messages::ZonePlayerMoveReq{.zoneId = 301});
      case 13: return PickUp(step, ofType(ItemType::ARMOR));
      case 14: return Request(Messages::ZonePlayerMoveReq{.zoneId = 401});
      case 19: return Request(Messages::ZonePlayerMoveReq{.zoneId = 501});
      case 21: {
        // One request each, from the list as it stands.
        const auto items = me_.zoneItems;
        if (items.empty()) Skip(step, "nothing to pick up");
        for (const auto& item : items) PickUpItem(step, *item);
        return;
      }
      case 23:
        for (const auto& item : inv.ItemList)
          if (item->Type == ItemType::WEAPON && item->Index != inv.WeaponIdx)
            return Request(Messages::ZonePlayerEquipReq{.index = item->Index, .slot = 0, .equip = 1});
        return Skip(step, "no second weapon");
      case 24: return Request(Messages::ZonePlayerMoveReq{.zoneId = 601});
      case 26: return Use(step, ConsumableType::GRENADE);
      case 27: return Request(Messages::SkillUseReq{.type = 0, .index = 0});
      case 901: return PickUp(step, consumable(ConsumableType::GRENADE));
      default: return;  // panels only, or nothing
    }
  }

  const RedzoneMatch::MatchWorld& world_;
  ClientMirror& me_;
  Send send_;
  size_t seen_ = 0;
};

}  // namespace RedzoneTest
