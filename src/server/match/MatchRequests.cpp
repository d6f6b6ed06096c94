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
CPacket Result(PROTOCOL id, int32_t result) {
  CPacket packet = Make(id);
  packet.push(result);
  return packet;
}
float Or(float value, float fallback) { return value > 0.0f ? value : fallback; }

bool StateAllows(PlayerState allowed, PlayerState now) {
  return allowed == PlayerState::ALL || allowed == now;
}
}  // namespace

void Match::OnRequest(int32_t playerId, CPacket& packet) {
  const int32_t m = MemberIndex(playerId);
  if (m < 0 || !started_) return;
  const auto id = static_cast<PROTOCOL>(packet.protocol_id);
  try {
    switch (id) {
      case PROTOCOL::ZONE_PLAYER_MOVE_REQ: OnMove(m, packet); break;
      case PROTOCOL::ZONE_DATA_REQ: OnZoneData(m, packet); break;
      case PROTOCOL::ZONE_PICKUP_ITEM_REQ: OnPickup(m, packet); break;
      case PROTOCOL::ZONE_DROP_ITEM_REQ: OnDrop(m, packet); break;
      case PROTOCOL::ZONE_MAP_REQ: OnMap(m); break;
      case PROTOCOL::ZONE_NPC_BATTLE_REQ: OnNpcBattle(m, packet); break;
      case PROTOCOL::ZONE_SNIPER_SEARCH_REQ: OnSniperSearch(m); break;
      case PROTOCOL::ZONE_SNIPER_ATTACK_REQ: OnSniperAttack(m, packet); break;
      case PROTOCOL::ZONE_PLAYER_EQUIP_REQ: OnEquip(m, packet); break;
      case PROTOCOL::ZONE_PLAYER_STOP_REQ: OnStop(m, packet); break;
      case PROTOCOL::ZONE_PLAYER_HIDE_REQ: OnHide(m); break;
      case PROTOCOL::BATTLE_ESCAPE_REQ: OnEscape(m); break;
      case PROTOCOL::SKILL_USE_REQ: OnSkillUse(m, packet); break;
      case PROTOCOL::SKILL_BOX_REQ: OnBoxLeave(m); break;
      case PROTOCOL::TUTORIAL_PROGRESS_REQ: OnTutorialProgress(m, packet); break;
      // Already in a match: no tutorial now.
      case PROTOCOL::TUTORIAL_START_REQ: AnswerFailure(m, id); break;
      default: break;
    }
  } catch (const Kestrel::PacketError&) {
    // A request cut short still gets its answer.
    AnswerFailure(m, id);
  }
}

std::optional<CPacket> FailureAnswer(PROTOCOL id) {
  switch (id) {
    case PROTOCOL::ZONE_PLAYER_MOVE_REQ: return Make(PROTOCOL::ZONE_PLAYER_MOVE_CANCEL_RES);
    case PROTOCOL::ZONE_PICKUP_ITEM_REQ: return Result(PROTOCOL::ZONE_PICKUP_ITEM_RES, 0);
    case PROTOCOL::ZONE_DROP_ITEM_REQ: return Result(PROTOCOL::ZONE_DROP_ITEM_RES, 0);
    case PROTOCOL::ZONE_MAP_REQ: return Result(PROTOCOL::ZONE_MAP_RES, 0);
    case PROTOCOL::ZONE_NPC_BATTLE_REQ: return Result(PROTOCOL::ZONE_NPC_BATTLE_RES, 0);
    case PROTOCOL::ZONE_SNIPER_SEARCH_REQ: return Result(PROTOCOL::ZONE_SNIPER_SEARCH_RES, 0);
    case PROTOCOL::ZONE_SNIPER_ATTACK_REQ: return Result(PROTOCOL::ZONE_SNIPER_ATTACK_RES, 0);
    case PROTOCOL::ZONE_PLAYER_EQUIP_REQ: return Result(PROTOCOL::ZONE_PLAYER_EQUIP_RES, 0);
    case PROTOCOL::ZONE_PLAYER_STOP_REQ: return Result(PROTOCOL::ZONE_PLAYER_STOP_RES, 0);
    case PROTOCOL::ZONE_PLAYER_HIDE_REQ: return Result(PROTOCOL::ZONE_PLAYER_HIDE_RES, 0);
    case PROTOCOL::BATTLE_ESCAPE_REQ: return Result(PROTOCOL::BATTLE_ESCAPE_RES, 0);
    case PROTOCOL::SKILL_USE_REQ: return Result(PROTOCOL::SKILL_USE_RES, 0);
    case PROTOCOL::SKILL_BOX_REQ: return Result(PROTOCOL::SKILL_BOX_RES, 0);
    // The start answer has no payload: a refusal is the answer without the
    // match that would follow it.
    case PROTOCOL::TUTORIAL_START_REQ: return Make(PROTOCOL::TUTORIAL_START_RES);
    case PROTOCOL::TUTORIAL_PROGRESS_REQ: return Result(PROTOCOL::TUTORIAL_PROGRESS_RES, kNoTutorialStep);
    default: return std::nullopt;
  }
}

