// The requests of the match phase and their answers.

#include <algorithm>
#include <cmath>

#include "nrbf/Codecs.h"
#include "server/match/Match.h"
#include "server/match/Tutorial.h"

namespace RedzoneMatch {

using GameStruct::BattleResult;
using GameStruct::ConsumableType;
using GameStruct::DeathType;
using GameStruct::GameMode;
using GameStruct::Item;
using GameStruct::ItemType;
using GameStruct::Player;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;
using GameStruct::Point;
using Kestrel::CPacket;

namespace {
// Reads the packets of players and bots, checks each against the state of the member who sent it,
// and either carries it out or sends that request's failure answer. OnRequest is the way in: it
// finds the member's index, reads the fields and passes both to a handler. Quick actions such as
// picking up, equipping or shooting are settled at once. Travel, searches, repairs and burns only
// store a deadline here, which the match clock settles later. Strengths and durations come from
// the world data, and a value of zero or less there often gives way to a fixed fallback.
float Or(float value, float fallback) { return value > 0.0f ? value : fallback; }

// ALL works as a wildcard; otherwise the item or skill is usable only in the one state it names.
bool StateAllows(PlayerState allowed, PlayerState now) {
  return allowed == PlayerState::ALL || allowed == now;
}
}  // namespace

// Packets from someone outside this match, or sent before the start, are dropped without an
// answer. A known member with an unreadable packet does get one, so its client is not left
// waiting.
void Match::OnRequest(int32_t playerId, CPacket& packet) {
  const int32_t m = MemberIndex(playerId);
  if (m < 0 || !started_) return;
  const auto id = static_cast<PROTOCOL>(packet.protocol_id);
  // A request is read whole before anything changes; one cut short still gets its answer.
  const auto with = [&]<class Request>(Request request, void (Match::*handler)(int32_t, const Request&)) {
    if (request.Read(packet))
      (this->*handler)(m, request);
    else
      AnswerFailure(m, id);
  };
  // Requests without fields go straight to their handler, since there is nothing to read. Ids not
  // listed here are ignored.
  switch (id) {
    case PROTOCOL::ZONE_PLAYER_MOVE_REQ: with(Messages::ZonePlayerMoveReq{}, &Match::OnMove); break;
    case PROTOCOL::ZONE_DATA_REQ: with(Messages::ZoneDataReq{}, &Match::OnZoneData); break;
    case PROTOCOL::ZONE_PICKUP_ITEM_REQ: with(Messages::ZonePickupItemReq{}, &Match::OnPickup); break;
    case PROTOCOL::ZONE_DROP_ITEM_REQ: with(Messages::ZoneDropItemReq{}, &Match::OnDrop); break;
    case PROTOCOL::ZONE_MAP_REQ: OnMap(m); break;
    case PROTOCOL::ZONE_NPC_BATTLE_REQ: with(Messages::ZoneNpcBattleReq{}, &Match::OnNpcBattle); break;
    case PROTOCOL::ZONE_SNIPER_SEARCH_REQ: OnSniperSearch(m); break;
    case PROTOCOL::ZONE_SNIPER_ATTACK_REQ: with(Messages::ZoneSniperAttackReq{}, &Match::OnSniperAttack); break;
    case PROTOCOL::ZONE_PLAYER_EQUIP_REQ: with(Messages::ZonePlayerEquipReq{}, &Match::OnEquip); break;
    case PROTOCOL::ZONE_PLAYER_STOP_REQ: with(Messages::ZonePlayerStopReq{}, &Match::OnStop); break;
    case PROTOCOL::ZONE_PLAYER_HIDE_REQ: OnHide(m); break;
    case PROTOCOL::BATTLE_ESCAPE_REQ: OnEscape(m); break;
    case PROTOCOL::SKILL_USE_REQ: with(Messages::SkillUseReq{}, &Match::OnSkillUse); break;
    case PROTOCOL::SKILL_BOX_REQ: OnBoxLeave(m); break;
    case PROTOCOL::TUTORIAL_PROGRESS_REQ: with(Messages::TutorialProgressReq{}, &Match::OnTutorialProgress); break;
    // Already in a match: no tutorial now.
    case PROTOCOL::TUTORIAL_START_REQ: AnswerFailure(m, id); break;
    default: break;
  }
}

// Needs no match, so a refusal can be built without one. An empty result means the id has no
// failure form, and AnswerFailure then sends nothing more.
std::optional<CPacket> FailureAnswer(PROTOCOL id) {
  switch (id) {
    case PROTOCOL::ZONE_PLAYER_MOVE_REQ: return Messages::ZonePlayerMoveCancelRes{}.Build();
    case PROTOCOL::ZONE_PICKUP_ITEM_REQ: return Messages::ZonePickupItemRes{.result = 0}.Build();
    case PROTOCOL::ZONE_DROP_ITEM_REQ: return Messages::ZoneDropItemRes{.result = 0}.Build();
    case PROTOCOL::ZONE_MAP_REQ: return Messages::ZoneMapRes{.result = 0}.Build();
    case PROTOCOL::ZONE_NPC_BATTLE_REQ: return Messages::ZoneNpcBattleRes{.result = 0}.Build();
    case PROTOCOL::ZONE_SNIPER_SEARCH_REQ: return Messages::ZoneSniperSearchRes{.result = 0}.Build();
    // Outcome 0 means no shot was fired. OnSniperAttack uses 1 for a hit, 2 for a target not found
    // or out of reach, 3 for one under cover and 4 for a miss.
    case PROTOCOL::ZONE_SNIPER_ATTACK_REQ: return Messages::ZoneSniperAttackRes{.outcome = 0}.Build();
    case PROTOCOL::ZONE_PLAYER_EQUIP_REQ: return Messages::ZonePlayerEquipRes{.result = 0}.Build();
    case PROTOCOL::ZONE_PLAYER_STOP_REQ: return Messages::ZonePlayerStopRes{.result = 0}.Build();
    case PROTOCOL::ZONE_PLAYER_HIDE_REQ: return Messages::ZonePlayerHideRes{.result = 0}.Build();
    case PROTOCOL::BATTLE_ESCAPE_REQ: return Messages::BattleEscapeRes{.result = 0}.Build();
    case PROTOCOL::SKILL_USE_REQ: return Messages::SkillUseRes{.result = 0}.Build();
    case PROTOCOL::SKILL_BOX_REQ: return Messages::SkillBoxRes{.result = 0}.Build();
    // The start answer has no payload: a refusal is the answer without the
    // match that would follow it.
    case PROTOCOL::TUTORIAL_START_REQ: return Messages::TutorialStartRes{}.Build();
    case PROTOCOL::TUTORIAL_PROGRESS_REQ: return Messages::TutorialProgressRes{.index = kNoTutorialStep}.Build();
    default: return std::nullopt;
  }
}

void Match::AnswerFailure(int32_t m, PROTOCOL id) {
  // Zone data has no failure form: the player is told where it is.
  if (id == PROTOCOL::ZONE_DATA_REQ) return SendTo(m, ZoneData(m));
  if (auto answer = FailureAnswer(id)) SendTo(m, std::move(*answer));
}

// ---------------------------------------------------------------- zone

void Match::OnMove(int32_t mi, const Messages::ZonePlayerMoveReq& request) {
  const int32_t target = request.zoneId;
  Member& m = members_[static_cast<size_t>(mi)];
  Player& body = *m.body;
  const int32_t slot = map_->Slot(target);
  const auto& near = map_->zones[static_cast<size_t>(m.slot)].near;
  // The slot must be tested for a negative value first. Neighbour lists hold negative entries
  // where there is no way, so an unknown zone could otherwise match one of them and pass as a
  // neighbour.
  const bool neighbour = slot >= 0 && std::find(near.begin(), near.end(), slot) != near.end();
  const auto vehicle = body.Inventory->VehicleItem();
  // A wreck blocks travel only while it is the vehicle in use. Taking it out of the slot sets
  // VehicleIdx to 0, and the player can then go on foot.
  const bool wrecked = body.Inventory->VehicleIdx > 0 && vehicle && vehicle->Durability <= 0.0f;
  // A repair in progress holds the player in place, as do a stopped vehicle, a hiding place and a
  // box. Each has to be ended by its own request or timer first.
  if (!m.alive || m.battle >= 0 || m.moving || !neighbour || wrecked || body.IsStop || body.IsHide || InBox(mi) ||
      m.repairDoneAt >= 0) {
    AnswerFailure(mi, PROTOCOL::ZONE_PLAYER_MOVE_REQ);
    return;
  }
  const bool driving = vehicle != nullptr && body.Inventory->VehicleIdx > 0;
  double seconds = TravelSeconds(world_->Vehicle(driving ? vehicle->ID : 0), driving,
                                 body.Class == PlayerClassType::CAR_RACER,
                                 world_->Class(PlayerClassType::CAR_RACER).Value3, settings_);
  if (m.effects.count(ConsumableType::ENERGY_DRINK)) {
    const auto* c = world_->Consumable(ConsumableType::ENERGY_DRINK);
    // The drink takes a percentage off the time: 20 seconds at 25 percent become 15. The racer's
    // boost below raises the speed instead, so 50 percent divides those 15 by 1.5 and leaves 10.
    seconds *= 1.0 - Or(c ? c->Value2 : 0.0f, 25.0f) / 100.0;
  }
  if (m.skillEndsAt > now_ && body.Class == PlayerClassType::CAR_RACER)
    seconds /= 1.0 + Or(world_->Class(PlayerClassType::CAR_RACER).Value1, 50.0f) / 100.0;
  // Leaving ends a running search without a result. It would otherwise be worked out from a place
  // the player has already left.
  m.searchDoneAt = -1.0;
  m.moving = true;
  m.moveTo = slot;
  // The trip lasts at least one tick. m.slot is left alone here, so until StepTimers calls Arrive
  // the member still counts as being in the old zone.
  m.moveDoneAt = now_ + std::max(seconds, settings_.tickSeconds);
}

// The zone the client names is the one it believes it is in; it is told the real one.
void Match::OnZoneData(int32_t mi, const Messages::ZoneDataReq&) {
  // The fields of the request are deliberately not used, so a client with an outdated position is
  // put right by the answer.
  SendTo(mi, ZoneData(mi));
  if (desc_.tutorial) tutorial_.zoneDataServed = true;
}

void Match::OnMap(int32_t mi) {
  if (!members_[static_cast<size_t>(mi)].alive) return AnswerFailure(mi, PROTOCOL::ZONE_MAP_REQ);
  SendTo(mi, MapView(mi));
}

// Every refusal comes before the floor or the inventory is changed, so a failed pickup loses
// nothing. Items are found by their Index, not by their position in the list, which shifts as
// others take things.
void Match::OnPickup(int32_t mi, const Messages::ZonePickupItemReq& request) {
  const int32_t zone = request.zoneId;
  const int32_t index = request.index;
  Member& m = members_[static_cast<size_t>(mi)];
  auto& inv = *m.body->Inventory;
  auto& floor = zoneItems_[static_cast<size_t>(m.slot)];
  const auto it = std::find_if(floor.begin(), floor.end(), [&](const auto& item) { return item->Index == index; });
  // The zone in the request must be the real one. A request sent just before a move could
  // otherwise act on the floor of a different zone.
  if (!m.alive || m.battle >= 0 || m.moving || InBox(mi) || zone != map_->zones[static_cast<size_t>(m.slot)].id ||
      it == floor.end()) {
    return AnswerFailure(mi, PROTOCOL::ZONE_PICKUP_ITEM_REQ);
  }
  // This copy of the pointer keeps the item alive once its entry is erased from the floor.
  std::shared_ptr<Item> item = *it;
  std::vector<std::shared_ptr<Item>> putDown;
  if (item->Type == ItemType::VEHICLE) {
    // The load already carried has to suit the capacity of the new vehicle, or the exchange is
    // refused.
    if (!VehicleCarries(inv, world_->Vehicle(item->ID).Capacity)) return AnswerFailure(mi, PROTOCOL::ZONE_PICKUP_ITEM_REQ);
    floor.erase(it);
    // The vehicle in use is swapped, not collected: the old one goes to the floor of this zone.
    // The same is done for a vest further down.
    if (inv.VehicleIdx > 0)
      if (auto old = inv.RemoveItem(inv.VehicleIdx)) putDown.push_back(std::move(old));
    m.body->IsStop = false;
  } else {
    const int32_t units = UnitsThatFit(inv, *item);
    if (units <= 0) return AnswerFailure(mi, PROTOCOL::ZONE_PICKUP_ITEM_REQ);
    if (units < item->Count) {
      // Take what fits; the rest stays as a stack of its own.
      auto rest = std::make_shared<Item>(*item);
      // The remainder needs an Index of its own, because the part taken keeps the old one. From a
      // stack of 30 with room for 12, 18 stay on the floor under a new Index and 12 are taken.
      rest->Index = nextItemIndex_++;
      rest->Count = item->Count - units;
      // The count is changed on a copy, so whoever else holds the original item does not see it
      // shrink.
      item = std::make_shared<Item>(*item);
      item->Count = units;
      *it = std::move(rest);
    } else {
      floor.erase(it);
    }
    if (item->Type == ItemType::VEST && inv.VestIdx > 0)
      if (auto old = inv.RemoveItem(inv.VestIdx)) putDown.push_back(std::move(old));
  }
  // The answer is built before the item is handed to the inventory, so it describes exactly what
  // was picked up, whatever AddItem does with it.
  CPacket reply = Messages::ZonePickupItemRes{.result = 1, .item = {*item, {}}}.Build();
  inv.AddItem(item, true);
  for (auto& old : putDown) floor.push_back(std::move(old));
  SendTo(mi, std::move(reply));
  // Sent last, when both the item taken and anything put down are reflected in the floor.
  SendZoneItems(m.slot);
}

void Match::OnDrop(int32_t mi, const Messages::ZoneDropItemReq& request) {
  const int32_t zone = request.zoneId;
  const int32_t index = request.index;
  Member& m = members_[static_cast<size_t>(mi)];
  auto& inv = *m.body->Inventory;
  // Travel does not prevent dropping. OnMove leaves m.slot alone, so the item lands in the zone
  // being left, and that is also the zone the request has to name.
  if (!m.alive || m.battle >= 0 || zone != map_->zones[static_cast<size_t>(m.slot)].id || !inv.GetItem(index))
    return AnswerFailure(mi, PROTOCOL::ZONE_DROP_ITEM_REQ);
  // The stop state belongs to the vehicle in use. The comparison comes before RemoveItem, which
  // may change VehicleIdx.
  if (index == inv.VehicleIdx) m.body->IsStop = false;
  auto item = inv.RemoveItem(index);
  zoneItems_[static_cast<size_t>(m.slot)].push_back(item);
  SendTo(mi, Messages::ZoneDropItemRes{.result = 1, .index = index}.Build());
  SendZoneItems(m.slot);
}

void Match::OnEquip(int32_t mi, const Messages::ZonePlayerEquipReq& request) {
  const int32_t index = request.index;
  const int32_t slot = request.slot;
  const int32_t equip = request.equip;
  Member& m = members_[static_cast<size_t>(mi)];
  auto& inv = *m.body->Inventory;
  const auto item = inv.GetItem(index);
  if (!m.alive || !item) return AnswerFailure(mi, PROTOCOL::ZONE_PLAYER_EQUIP_REQ);
  // Index 0 stands for an empty slot, so any value of equip other than 1 clears the slot.
  const int32_t v = equip == 1 ? index : 0;
  // The same slot rules as the client applies to this answer.
  switch (item->Type) {
    case ItemType::ARMOR: inv.ArmorIdx = v; break;
    case ItemType::WEAPON: inv.WeaponIdx = v; break;
    case ItemType::VEHICLE:
      // Taking the vehicle out or changing to another one ends the stop. Choosing the same vehicle
      // again keeps it.
      if (v == 0 || inv.VehicleIdx != v) m.body->IsStop = false;
      inv.VehicleIdx = v;
      break;
    case ItemType::VEST: inv.VestIdx = v; break;
    case ItemType::CONSUMABLE:
      // A consumable can sit in only one of the two slots. If item 7 is in the second and is
      // equipped in the first, the pair goes from {0, 7} to {7, 0}.
      if (slot == 1) {
        inv.ConsumeIdx[0] = v;
        if (equip == 1 && inv.ConsumeIdx[1] == index) inv.ConsumeIdx[1] = 0;
      } else if (slot == 2) {
        inv.ConsumeIdx[1] = v;
        if (equip == 1 && inv.ConsumeIdx[0] == index) inv.ConsumeIdx[0] = 0;
      }
      break;
    default: break;
  }
  SendTo(mi, Messages::ZonePlayerEquipRes{.result = 1, .idx = index, .slot = slot, .equip = equip}.Build());
}

// One request switches both ways. Starting again needs only a living player who is neither
// fighting nor travelling; the vehicle is examined just when stopping.
void Match::OnStop(int32_t mi, const Messages::ZonePlayerStopReq& request) {
  const int32_t vehicleIdx = request.vehicleIdx;
  Member& m = members_[static_cast<size_t>(mi)];
  Player& body = *m.body;
  bool ok = m.alive && m.battle < 0 && !m.moving;
  if (ok && !body.IsStop) {
    // Only a running vehicle with an engine can be switched off.
    const auto vehicle = body.Inventory->VehicleItem();
    // The index sent must be that of the vehicle in use, which catches a client that has not yet
    // seen a change of vehicle.
    ok = body.Inventory->VehicleIdx > 0 && vehicleIdx == body.Inventory->VehicleIdx && vehicle &&
         vehicle->Durability > 0.0f && world_->Vehicle(vehicle->ID).Engine;
  }
  if (!ok) return AnswerFailure(mi, PROTOCOL::ZONE_PLAYER_STOP_REQ);
  body.IsStop = !body.IsStop;
  SendTo(mi, Messages::ZonePlayerStopRes{.result = 1, .stopped = body.IsStop ? 1 : 0}.Build());
}

void Match::OnHide(int32_t mi) {
  Member& m = members_[static_cast<size_t>(mi)];
  Player& body = *m.body;
  bool ok = m.alive && m.battle < 0 && !m.moving;
  // Only going into hiding needs a zone that offers it. Coming out is not tied to the zone, so
  // nobody gets stuck.
  if (ok && !body.IsHide) ok = map_->zones[static_cast<size_t>(m.slot)].hide;
  if (!ok) return AnswerFailure(mi, PROTOCOL::ZONE_PLAYER_HIDE_REQ);
  body.IsHide = !body.IsHide;
  // Coming out exposes the player again, so an encounter check is due after the usual delay
  // instead of at the next round.
  if (!body.IsHide) m.standoffAt = now_ + settings_.encounterDelay;
  SendTo(mi, Messages::ZonePlayerHideRes{.result = 1, .hidden = body.IsHide ? 1 : 0}.Build());
}

void Match::OnNpcBattle(int32_t mi, const Messages::ZoneNpcBattleReq& request) {
  const int32_t kind = request.id;
  Member& m = members_[static_cast<size_t>(mi)];
  int32_t found = -1;
  // The request names a kind of creature, not an individual. The first living one of that kind in
  // this zone that is not already fighting is taken.
  for (size_t c = 0; c < creatures_.size() && found < 0; ++c)
    if (creatures_[c].alive && creatures_[c].battle < 0 && creatures_[c].slot == m.slot && creatures_[c].npcId == kind)
      found = static_cast<int32_t>(c);
  if (!m.alive || m.battle >= 0 || m.moving || InBox(mi) || found < 0)
    return AnswerFailure(mi, PROTOCOL::ZONE_NPC_BATTLE_REQ);
  // The acceptance goes out first, so the client has it before any message that StartBattle sends.
  SendTo(mi, Messages::ZoneNpcBattleRes{.result = 1}.Build());
  StartBattle({false, mi}, {true, found});
}

// ---------------------------------------------------------------- sniping

void Match::OnSniperSearch(int32_t mi) {
  Member& m = members_[static_cast<size_t>(mi)];
  const auto& weapon = world_->Weapon(WeaponOf({false, mi}));
  // A weapon without a scope cannot search, and a second request during a search is refused
  // instead of restarting the wait.
  if (!m.alive || m.battle >= 0 || m.moving || weapon.Scope <= 0 || m.searchDoneAt >= 0)
    return AnswerFailure(mi, PROTOCOL::ZONE_SNIPER_SEARCH_REQ);
  // The weapon's Speed is the base time. For a sniper with a Value2 of 30, 10 seconds become 10 +
  // 10 * 30 * -0.01 = 7, before searchScale is applied.
  double seconds = weapon.Speed;
  if (m.body->Class == PlayerClassType::SNIPER)
    seconds = seconds + seconds * world_->Class(PlayerClassType::SNIPER).Value2 * -0.01;
  // Nothing is sent on success. The answer follows from SniperResult when StepTimers finds this
  // time reached.
  m.searchDoneAt = now_ + std::max(settings_.tickSeconds, seconds * settings_.searchScale);
}

// Called when the search time is up, so weapon, weather and positions are those of the end of the
// search, not of its start.
void Match::SniperResult(int32_t mi) {
  const Member& m = members_[static_cast<size_t>(mi)];
  const auto& weapon = world_->Weapon(WeaponOf({false, mi}));
  // Rain takes one step off the reach, so a scope of 3 sees 2 zones far. It never falls below 0,
  // which still covers the player's own zone.
  const int32_t reach = std::max(0, weapon.Scope - (raining_ ? 1 : 0));
  const Point here = map_->zones[static_cast<size_t>(m.slot)].at;
  struct Target {
    std::string name;
    int32_t id, subId, zone, distance;
  };
  std::vector<Target> targets;
  for (size_t j = 0; j < members_.size(); ++j) {
    const Member& o = members_[j];
    if (!o.alive || !Enemies(mi, static_cast<int32_t>(j)) || Hidden(static_cast<int32_t>(j)) ||
        InBox(static_cast<int32_t>(j)))
      continue;
    // A sniper in a ghillie suit does not show up in searches.
    if (o.body->Class == PlayerClassType::SNIPER && o.skillEndsAt > now_) continue;
    const int32_t d = MapGroup::Distance(here, map_->zones[static_cast<size_t>(o.slot)].at);
    if (d <= reach) targets.push_back({o.body->Name, o.body->ID, 0, map_->zones[static_cast<size_t>(o.slot)].id, d});
  }
  for (const auto& c : creatures_) {
    // Zombies are left out here and cannot be shot in OnSniperAttack either. Creatures are listed
    // with id 0 and their npcId as the second number, the same pair the attack sends back.
    if (!c.alive || c.zombie) continue;
    const int32_t d = MapGroup::Distance(here, map_->zones[static_cast<size_t>(c.slot)].at);
    if (d <= reach) targets.push_back({c.body->Name, 0, c.npcId, map_->zones[static_cast<size_t>(c.slot)].id, d});
  }
  // Nearest first, so the cut to ten drops the farthest. The stable sort keeps players ahead of
  // creatures at equal distance, because they were added first.
  std::stable_sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) { return a.distance < b.distance; });
  if (targets.size() > 10) targets.resize(10);
  Member& mm = members_[static_cast<size_t>(mi)];
  // The new result replaces the old list whole. It is stored as well as sent, so that
  // OnSniperAttack can strike off the targets used.
  mm.sniperTargets.clear();
  Messages::ZoneSniperSearchRes reply{.result = 1};
  for (const auto& t : targets) {
    reply.targets.push_back({t.name, t.id, t.subId, t.zone});
    mm.sniperTargets.push_back({t.id, t.subId, t.name, t.zone});
  }
  SendTo(mi, reply.Build());
}

