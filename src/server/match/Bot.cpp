/*
 * Chooses the next action of a computer-controlled player and returns it as a request packet, or
 * nullopt for none. Think sets the pace and passes on to InBattle or InZone. Both are priority
 * lists where an earlier check that yields a packet ends the turn, so the order of the checks
 * shapes the behaviour. InZone falls back on Equip, Loot and Travel, and InBattle on Equip. The
 * match is read as const, so the effect of a request shows up at a later think.
 */
#include "server/match/Bot.h"

#include <algorithm>
#include <cmath>

#include "server/match/Match.h"

namespace RedzoneMatch {

using GameStruct::ConsumableType;
using GameStruct::GameMode;
using GameStruct::Item;
using GameStruct::ItemType;
using GameStruct::Player;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;
using GameStruct::Point;
using Kestrel::CPacket;

namespace {

// A request exactly as it would arrive from a client's socket.
template <class M>
CPacket Request(const M& request) {
  CPacket packet = request.Build();
  packet.record_size();
  // Copies the bytes up to position, not the whole buffer, so nothing behind the message is passed
  // on. record_size has to run first because it works on packet, not on the copy.
  CPacket::Bytes bytes(packet.buffer().begin(), packet.buffer().begin() + packet.position);
  return CPacket(std::move(bytes), nullptr);
}

// Without matching bullets in the inventory a weapon is rated by NoneDPS, so a strong but empty
// gun can lose to a weaker loaded one. Callers pass id 0 when no weapon is equipped. A score that
// is not finite becomes 0, since NaN would make later comparisons false.
float WeaponScore(const MatchWorld& world, const GameStruct::Inventory& inv, int32_t weaponId) {
  const auto& w = world.Weapon(weaponId);
  const bool ammo = w.BulletID != 0 && inv.GetBullet(w.BulletID);
  const float score = ammo ? w.DPS() : w.NoneDPS();
  return std::isfinite(score) ? score : 0.0f;
}

bool IsHealing(ConsumableType t) {
  return t == ConsumableType::MEDICAL_KIT || t == ConsumableType::FIRST_AID || t == ConsumableType::BANDAGE;
}

// A type the world has no entry for is not usable.
bool Usable(const MatchWorld& world, ConsumableType type, PlayerState state) {
  const auto* c = world.Consumable(type);
  return c && (c->State == PlayerState::ALL || c->State == state);
}

}  // namespace

// The traits are drawn once per bot and later scale its chances and thresholds. Their ranges stop
// short of 0 and 1, so the chances built from them do not drop to zero.
Bot::Bot(Random& rng) {
  aggression = rng.Real(0.1, 0.9);
  caution = rng.Real(0.1, 0.9);
  greed = rng.Real(0.2, 0.9);
  thinkFactor = rng.Real(0.7, 1.4);
}

std::optional<CPacket> Bot::Think(const Match& match, int32_t member, Random& rng) {
  if (match.Now() < nextAt_) return std::nullopt;
  // Set before the checks below, so a think that ends without a request uses up its turn as well.
  // The delay is between 0.56 (0.7 * 0.8) and 1.68 (1.4 * 1.2) times botThink and is rolled anew
  // each time, which keeps bots from acting in step.
  nextAt_ = match.Now() + match.Settings().botThink * thinkFactor * rng.Real(0.8, 1.2);
  const auto& m = match.Members()[static_cast<size_t>(member)];
  if (!m.alive) return std::nullopt;
  if (m.battle >= 0) return InBattle(match, member, rng);
  return InZone(match, member, rng);
}

std::optional<CPacket> Bot::InBattle(const Match& match, int32_t member, Random& rng) {
  const auto& m = match.Members()[static_cast<size_t>(member)];
  const Player& me = *m.body;
  const auto& inv = *me.Inventory;
  const MatchWorld& world = match.World();
  // Health as a percentage; the lower bound of 1 on the maximum avoids a division by zero.
  const float health = me.Health / std::max(1.0f, me.MaxHealth) * 100.0f;
  // Heal first when it is safe enough to spend the moment.
  if (health < 45.0f)
    for (const auto& item : inv.ItemList)
      if (item->Type == ItemType::CONSUMABLE && IsHealing(item->ConsumType) &&
          Usable(world, item->ConsumType, PlayerState::BATTLE))
        return Request(Messages::SkillUseReq{.type = 1, .index = item->Index});
  // A caution of 0.1 flees below 18.5 percent health, one of 0.9 below 46.5.
  const double fleeAt = 15.0 + caution * 35.0;
  if (health < fleeAt && me.EscapeCount > 0 && m.escapeReadyAt <= match.Now()) {
    // Smoke comes before the escape. Once its effect is listed in m.effects, a later think passes
    // this check and sends the escape request.
    if (const auto smoke = inv.GetConsum(ConsumableType::SMOKE_BOMB);
        smoke && !m.effects.count(ConsumableType::SMOKE_BOMB) && Usable(world, ConsumableType::SMOKE_BOMB, PlayerState::BATTLE))
      return Request(Messages::SkillUseReq{.type = 1, .index = smoke->Index});
    return Request(Messages::BattleEscapeReq{});
  }
  // Gives a chance of 4 to 36 percent per think. The types are tried in the order listed, and one
  // whose effect is already active is skipped, so it is not wasted.
  if (rng.Percent(aggression * 40.0))
    for (const auto type : {ConsumableType::GRENADE, ConsumableType::FIRE_BOMB, ConsumableType::FLASH_BOMB,
                            ConsumableType::ADRENALINE_SYRINGE, ConsumableType::PAINKILLER})
      if (const auto item = inv.GetConsum(type); item && !m.effects.count(type) && Usable(world, type, PlayerState::BATTLE))
        return Request(Messages::SkillUseReq{.type = 1, .index = item->Index});
  const auto& cls = world.Class(me.Class);
  // The class skill is sent as type 0 with no item index, while type 1 names an inventory item.
  if (me.Class == PlayerClassType::SPECIAL_FORCES && cls.Active && !me.IsCoolTime &&
      (cls.State == PlayerState::ALL || cls.State == PlayerState::BATTLE))
    return Request(Messages::SkillUseReq{.type = 0, .index = 0});
  if (const auto weapon = Equip(match, member)) return weapon;
  return std::nullopt;
}

// Asks for one change per think, a better weapon before armor, vest or vehicle. Further changes
// follow at later thinks.
std::optional<CPacket> Bot::Equip(const Match& match, int32_t member) {
  const auto& m = match.Members()[static_cast<size_t>(member)];
  const auto& inv = *m.body->Inventory;
  const MatchWorld& world = match.World();
  const auto current = inv.WeaponItem();
  float best = current ? WeaponScore(world, inv, current->ID) : WeaponScore(world, inv, 0);
  int32_t bestIdx = 0;
  for (const auto& item : inv.ItemList)
    if (item->Type == ItemType::WEAPON && item->Index != inv.WeaponIdx) {
      const float score = WeaponScore(world, inv, item->ID);
      // The margin of 5 percent prevents swapping between near-equal weapons. Against a best of
      // 20, a score of 20.5 is not enough but 22 is, and the next candidate then has to beat 23.1.
      if (score > best * 1.05f) best = score, bestIdx = item->Index;
    }
  // 0 means nothing found, just as it means an empty slot in ArmorIdx and the like, so it cannot
  // serve as the Index of a real item.
  if (bestIdx) return Request(Messages::ZonePlayerEquipReq{.index = bestIdx, .slot = 0, .equip = 1});
  for (const auto& item : inv.ItemList) {
    if (item->Type == ItemType::ARMOR && inv.ArmorIdx == 0)
      return Request(Messages::ZonePlayerEquipReq{.index = item->Index, .slot = 0, .equip = 1});
    if (item->Type == ItemType::VEST && inv.VestIdx == 0)
      return Request(Messages::ZonePlayerEquipReq{.index = item->Index, .slot = 0, .equip = 1});
    if (item->Type == ItemType::VEHICLE && inv.VehicleIdx == 0 && item->Durability > 0.0f &&
        VehicleCarries(inv, item->Weight))
      return Request(Messages::ZonePlayerEquipReq{.index = item->Index, .slot = 0, .equip = 1});
  }
  return std::nullopt;
}

// Gives each item in the zone a value and asks for the highest. A vaccine in zombie mode is worth
// 10, a vehicle 9, bullets 7, healing 5.5, armor 5 and a vest 4. An item left at 0 is not wanted.
std::optional<CPacket> Bot::Loot(const Match& match, int32_t member) {
  const auto& m = match.Members()[static_cast<size_t>(member)];
  const auto& inv = *m.body->Inventory;
  const MatchWorld& world = match.World();
  const int32_t zone = match.Map().zones[static_cast<size_t>(m.slot)].id;
  const auto weapon = inv.WeaponItem();
  const float carried = weapon ? WeaponScore(world, inv, weapon->ID) : WeaponScore(world, inv, 0);
  const bool virus = match.Mode() == GameMode::ZOMBIE;
  int32_t bestIdx = 0;
  float bestValue = 0.0f;
  for (const auto& item : match.ZoneItems(m.slot)) {
    float value = 0.0f;
    switch (item->Type) {
      case ItemType::VEHICLE: {
        const auto current = inv.VehicleItem();
        const bool runs = current && current->Durability > 0.0f;
        // A working vehicle is wanted when the bot has none that runs, or when its Weight exceeds
        // the current one's by more than 5.
        if (item->Durability > 0.0f && (!runs || item->Weight > current->Weight + 5.0f) &&
            VehicleCarries(inv, world.Vehicle(item->ID).Capacity))
          value = 9.0f;
        break;
      }
      case ItemType::WEAPON: {
        bool have = false;
        for (const auto& own : inv.ItemList) have = have || (own->Type == ItemType::WEAPON && own->ID == item->ID);
        const auto& w = world.Weapon(item->ID);
        const float dps = std::max(std::isfinite(w.DPS()) ? w.DPS() : 0.0f, 0.0f);
        // A weapon of an ID not yet owned must beat the carried one by 10 percent. Its value grows
        // with damage: 20 DPS gives 8, and 30 gives 9, level with a vehicle.
        if (!have && dps > carried * 1.1f) value = 6.0f + dps / 10.0f;
        break;
      }
      case ItemType::BULLET:
        // Bullets count for any owned weapon that takes them, equipped or not.
        for (const auto& own : inv.ItemList)
          if (own->Type == ItemType::WEAPON && own->BulletID == item->ID) value = 7.0f;
        break;
      case ItemType::ARMOR: {
        const auto armor = inv.ArmorItem();
        if (!armor || item->Durability > armor->Durability) value = 5.0f;
        break;
      }
      case ItemType::VEST: {
        const auto vest = inv.VestItem();
        if (!vest || item->Durability > vest->Durability) value = 4.0f;
        break;
      }
      case ItemType::CONSUMABLE: {
        const auto own = inv.GetConsum(item->ConsumType);
        // Three of a kind are enough; the break leaves value at 0.
        if (own && own->Count >= 3) break;
        if (item->ConsumType == ConsumableType::VACCINE) value = virus ? 10.0f : 0.5f;
        else if (IsHealing(item->ConsumType)) value = 5.5f;
        else value = 2.0f + static_cast<float>(greed) * 2.0f;
        break;
      }
      default: break;
    }
    // Drops unwanted items and keeps the first of equal values.
    if (value <= bestValue) continue;
    // Vehicles are exempt because VehicleCarries has already judged them in their own case.
    if (item->Type != ItemType::VEHICLE && UnitsThatFit(inv, *item) <= 0) continue;
    bestValue = value;
    bestIdx = item->Index;
  }
  if (bestIdx) return Request(Messages::ZonePickupItemReq{.zoneId = zone, .index = bestIdx});
  return std::nullopt;
}

// Picks at random among neighbouring zones nearer to the final cell. When not urgent, zones
// outside the red zone qualify too: from distance 4, a neighbour also at 4 will do for a stroll
// but not for a flight.
std::optional<CPacket> Bot::Travel(const Match& match, int32_t member, Random& rng, bool urgent) {
  const auto& m = match.Members()[static_cast<size_t>(member)];
  const MapGroup& map = match.Map();
  const auto& here = map.zones[static_cast<size_t>(m.slot)];
  const Point goal = match.FinalCell();
  std::vector<int32_t> better, any;
  const int32_t now = MapGroup::Distance(here.at, goal);
  for (const int32_t n : here.near) {
    // A negative entry marks a missing neighbour and must not be used as an index.
    if (n < 0) continue;
    if (match.AerialTarget(n)) continue;
    any.push_back(n);
    const auto& cell = map.zones[static_cast<size_t>(n)];
    if (MapGroup::Distance(cell.at, goal) < now || (!match.InRedZone(n) && !urgent)) better.push_back(n);
  }
  // If no neighbour qualifies, any that is not an aerial target is taken. With none at all the bot
  // stays where it is.
  const auto& pool = !better.empty() ? better : any;
  if (pool.empty()) return std::nullopt;
  return Request(Messages::ZonePlayerMoveReq{.zoneId = map.zones[static_cast<size_t>(rng.Pick(pool))].id});
}

std::optional<CPacket> Bot::InZone(const Match& match, int32_t member, Random& rng) {
  const auto& m = match.Members()[static_cast<size_t>(member)];
  // A move, search or repair still in progress blocks new requests; a negative time means none is
  // running.
  if (m.moving || m.searchDoneAt >= 0 || m.repairDoneAt >= 0) return std::nullopt;
  const Player& me = *m.body;
  const auto& inv = *me.Inventory;
  const MatchWorld& world = match.World();
  const auto& cell = match.Map().zones[static_cast<size_t>(m.slot)];
  const bool danger = match.InRedZone(m.slot) || match.AerialTarget(m.slot);
  // Will the next ring swallow this zone?
  const SafeArea next = ShrinkTowards(match.Safe(), match.FinalCell());
  // Makes the bot leave early. With redZoneStart at 100, a cell outside the next, smaller area
  // counts as closing once the time is past 60.
  const bool closing = match.Now() > match.Settings().redZoneStart * 0.6 && !next.Contains(cell.at);
  const bool inBox = me.ActiveItem && me.ActiveItem->count(ConsumableType::LARGE_BOX) &&
                     me.ActiveItem->at(ConsumableType::LARGE_BOX) > 0;
  const float health = me.Health / std::max(1.0f, me.MaxHealth) * 100.0f;

  if (inBox) {
    // In the box the other choices below are out of reach; the bot comes out on danger or with a
    // 15 percent chance per think.
    if (danger || closing || rng.Percent(15)) return Request(Messages::SkillBoxReq{});
    return std::nullopt;
  }
  if (me.IsHide) {
    // The same request that hides the bot further down brings it out again here.
    if (danger || closing || rng.Percent(12)) return Request(Messages::ZonePlayerHideReq{});
    return std::nullopt;
  }
  if (health < 70.0f)
    for (const auto& item : inv.ItemList)
      if (item->Type == ItemType::CONSUMABLE && IsHealing(item->ConsumType) &&
          Usable(world, item->ConsumType, PlayerState::ZONE))
        return Request(Messages::SkillUseReq{.type = 1, .index = item->Index});
  // Taken once the virus is out and the protection of an earlier dose has run out.
  if (match.Mode() == GameMode::ZOMBIE && match.VirusReleased() && m.vaccineUntil < match.Now())
    if (const auto vaccine = inv.GetConsum(ConsumableType::VACCINE))
      return Request(Messages::SkillUseReq{.type = 1, .index = vaccine->Index});

  // A wrecked vehicle: mend it or leave it.
  if (const auto vehicle = inv.VehicleItem(); vehicle && vehicle->Durability <= 0.0f) {
    // Comes before the danger check, so a wreck is dealt with before the bot travels. Dropping it
    // is the last choice, after a welder and the mechanic's skill.
    if (const auto welder = inv.GetConsum(ConsumableType::WELDER))
      return Request(Messages::SkillUseReq{.type = 1, .index = welder->Index});
    if (me.Class == PlayerClassType::MECHANIC && !me.IsCoolTime)
      return Request(Messages::SkillUseReq{.type = 0, .index = 0});
    return Request(Messages::ZoneDropItemReq{.zoneId = cell.id, .index = vehicle->Index});
  }
  if (me.IsStop) return Request(Messages::ZonePlayerStopReq{.vehicleIdx = inv.VehicleIdx});
  // Returns even if Travel finds no way, so the bot does not start looting or fighting in a
  // threatened zone.
  if (danger || closing) return Travel(match, member, rng, true);

  if (auto equip = Equip(match, member)) return equip;
  if (auto loot = Loot(match, member)) return loot;

  // Snipe when the rifle is loaded; the answer to a search is read next time.
  const auto& weapon = world.Weapon(inv.WeaponItem() ? inv.WeaponItem()->ID : 0);
  if (weapon.Scope > 0 && inv.GetBullet(weapon.BulletID)) {
    // Targets come from a search sent at an earlier think. If the shot is not ready or the 70
    // percent roll fails, a new search may follow instead.
    if (!m.sniperTargets.empty() && m.sniperReadyAt <= match.Now() && rng.Percent(70)) {
      const auto& t = m.sniperTargets.front();
      return Request(Messages::ZoneSniperAttackReq{.id = t.ID, .subId = t.SubID, .zone = t.Zone});
    }
    if (rng.Percent(30)) return Request(Messages::ZoneSniperSearchReq{});
  }
  // A healthy bot attacks with a chance of 5 to 45 percent. It picks the first living creature in
  // its own zone that is not a zombie and not already in a battle.
  if (health > 60.0f && rng.Percent(aggression * 50.0))
    for (const auto& c : match.Creatures())
      if (c.alive && c.slot == m.slot && c.battle < 0 && !c.zombie)
        return Request(Messages::ZoneNpcBattleReq{.id = c.npcId});
  if (me.Class == PlayerClassType::SNIPER && weapon.Scope > 0 && !me.IsCoolTime && rng.Percent(20))
    return Request(Messages::SkillUseReq{.type = 0, .index = 0});
  // With a caution of 0.1 the bot hides below 53 percent health at a chance of 4 percent; with
  // 0.9, below 77 percent at 36. A carried box is used about half the time.
  if (cell.hide && health < 50.0f + caution * 30.0f && rng.Percent(caution * 40.0)) {
    if (const auto box = inv.GetConsum(ConsumableType::LARGE_BOX); box && rng.Percent(50))
      return Request(Messages::SkillUseReq{.type = 1, .index = box->Index});
    return Request(Messages::ZonePlayerHideReq{});
  }
  // Stay a while where the loot was, then move on.
  ++idleTicks_;
  // A greed of 0.2 gives a limit of 1, so the bot sets off at the second idle think; 0.9 gives 3,
  // so at the fourth. The roll can end the stay sooner, at 24 and 3 percent per think, so greedier
  // bots linger.
  if (idleTicks_ > 1 + static_cast<int32_t>(greed * 3.0) || rng.Percent((1.0 - greed) * 30.0)) {
    idleTicks_ = 0;
    return Travel(match, member, rng, false);
  }
  return std::nullopt;
}

}  // namespace RedzoneMatch