void Match::AnswerFailure(int32_t m, PROTOCOL id) {
  // Zone data has no failure form: the player is told where it is.
  if (id == PROTOCOL::ZONE_DATA_REQ) return SendTo(m, ZoneData(m));
  if (auto answer = FailureAnswer(id)) SendTo(m, std::move(*answer));
}

// ---------------------------------------------------------------- zone

void Match::OnMove(int32_t mi, CPacket& p) {
  const int32_t target = p.pop_int32();
  Member& m = members_[static_cast<size_t>(mi)];
  Player& body = *m.body;
  const int32_t slot = map_->Slot(target);
  const auto& near = map_->zones[static_cast<size_t>(m.slot)].near;
  const bool neighbour = slot >= 0 && std::find(near.begin(), near.end(), slot) != near.end();
  const auto vehicle = body.Inventory->VehicleItem();
  const bool wrecked = body.Inventory->VehicleIdx > 0 && vehicle && vehicle->Durability <= 0.0f;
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
    seconds *= 1.0 - Or(c ? c->Value2 : 0.0f, 25.0f) / 100.0;
  }
  if (m.skillEndsAt > now_ && body.Class == PlayerClassType::CAR_RACER)
    seconds /= 1.0 + Or(world_->Class(PlayerClassType::CAR_RACER).Value1, 50.0f) / 100.0;
  m.searchDoneAt = -1.0;
  m.moving = true;
  m.moveTo = slot;
  m.moveDoneAt = now_ + std::max(seconds, settings_.tickSeconds);
}

void Match::OnZoneData(int32_t mi, CPacket& p) {
  p.pop_int32();  // the zone the client believes it is in; it is told the real one
  SendTo(mi, ZoneData(mi));
  if (desc_.tutorial) tutorial_.zoneDataServed = true;
}

void Match::OnMap(int32_t mi) {
  if (!members_[static_cast<size_t>(mi)].alive) return AnswerFailure(mi, PROTOCOL::ZONE_MAP_REQ);
  SendTo(mi, MapView(mi));
}

void Match::OnPickup(int32_t mi, CPacket& p) {
  const int32_t zone = p.pop_int32();
  const int32_t index = p.pop_int32();
  Member& m = members_[static_cast<size_t>(mi)];
  auto& inv = *m.body->Inventory;
  auto& floor = zoneItems_[static_cast<size_t>(m.slot)];
  const auto it = std::find_if(floor.begin(), floor.end(), [&](const auto& item) { return item->Index == index; });
  if (!m.alive || m.battle >= 0 || m.moving || InBox(mi) || zone != map_->zones[static_cast<size_t>(m.slot)].id ||
      it == floor.end()) {
    return AnswerFailure(mi, PROTOCOL::ZONE_PICKUP_ITEM_REQ);
  }
  std::shared_ptr<Item> item = *it;
  std::vector<std::shared_ptr<Item>> putDown;
  if (item->Type == ItemType::VEHICLE) {
    if (!VehicleCarries(inv, world_->Vehicle(item->ID).Capacity)) return AnswerFailure(mi, PROTOCOL::ZONE_PICKUP_ITEM_REQ);
    floor.erase(it);
    if (inv.VehicleIdx > 0)
      if (auto old = inv.RemoveItem(inv.VehicleIdx)) putDown.push_back(std::move(old));
    m.body->IsStop = false;
  } else {
    const int32_t units = UnitsThatFit(inv, *item);
    if (units <= 0) return AnswerFailure(mi, PROTOCOL::ZONE_PICKUP_ITEM_REQ);
    if (units < item->Count) {
      // Take what fits; the rest stays as a stack of its own.
      auto rest = std::make_shared<Item>(*item);
      rest->Index = nextItemIndex_++;
      rest->Count = item->Count - units;
      item = std::make_shared<Item>(*item);
      item->Count = units;
      *it = std::move(rest);
    } else {
      floor.erase(it);
    }
    if (item->Type == ItemType::VEST && inv.VestIdx > 0)
      if (auto old = inv.RemoveItem(inv.VestIdx)) putDown.push_back(std::move(old));
  }
  CPacket reply = Make(PROTOCOL::ZONE_PICKUP_ITEM_RES);
  reply.push(1);
  reply.push_object(*item);
  inv.AddItem(item, true);
  for (auto& old : putDown) floor.push_back(std::move(old));
  SendTo(mi, std::move(reply));
  SendZoneItems(m.slot);
}