// The checks run from the shooter to the target and then to its cover, and only a shot that passes
// them all costs ammunition. The target is looked up afresh, since it may have moved or died after
// the search.
void Match::OnSniperAttack(int32_t mi, const Messages::ZoneSniperAttackReq& request) {
  const int32_t id = request.id;
  const int32_t subId = request.subId;
  const int32_t zone = request.zone;
  Member& m = members_[static_cast<size_t>(mi)];
  // The entry goes whatever becomes of the shot. Both numbers are compared because listed
  // creatures all share id 0.
  std::erase_if(m.sniperTargets, [&](const auto& t) { return t.ID == id && t.SubID == subId; });
  const auto& weapon = world_->Weapon(WeaponOf({false, mi}));
  auto& inv = *m.body->Inventory;
  if (!m.alive || m.battle >= 0 || m.moving || weapon.Scope <= 0 || !inv.GetBullet(weapon.BulletID) ||
      m.sniperReadyAt > now_)
    return AnswerFailure(mi, PROTOCOL::ZONE_SNIPER_ATTACK_REQ);
  const int32_t slot = map_->Slot(zone);
  // A target whose index is still negative after the lookup was not found.
  Fighter target;
  if (id > 0) {
    const int32_t t = MemberIndex(id);
    // The target must still be in the zone the shooter names. One that has moved on counts as not
    // found and gives outcome 2.
    if (t >= 0 && members_[static_cast<size_t>(t)].alive && members_[static_cast<size_t>(t)].slot == slot &&
        Enemies(mi, t))
      target = {false, t};
  } else {
    for (size_t c = 0; c < creatures_.size() && target.index < 0; ++c)
      if (creatures_[c].alive && !creatures_[c].zombie && creatures_[c].npcId == subId && creatures_[c].slot == slot)
        target = {true, static_cast<int32_t>(c)};
  }
  const int32_t reach = std::max(0, weapon.Scope - (raining_ ? 1 : 0));
  const Point here = map_->zones[static_cast<size_t>(m.slot)].at;
  // An unknown zone has a negative slot and must be ruled out before the slot is used to look up
  // its position.
  if (target.index < 0 || slot < 0 || MapGroup::Distance(here, map_->zones[static_cast<size_t>(slot)].at) > reach) {
    SendTo(mi, Messages::ZoneSniperAttackRes{.outcome = 2}.Build());
    return;
  }
  if (!target.creature && (Hidden(target.index) || InBox(target.index))) {
    SendTo(mi, Messages::ZoneSniperAttackRes{.outcome = 3, .name = NameOf(target), .isCreature = 0}.Build());
    return;
  }
  // From here on the shot counts: the bullet and the waiting time are spent even if it misses.
  inv.RemoveBullet(weapon.BulletID, 1);
  m.sniperReadyAt = now_ + weapon.Speed * settings_.attackScale;
  float dodge = 15.0f;
  if (target.creature) {
    dodge += creatures_[static_cast<size_t>(target.index)].dodge;
  } else {
    dodge += VehicleDodge(Body(target));
  }
  double accuracy = weapon.Accuracy - (raining_ ? settings_.rainAccuracyPenalty : 0.0);
  if (m.skillEndsAt > now_ && m.body->Class == PlayerClassType::SNIPER)
    accuracy += Or(world_->Class(PlayerClassType::SNIPER).Value1, 15.0f);
  // With an accuracy of 70, a rain penalty of 10 and a skill bonus of 15, the result is 75. A
  // dodge of 15 + 10 leaves a 50 percent chance. The limits keep every shot between 5 and 95.
  if (!rng_.Percent(std::clamp(accuracy - dodge, 5.0, 95.0))) {
    SendTo(mi, Messages::ZoneSniperAttackRes{.outcome = 4}.Build());
    if (!target.creature) SendTo(target.index, Messages::GameSniperNotify{.hit = 0}.Build());
    return;
  }
  // The two bounds are put in order first, so the range is valid even if the data lists them the
  // other way round.
  int32_t damage = rng_.Range(std::min(weapon.MinDamage, weapon.MaxDamage), std::max(weapon.MinDamage, weapon.MaxDamage));
  if (rng_.Percent(weapon.Critical)) damage = static_cast<int32_t>(damage * settings_.criticalFactor);
  // The target's percentage comes after the critical factor: 40 at 75 percent gives 30. A hit
  // takes at least 1.
  damage = std::max(1, static_cast<int32_t>(damage * DamagePercent(target) / 100.0f));
  if (!target.creature) {
    SendTo(target.index, Messages::GameSniperNotify{.hit = 1,
                                                    .damage = static_cast<float>(damage),
                                                    .zoneId = map_->zones[static_cast<size_t>(m.slot)].id}
                             .Build());
  }
  Hit(target, damage, false);
  // Noted before the kill is processed, so the shooter learns the result of the shot ahead of
  // whatever the death sets off.
  const bool killed = Body(target).Health <= 0.0f;
  SendTo(mi, Messages::ZoneSniperAttackRes{.outcome = 1,
                                           .damage = static_cast<float>(damage),
                                           .name = NameOf(target),
                                           .isCreature = target.creature ? 1 : 0,
                                           .killed = killed ? 1 : 0}
                 .Build());
  if (killed) {
    if (target.creature) {
      KillCreature(target.index, mi);
    } else {
      Kill(target.index, DeathType::USER, {false, mi});
    }
  }
}