void Match::OnDrop(int32_t mi, CPacket& p) {
  const int32_t zone = p.pop_int32();
  const int32_t index = p.pop_int32();
  Member& m = members_[static_cast<size_t>(mi)];
  auto& inv = *m.body->Inventory;
  if (!m.alive || m.battle >= 0 || zone != map_->zones[static_cast<size_t>(m.slot)].id || !inv.GetItem(index))
    return AnswerFailure(mi, PROTOCOL::ZONE_DROP_ITEM_REQ);
  if (index == inv.VehicleIdx) m.body->IsStop = false;
  auto item = inv.RemoveItem(index);
  zoneItems_[static_cast<size_t>(m.slot)].push_back(item);
  CPacket reply = Make(PROTOCOL::ZONE_DROP_ITEM_RES);
  reply.push(1);
  reply.push(index);
  SendTo(mi, std::move(reply));
  SendZoneItems(m.slot);
}

void Match::OnEquip(int32_t mi, CPacket& p) {
  const int32_t index = p.pop_int32();
  const int32_t slot = p.pop_int32();
  const int32_t equip = p.pop_int32();
  Member& m = members_[static_cast<size_t>(mi)];
  auto& inv = *m.body->Inventory;
  const auto item = inv.GetItem(index);
  if (!m.alive || !item) return AnswerFailure(mi, PROTOCOL::ZONE_PLAYER_EQUIP_REQ);
  const int32_t v = equip == 1 ? index : 0;
  // The same slot rules as the client applies to this answer.
  switch (item->Type) {
    case ItemType::ARMOR: inv.ArmorIdx = v; break;
    case ItemType::WEAPON: inv.WeaponIdx = v; break;
    case ItemType::VEHICLE:
      if (v == 0 || inv.VehicleIdx != v) m.body->IsStop = false;
      inv.VehicleIdx = v;
      break;
    case ItemType::VEST: inv.VestIdx = v; break;
    case ItemType::CONSUMABLE:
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
  CPacket reply = Make(PROTOCOL::ZONE_PLAYER_EQUIP_RES);
  reply.push(1);
  reply.push(index);
  reply.push(slot);
  reply.push(equip);
  SendTo(mi, std::move(reply));
}

void Match::OnStop(int32_t mi, CPacket& p) {
  const int32_t vehicleIdx = p.pop_int32();
  Member& m = members_[static_cast<size_t>(mi)];
  Player& body = *m.body;
  bool ok = m.alive && m.battle < 0 && !m.moving;
  if (ok && !body.IsStop) {
    // Only a running vehicle with an engine can be switched off.
    const auto vehicle = body.Inventory->VehicleItem();
    ok = body.Inventory->VehicleIdx > 0 && vehicleIdx == body.Inventory->VehicleIdx && vehicle &&
         vehicle->Durability > 0.0f && world_->Vehicle(vehicle->ID).Engine;
  }
  if (!ok) return AnswerFailure(mi, PROTOCOL::ZONE_PLAYER_STOP_REQ);
  body.IsStop = !body.IsStop;
  CPacket reply = Make(PROTOCOL::ZONE_PLAYER_STOP_RES);
  reply.push(1);
  reply.push(body.IsStop ? 1 : 0);
  SendTo(mi, std::move(reply));
}

void Match::OnHide(int32_t mi) {
  Member& m = members_[static_cast<size_t>(mi)];
  Player& body = *m.body;
  bool ok = m.alive && m.battle < 0 && !m.moving;
  if (ok && !body.IsHide) ok = map_->zones[static_cast<size_t>(m.slot)].hide;
  if (!ok) return AnswerFailure(mi, PROTOCOL::ZONE_PLAYER_HIDE_REQ);
  body.IsHide = !body.IsHide;
  if (!body.IsHide) m.standoffAt = now_ + settings_.encounterDelay;
  CPacket reply = Make(PROTOCOL::ZONE_PLAYER_HIDE_RES);
  reply.push(1);
  reply.push(body.IsHide ? 1 : 0);
  SendTo(mi, std::move(reply));
}

void Match::OnNpcBattle(int32_t mi, CPacket& p) {
  const int32_t kind = p.pop_int32();
  Member& m = members_[static_cast<size_t>(mi)];
  int32_t found = -1;
  for (size_t c = 0; c < creatures_.size() && found < 0; ++c)
    if (creatures_[c].alive && creatures_[c].battle < 0 && creatures_[c].slot == m.slot && creatures_[c].npcId == kind)
      found = static_cast<int32_t>(c);
  if (!m.alive || m.battle >= 0 || m.moving || InBox(mi) || found < 0)
    return AnswerFailure(mi, PROTOCOL::ZONE_NPC_BATTLE_REQ);
  SendTo(mi, Result(PROTOCOL::ZONE_NPC_BATTLE_RES, 1));
  StartBattle({false, mi}, {true, found});
}

// ---------------------------------------------------------------- sniping

void Match::OnSniperSearch(int32_t mi) {
  Member& m = members_[static_cast<size_t>(mi)];
  const auto& weapon = world_->Weapon(WeaponOf({false, mi}));
  if (!m.alive || m.battle >= 0 || m.moving || weapon.Scope <= 0 || m.searchDoneAt >= 0)
    return AnswerFailure(mi, PROTOCOL::ZONE_SNIPER_SEARCH_REQ);
  double seconds = weapon.Speed;
  if (m.body->Class == PlayerClassType::SNIPER)
    seconds = seconds + seconds * world_->Class(PlayerClassType::SNIPER).Value2 * -0.01;
  m.searchDoneAt = now_ + std::max(settings_.tickSeconds, seconds * settings_.searchScale);
}

void Match::SniperResult(int32_t mi) {
  const Member& m = members_[static_cast<size_t>(mi)];
  const auto& weapon = world_->Weapon(WeaponOf({false, mi}));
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
    if (!c.alive || c.zombie) continue;
    const int32_t d = MapGroup::Distance(here, map_->zones[static_cast<size_t>(c.slot)].at);
    if (d <= reach) targets.push_back({c.body->Name, 0, c.npcId, map_->zones[static_cast<size_t>(c.slot)].id, d});
  }
  std::stable_sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) { return a.distance < b.distance; });
  if (targets.size() > 10) targets.resize(10);
  Member& mm = members_[static_cast<size_t>(mi)];
  mm.sniperTargets.clear();
  CPacket reply = Make(PROTOCOL::ZONE_SNIPER_SEARCH_RES);
  reply.push(1);
  reply.push(static_cast<int32_t>(targets.size()));
  for (const auto& t : targets) {
    reply.push(t.name);
    reply.push(t.id);
    reply.push(t.subId);
    reply.push(t.zone);
    mm.sniperTargets.push_back({t.id, t.subId, t.name, t.zone});
  }
  SendTo(mi, std::move(reply));
}