// ---------------------------------------------------------------- battle

void Match::OnEscape(int32_t mi) {
  Member& m = members_[static_cast<size_t>(mi)];
  Player& body = *m.body;
  // A request refused here is free, unlike one that fails the roll below.
  if (!m.alive || m.battle < 0 || body.EscapeCount <= 0) return AnswerFailure(mi, PROTOCOL::BATTLE_ESCAPE_REQ);
  --body.EscapeCount;  // a refused escape costs one too
  std::vector<int32_t> ways;
  for (const int32_t n : map_->zones[static_cast<size_t>(m.slot)].near)
    if (n >= 0) ways.push_back(n);
  const bool runs = VehicleRuns(body);
  double chance = EscapeChance(settings_, runs ? world_->Vehicle(body.Inventory->VehicleItem()->ID).Dodge : 0.0f, runs);
  if (m.effects.count(ConsumableType::SMOKE_BOMB)) {
    const auto* smoke = world_->Consumable(ConsumableType::SMOKE_BOMB);
    // Smoke adds to the chance but cannot make it certain: 60 + 50 would be 110 and is held at 95.
    chance = std::min(95.0, chance + Or(smoke ? smoke->Value2 : 0.0f, 50.0f));
  }
  // A try made during the cooldown fails without a roll and starts the wait over, so hurried
  // repeats use up the attempts.
  if (m.escapeReadyAt > now_ || ways.empty() || !rng_.Percent(chance)) {
    m.escapeReadyAt = now_ + settings_.escapeCooldown;
    return AnswerFailure(mi, PROTOCOL::BATTLE_ESCAPE_REQ);
  }
  const bool dropAll = EscapeDropsAll(runs);
  // The zone is remembered because its floor is refreshed at the end, when the player has already
  // gone.
  const int32_t from = m.slot;
  if (dropAll) DropEverything(body, from, true);
  m.moveTo = rng_.Pick(ways);
  SendTo(mi,
         Messages::BattleEscapeRes{.result = 1, .dropAll = dropAll ? 1 : 0, .escapeCount = body.EscapeCount}.Build());
  // The opponent is read from the battle before ExitBattle closes it, since the result notice
  // needs the name and id.
  const Battle& battle = battles_[static_cast<size_t>(m.battle)];
  const Fighter other = battle.side[0] == Fighter{false, mi} ? battle.side[1] : battle.side[0];
  SendTo(mi, Messages::BattleResultNotify{.result = BattleResult::ESCAPE,
                                          .name = NameOf(other),
                                          .id = IdOf(other),
                                          .zoneId = map_->zones[static_cast<size_t>(m.moveTo)].id}
                 .Build());
  // The battle is left and the state set back to ZONE before the arrival, so that Arrive deals
  // with a player who is no longer fighting. An escape takes no travel time.
  ExitBattle(m.battle, mi, BattleResult::ESCAPE);
  body.State = PlayerState::ZONE;
  Arrive(mi, m.moveTo);
  if (dropAll) SendZoneItems(from);
}

// ---------------------------------------------------------------- skills

void Match::OnSkillUse(int32_t mi, const Messages::SkillUseReq& request) {
  const int32_t kind = request.type;
  const int32_t index = request.index;
  Member& m = members_[static_cast<size_t>(mi)];
  if (!m.alive) return AnswerFailure(mi, PROTOCOL::SKILL_USE_REQ);
  // Type 1 is a consumable and index names it in the inventory; type 0 is the player's own class
  // skill and ignores index. The notices use the same two numbers as kind.
  if (kind == 1) {
    const auto item = m.body->Inventory->GetItem(index);
    if (!item || item->Type != ItemType::CONSUMABLE) return AnswerFailure(mi, PROTOCOL::SKILL_USE_REQ);
    UseConsumable(mi, item);
  } else if (kind == 0) {
    UseClassSkill(mi);
  } else {
    AnswerFailure(mi, PROTOCOL::SKILL_USE_REQ);
  }
}

// Works in two passes: the first switch only refuses, the second applies the effect. The use is
// announced and the item spent in between, so a new reason for refusal belongs in the first.
void Match::UseConsumable(int32_t mi, const std::shared_ptr<Item>& item) {
  Member& m = members_[static_cast<size_t>(mi)];
  Player& body = *m.body;
  const ConsumableType type = item->ConsumType;
  const auto* kind = world_->Consumable(type);
  const bool busy = m.moving || m.repairDoneAt >= 0 || InBox(mi);
  if (!kind || !StateAllows(kind->State, body.State) || busy) return AnswerFailure(mi, PROTOCOL::SKILL_USE_REQ);
  const auto vehicle = body.Inventory->VehicleItem();
  switch (type) {
    case ConsumableType::LARGE_BOX:
      if (m.battle >= 0) return AnswerFailure(mi, PROTOCOL::SKILL_USE_REQ);
      break;
    case ConsumableType::WELDER:
      // A vehicle at full durability is refused, so the welder is not wasted.
      if (!vehicle || vehicle->Durability >= static_cast<float>(world_->Vehicle(vehicle->ID).Durability))
        return AnswerFailure(mi, PROTOCOL::SKILL_USE_REQ);
      break;
    case ConsumableType::MEDICAL_KIT:
    case ConsumableType::FIRST_AID:
    case ConsumableType::BANDAGE:
      // The tutorial's kit is used even when the creature missed every blow.
      if (body.Health >= body.MaxHealth && !desc_.tutorial) return AnswerFailure(mi, PROTOCOL::SKILL_USE_REQ);
      break;
    default:
      // A timed effect that is still running cannot be renewed or stacked; it has to run out
      // first.
      if (m.effects.count(type)) return AnswerFailure(mi, PROTOCOL::SKILL_USE_REQ);
      break;
  }
  // Everybody in the zone sees it used.
  SendToZone(m.slot,
             Messages::SkillUseRes{.result = 1, .kind = 1, .type = static_cast<int32_t>(type), .userName = body.Name,
                                   .userId = body.ID}
                 .Build(),
             mi);
  // The box stays in the inventory while the player sits in it. OnBoxLeave takes it away.
  if (type != ConsumableType::LARGE_BOX) body.Inventory->RemoveConsum(type, 1);

  const Messages::SkillEffectNotify effect{.kind = 1, .type = static_cast<int32_t>(type)};
  const auto withState = [&](int32_t state) {
    auto notice = effect;
    notice.state = state;
    notice.userName = body.Name;
    return notice.Build();
  };
  // The minimum of one second applies before the scale, so 20 seconds at a scale of 0.5 last 10.
  // Only the timed effects in the default case use this value.
  const double seconds = std::max(1.0, static_cast<double>(Or(kind->Value1, 20.0f))) * settings_.effectScale;
  switch (type) {
    case ConsumableType::LARGE_BOX:
      (*body.ActiveItem)[type] = 1;
      body.IsHide = false;
      SendTo(mi, withState(0));
      break;
    case ConsumableType::MEDICAL_KIT:
    case ConsumableType::FIRST_AID:
    case ConsumableType::BANDAGE: {
      // Healing is a share of the maximum, not of the loss. With a maximum of 120 and a Value1 of
      // 30 it gives 36, so a player at 100 ends at 120.
      const auto heal = static_cast<int32_t>(body.MaxHealth * kind->Value1 * 0.01f);
      body.Health = std::min(body.MaxHealth, body.Health + static_cast<float>(heal));
      auto healed = effect;
      healed.userId = body.ID;
      healed.userName = body.Name;
      SendToZone(m.slot, healed.Build(), mi);
      break;
    }
    case ConsumableType::GRENADE:
    case ConsumableType::FIRE_BOMB: {
      std::vector<Fighter> targets;
      // In a battle only the opponent is hit. Outside one, it is every enemy in the zone who is
      // neither hidden nor in a box.
      if (m.battle >= 0) {
        const Battle& b = battles_[static_cast<size_t>(m.battle)];
        targets.push_back(b.side[0] == Fighter{false, mi} ? b.side[1] : b.side[0]);
      } else {
        for (size_t j = 0; j < members_.size(); ++j)
          if (members_[j].alive && members_[j].slot == m.slot && Enemies(mi, static_cast<int32_t>(j)) &&
              !Hidden(static_cast<int32_t>(j)) && !InBox(static_cast<int32_t>(j)))
            targets.push_back({false, static_cast<int32_t>(j)});
      }
      for (const Fighter t : targets) {
        // The list was made before the first hit, and an earlier death in this loop may have
        // changed who is still alive.
        if (!Alive(t)) continue;
        if (type == ConsumableType::GRENADE) {
          const int32_t base = static_cast<int32_t>(Or(kind->Value1, 35.0f));
          const int32_t damage = std::max(1, base + rng_.Range(0, static_cast<int32_t>(kind->Value2)));
          auto hit = effect;
          hit.targetId = IdOf(t);
          hit.targetName = NameOf(t);
          hit.damage = damage;
          SendToZone(m.slot, hit.Build(), mi);
          Hit(t, damage, false);
          if (Body(t).Health <= 0.0f) {
            if (t.creature) KillCreature(t.index, mi);
            else Kill(t.index, DeathType::USER, {false, mi});
          }
        } else if (!t.creature) {
          Member& victim = members_[static_cast<size_t>(t.index)];
          // The burn is stored on the victim and paid out by StepTimers, starting with its next
          // pass. A second bomb overwrites a burn in progress instead of adding to it.
          victim.burnDamage = static_cast<int32_t>(Or(kind->Value1, 6.0f));
          const double tick = Or(kind->Value3, 2.0f);
          // The number of burns is the total time divided by the interval: 10 seconds at 2 give
          // five burns of 6, or 30 in all. A creature takes the same 30 in one blow below.
          victim.burnLeft = std::max(1, static_cast<int32_t>(Or(kind->Value2, 10.0f) / tick));
          victim.burnNextAt = now_;
          victim.burnBy = mi;
        } else {
          // A creature just burns down at once.
          const auto damage = static_cast<int32_t>(Or(kind->Value1, 6.0f) * Or(kind->Value2, 10.0f) / Or(kind->Value3, 2.0f));
          auto burn = effect;
          burn.targetId = 0;
          burn.targetName = NameOf(t);
          burn.damage = damage;
          SendTo(mi, burn.Build());
          Hit(t, damage, false);
          if (Body(t).Health <= 0.0f) KillCreature(t.index, mi);
        }
      }
      break;
    }
    case ConsumableType::WELDER:
      // Uses Value2 and applies the minimum after scaling, so a repair never takes less than a
      // second. The mechanic's skill follows the same rule.
      m.repairDoneAt = now_ + std::max(1.0, static_cast<double>(Or(kind->Value2, 8.0f)) * settings_.effectScale);
      m.repairByWelder = true;
      SendTo(mi, withState(0));
      break;
    case ConsumableType::VACCINE:
      // The client counts Value1 seconds down on its own clock: no scaling.
      m.vaccineUntil = now_ + Or(kind->Value1, 60.0f);
      SendTo(mi, effect.Build());
      break;
    default:
      // Smoke, flash, adrenaline, drink, painkiller: timed, announced when over.
      m.effects[type] = now_ + seconds;
      (*body.ActiveItem)[type] = 1;
      break;
  }
}