void Match::OnSniperAttack(int32_t mi, CPacket& p) {
  const int32_t id = p.pop_int32();
  const int32_t subId = p.pop_int32();
  const int32_t zone = p.pop_int32();
  Member& m = members_[static_cast<size_t>(mi)];
  std::erase_if(m.sniperTargets, [&](const auto& t) { return t.ID == id && t.SubID == subId; });
  const auto& weapon = world_->Weapon(WeaponOf({false, mi}));
  auto& inv = *m.body->Inventory;
  if (!m.alive || m.battle >= 0 || m.moving || weapon.Scope <= 0 || !inv.GetBullet(weapon.BulletID) ||
      m.sniperReadyAt > now_)
    return AnswerFailure(mi, PROTOCOL::ZONE_SNIPER_ATTACK_REQ);
  const int32_t slot = map_->Slot(zone);
  Fighter target;
  if (id > 0) {
    const int32_t t = MemberIndex(id);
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
  if (target.index < 0 || slot < 0 || MapGroup::Distance(here, map_->zones[static_cast<size_t>(slot)].at) > reach) {
    SendTo(mi, Result(PROTOCOL::ZONE_SNIPER_ATTACK_RES, 2));
    return;
  }
  if (!target.creature && (Hidden(target.index) || InBox(target.index))) {
    CPacket reply = Result(PROTOCOL::ZONE_SNIPER_ATTACK_RES, 3);
    reply.push(NameOf(target));
    reply.push(0);
    SendTo(mi, std::move(reply));
    return;
  }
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
  if (!rng_.Percent(std::clamp(accuracy - dodge, 5.0, 95.0))) {
    SendTo(mi, Result(PROTOCOL::ZONE_SNIPER_ATTACK_RES, 4));
    if (!target.creature) SendTo(target.index, Result(PROTOCOL::GAME_SNIPER_NOTIFY, 0));
    return;
  }
  int32_t damage = rng_.Range(std::min(weapon.MinDamage, weapon.MaxDamage), std::max(weapon.MinDamage, weapon.MaxDamage));
  if (rng_.Percent(weapon.Critical)) damage = static_cast<int32_t>(damage * settings_.criticalFactor);
  damage = std::max(1, static_cast<int32_t>(damage * DamagePercent(target) / 100.0f));
  if (!target.creature) {
    CPacket notice = Result(PROTOCOL::GAME_SNIPER_NOTIFY, 1);
    notice.push_float(static_cast<float>(damage));
    notice.push(map_->zones[static_cast<size_t>(m.slot)].id);
    SendTo(target.index, std::move(notice));
  }
  Hit(target, damage, false);
  const bool killed = Body(target).Health <= 0.0f;
  CPacket reply = Result(PROTOCOL::ZONE_SNIPER_ATTACK_RES, 1);
  reply.push_float(static_cast<float>(damage));
  reply.push(NameOf(target));
  reply.push(target.creature ? 1 : 0);
  reply.push(killed ? 1 : 0);
  SendTo(mi, std::move(reply));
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
  if (!m.alive || m.battle < 0 || body.EscapeCount <= 0) return AnswerFailure(mi, PROTOCOL::BATTLE_ESCAPE_REQ);
  --body.EscapeCount;  // a refused escape costs one too
  std::vector<int32_t> ways;
  for (const int32_t n : map_->zones[static_cast<size_t>(m.slot)].near)
    if (n >= 0) ways.push_back(n);
  const bool runs = VehicleRuns(body);
  double chance = EscapeChance(settings_, runs ? world_->Vehicle(body.Inventory->VehicleItem()->ID).Dodge : 0.0f, runs);
  if (m.effects.count(ConsumableType::SMOKE_BOMB)) {
    const auto* smoke = world_->Consumable(ConsumableType::SMOKE_BOMB);
    chance = std::min(95.0, chance + Or(smoke ? smoke->Value2 : 0.0f, 50.0f));
  }
  if (m.escapeReadyAt > now_ || ways.empty() || !rng_.Percent(chance)) {
    m.escapeReadyAt = now_ + settings_.escapeCooldown;
    return AnswerFailure(mi, PROTOCOL::BATTLE_ESCAPE_REQ);
  }
  const bool dropAll = EscapeDropsAll(runs);
  const int32_t from = m.slot;
  if (dropAll) DropEverything(body, from, true);
  m.moveTo = rng_.Pick(ways);
  CPacket reply = Make(PROTOCOL::BATTLE_ESCAPE_RES);
  reply.push(1);
  reply.push(dropAll ? 1 : 0);
  reply.push(body.EscapeCount);
  SendTo(mi, std::move(reply));
  const Battle& battle = battles_[static_cast<size_t>(m.battle)];
  const Fighter other = battle.side[0] == Fighter{false, mi} ? battle.side[1] : battle.side[0];
  CPacket result = Make(PROTOCOL::BATTLE_RESULT_NOTIFY);
  result.push_int16(static_cast<int16_t>(BattleResult::ESCAPE));
  result.push(NameOf(other));
  result.push(IdOf(other));
  result.push(map_->zones[static_cast<size_t>(m.moveTo)].id);
  SendTo(mi, std::move(result));
  ExitBattle(m.battle, mi, BattleResult::ESCAPE);
  body.State = PlayerState::ZONE;
  Arrive(mi, m.moveTo);
  if (dropAll) SendZoneItems(from);
}

// ---------------------------------------------------------------- skills

void Match::OnSkillUse(int32_t mi, CPacket& p) {
  const int32_t kind = p.pop_int32();
  const int32_t index = p.pop_int32();
  Member& m = members_[static_cast<size_t>(mi)];
  if (!m.alive) return AnswerFailure(mi, PROTOCOL::SKILL_USE_REQ);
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
      if (m.effects.count(type)) return AnswerFailure(mi, PROTOCOL::SKILL_USE_REQ);
      break;
  }
  // Everybody in the zone sees it used.
  CPacket use = Make(PROTOCOL::SKILL_USE_RES);
  use.push(1);
  use.push(1);
  use.push(static_cast<int32_t>(type));
  use.push(body.Name);
  use.push(body.ID);
  SendToZone(m.slot, use, mi);
  if (type != ConsumableType::LARGE_BOX) body.Inventory->RemoveConsum(type, 1);

  auto effect = [&](auto&&... fields) {
    CPacket packet = Make(PROTOCOL::SKILL_EFFECT_NOTIFY);
    packet.push(1);
    packet.push(static_cast<int32_t>(type));
    (packet.push(fields), ...);
    return packet;
  };
  const double seconds = std::max(1.0, static_cast<double>(Or(kind->Value1, 20.0f))) * settings_.effectScale;
  switch (type) {
    case ConsumableType::LARGE_BOX:
      (*body.ActiveItem)[type] = 1;
      body.IsHide = false;
      SendTo(mi, effect(0, body.Name));
      break;
    case ConsumableType::MEDICAL_KIT:
    case ConsumableType::FIRST_AID:
    case ConsumableType::BANDAGE: {
      const auto heal = static_cast<int32_t>(body.MaxHealth * kind->Value1 * 0.01f);
      body.Health = std::min(body.MaxHealth, body.Health + static_cast<float>(heal));
      SendToZone(m.slot, effect(body.ID, body.Name), mi);
      break;
    }
    case ConsumableType::GRENADE:
    case ConsumableType::FIRE_BOMB: {
      std::vector<Fighter> targets;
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
        if (!Alive(t)) continue;
        if (type == ConsumableType::GRENADE) {
          const int32_t base = static_cast<int32_t>(Or(kind->Value1, 35.0f));
          const int32_t damage = std::max(1, base + rng_.Range(0, static_cast<int32_t>(kind->Value2)));
          CPacket packet = Make(PROTOCOL::SKILL_EFFECT_NOTIFY);
          packet.push(1);
          packet.push(static_cast<int32_t>(type));
          packet.push(IdOf(t));
          packet.push(NameOf(t));
          packet.push(damage);
          SendToZone(m.slot, packet, mi);
          Hit(t, damage, false);
          if (Body(t).Health <= 0.0f) {
            if (t.creature) KillCreature(t.index, mi);
            else Kill(t.index, DeathType::USER, {false, mi});
          }
        } else if (!t.creature) {
          Member& victim = members_[static_cast<size_t>(t.index)];
          victim.burnDamage = static_cast<int32_t>(Or(kind->Value1, 6.0f));
          const double tick = Or(kind->Value3, 2.0f);
          victim.burnLeft = std::max(1, static_cast<int32_t>(Or(kind->Value2, 10.0f) / tick));
          victim.burnNextAt = now_;
          victim.burnBy = mi;
        } else {
          // A creature just burns down at once.
          const auto damage = static_cast<int32_t>(Or(kind->Value1, 6.0f) * Or(kind->Value2, 10.0f) / Or(kind->Value3, 2.0f));
          CPacket packet = Make(PROTOCOL::SKILL_EFFECT_NOTIFY);
          packet.push(1);
          packet.push(static_cast<int32_t>(type));
          packet.push(0);
          packet.push(NameOf(t));
          packet.push(damage);
          SendTo(mi, packet);
          Hit(t, damage, false);
          if (Body(t).Health <= 0.0f) KillCreature(t.index, mi);
        }
      }
      break;
    }
    case ConsumableType::WELDER:
      m.repairDoneAt = now_ + std::max(1.0, static_cast<double>(Or(kind->Value2, 8.0f)) * settings_.effectScale);
      m.repairByWelder = true;
      SendTo(mi, effect(0, body.Name));
      break;
    case ConsumableType::VACCINE:
      // The client counts Value1 seconds down on its own clock: no scaling.
      m.vaccineUntil = now_ + Or(kind->Value1, 60.0f);
      SendTo(mi, [&] {
        CPacket packet = Make(PROTOCOL::SKILL_EFFECT_NOTIFY);
        packet.push(1);
        packet.push(static_cast<int32_t>(type));
        return packet;
      }());
      break;
    default:
      // Smoke, flash, adrenaline, drink, painkiller: timed, announced when over.
      m.effects[type] = now_ + seconds;
      (*body.ActiveItem)[type] = 1;
      break;
  }
}