// All conditions are gathered in ok before anything changes, so a refused skill does not start the
// cooldown.
void Match::UseClassSkill(int32_t mi) {
  Member& m = members_[static_cast<size_t>(mi)];
  Player& body = *m.body;
  const auto& cls = world_->Class(body.Class);
  const auto vehicle = body.Inventory->VehicleItem();
  bool ok = cls.Active && !body.IsCoolTime && StateAllows(cls.State, body.State) && !m.moving && m.repairDoneAt < 0;
  // The mechanic needs a damaged vehicle and the racer a running one; without it the skill would
  // have nothing to act on.
  if (ok && body.Class == PlayerClassType::MECHANIC)
    ok = vehicle && vehicle->Durability < static_cast<float>(world_->Vehicle(vehicle->ID).Durability);
  if (ok && body.Class == PlayerClassType::CAR_RACER) ok = VehicleRuns(body);
  if (!ok) return AnswerFailure(mi, PROTOCOL::SKILL_USE_REQ);
  SendToZone(m.slot,
             Messages::SkillUseRes{.result = 1, .kind = 0, .type = static_cast<int32_t>(body.Class),
                                   .userName = body.Name, .userId = body.ID}
                 .Build(),
             mi);
  body.IsCoolTime = true;
  // Counted from the moment of use. A 30 second skill with a 60 second cooldown is ready again 30
  // seconds after it ends.
  m.coolDoneAt = now_ + std::max(1.0, cls.CoolTime * settings_.cooldownScale);
  switch (body.Class) {
    case PlayerClassType::MECHANIC:
      // The mechanic sets no skill end and no ActiveSkill. The repair timer carries the whole
      // skill, and moving off is refused until it is done.
      m.repairDoneAt = now_ + std::max(1.0, static_cast<double>(Or(cls.Value2, 10.0f)) * settings_.effectScale);
      m.repairByWelder = false;
      break;
    case PlayerClassType::CAR_RACER:
      // OnMove compares skillEndsAt with the clock to shorten trips that begin before this time.
      m.skillEndsAt = now_ + Or(cls.Value4, 30.0f) * settings_.effectScale;
      body.ActiveSkill = true;
      break;
    case PlayerClassType::SNIPER:
      // While this lasts, other players' searches skip the sniper and the sniper's own shots gain
      // accuracy.
      m.skillEndsAt = now_ + Or(cls.Value4, 20.0f) * settings_.effectScale;
      body.ActiveSkill = true;
      break;
    default:
      m.skillEndsAt = now_ + Or(cls.Value3, 15.0f) * settings_.effectScale;
      body.ActiveSkill = true;
      break;
  }
}

void Match::OnBoxLeave(int32_t mi) {
  Member& m = members_[static_cast<size_t>(mi)];
  // Being in a box is the condition here, while most other actions refuse a player who is in one.
  if (!m.alive || !InBox(mi)) return AnswerFailure(mi, PROTOCOL::SKILL_BOX_REQ);
  (*m.body->ActiveItem)[ConsumableType::LARGE_BOX] = 0;
  // The box is used up on leaving, not on entering. State 1 in the notice below closes what state
  // 0 opened in UseConsumable.
  m.body->Inventory->RemoveConsum(ConsumableType::LARGE_BOX, 1);
  SendTo(mi, Messages::SkillBoxRes{.result = 1}.Build());
  SendTo(mi, Messages::SkillEffectNotify{.kind = 1,
                                         .type = static_cast<int32_t>(ConsumableType::LARGE_BOX),
                                         .userName = m.body->Name,
                                         .state = 1}
                 .Build());
  // The box no longer shields the player, so an encounter check is scheduled as it is after
  // hiding.
  m.standoffAt = now_ + settings_.encounterDelay;
}

// ---------------------------------------------------------------- leaving

void Match::Leave(int32_t playerId) {
  const int32_t mi = MemberIndex(playerId);
  if (mi < 0) return;
  Member& m = members_[static_cast<size_t>(mi)];
  // Marked as detached before the kill, so that the handling of the death already sees a player
  // who is gone.
  m.detached = true;
  if (m.alive && started_ && !over_) Kill(mi, DeathType::OTHER, {});
}

// Unlike Leave, this does not kill: the character stays in the match without its player.
void Match::Detach(int32_t playerId) {
  const int32_t mi = MemberIndex(playerId);
  if (mi >= 0) members_[static_cast<size_t>(mi)].detached = true;
}

}  // namespace RedzoneMatch