void Match::UseClassSkill(int32_t mi) {
  Member& m = members_[static_cast<size_t>(mi)];
  Player& body = *m.body;
  const auto& cls = world_->Class(body.Class);
  const auto vehicle = body.Inventory->VehicleItem();
  bool ok = cls.Active && !body.IsCoolTime && StateAllows(cls.State, body.State) && !m.moving && m.repairDoneAt < 0;
  if (ok && body.Class == PlayerClassType::MECHANIC)
    ok = vehicle && vehicle->Durability < static_cast<float>(world_->Vehicle(vehicle->ID).Durability);
  if (ok && body.Class == PlayerClassType::CAR_RACER) ok = VehicleRuns(body);
  if (!ok) return AnswerFailure(mi, PROTOCOL::SKILL_USE_REQ);
  CPacket use = Make(PROTOCOL::SKILL_USE_RES);
  use.push(1);
  use.push(0);
  use.push(static_cast<int32_t>(body.Class));
  use.push(body.Name);
  use.push(body.ID);
  SendToZone(m.slot, use, mi);
  body.IsCoolTime = true;
  m.coolDoneAt = now_ + std::max(1.0, cls.CoolTime * settings_.cooldownScale);
  switch (body.Class) {
    case PlayerClassType::MECHANIC:
      m.repairDoneAt = now_ + std::max(1.0, static_cast<double>(Or(cls.Value2, 10.0f)) * settings_.effectScale);
      m.repairByWelder = false;
      break;
    case PlayerClassType::CAR_RACER:
      m.skillEndsAt = now_ + Or(cls.Value4, 30.0f) * settings_.effectScale;
      body.ActiveSkill = true;
      break;
    case PlayerClassType::SNIPER:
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
  if (!m.alive || !InBox(mi)) return AnswerFailure(mi, PROTOCOL::SKILL_BOX_REQ);
  (*m.body->ActiveItem)[ConsumableType::LARGE_BOX] = 0;
  m.body->Inventory->RemoveConsum(ConsumableType::LARGE_BOX, 1);
  SendTo(mi, Result(PROTOCOL::SKILL_BOX_RES, 1));
  CPacket packet = Make(PROTOCOL::SKILL_EFFECT_NOTIFY);
  packet.push(1);
  packet.push(static_cast<int32_t>(ConsumableType::LARGE_BOX));
  packet.push(1);
  packet.push(m.body->Name);
  SendTo(mi, std::move(packet));
  m.standoffAt = now_ + settings_.encounterDelay;
}

// ---------------------------------------------------------------- leaving

void Match::Leave(int32_t playerId) {
  const int32_t mi = MemberIndex(playerId);
  if (mi < 0) return;
  Member& m = members_[static_cast<size_t>(mi)];
  m.detached = true;
  if (m.alive && started_ && !over_) Kill(mi, DeathType::OTHER, {});
}

void Match::Detach(int32_t playerId) {
  const int32_t mi = MemberIndex(playerId);
  if (mi >= 0) members_[static_cast<size_t>(mi)].detached = true;
}

}  // namespace RedzoneMatch
