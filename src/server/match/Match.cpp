/*
 * Builds a match from a world, settings and a list of entrants, then deals with what happens in
 * its zones: starting gear, arrivals, sounds, map views and the odds of a fight breaking out.
 * Players, creatures and floor items are tied together by slot, an index into the zones of the
 * chosen map group, and members and creatures are themselves referred to by index. The constructor
 * settles layout, members, teams and start zones in that order, and Start then hands out items and
 * sends the first packets. After that Arrive moves a member and tells those nearby, StepAwareness
 * reports changed sounds, and CheckEncounters may open a battle. Bots live in the same member list
 * as people but are filtered out wherever packets are sent.
 */
#include "server/match/Match.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "nrbf/Codecs.h"
#include "server/match/Bot.h"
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
using GameStruct::TeamType;
using Kestrel::CPacket;

namespace {


int32_t Dist(Point a, Point b) { return MapGroup::Distance(a, b); }

}  // namespace

// Modes without a case of their own share group 1000.
int32_t MapGroupFor(GameMode mode) {
  switch (mode) {
    case GameMode::TEAM: return 2000;
    case GameMode::ZOMBIE: return 3000;
    default: return 1000;
  }
}

MatchLayout PlanLayout(const MatchWorld& world, GameMode mode, int32_t startUsers) {
  return PlanLayoutOn(world, MapGroupFor(mode), mode, startUsers);
}

MatchLayout PlanTutorialLayout(const MatchWorld& world) {
  return PlanLayoutOn(world, kTutorialGroup, GameMode::SURVIVAL, 2);
}

// Lists the cells of the room's square grid that have no zone on the map. An unknown map group
// gives a layout with no closed zones rather than an error; the Match constructor is where that
// group is refused.
MatchLayout PlanLayoutOn(const MatchWorld& world, int32_t mapGroup, GameMode mode, int32_t startUsers) {
  MatchLayout layout;
  layout.mapGroup = mapGroup;
  layout.startUsers = startUsers;
  const auto it = world.groups.find(layout.mapGroup);
  if (it == world.groups.end()) return layout;
  const MapGroup& map = it->second;
  layout.roomOffset = map.min;
  const bool zombie = mode == GameMode::ZOMBIE;
  // ZOMBIE walks cells 3 to 11 and takes the shift off again, so x = 3 lands on the map's min.X
  // and x = 11 on min.X + 8, a 9 by 9 area. The other modes walk 0 to 14 with no shift, 15 by 15.
  const Point shift = zombie ? Point{3, 3} : Point{0, 0};
  const int32_t from = zombie ? 3 : 0;
  const int32_t to = zombie ? 12 : 15;
  for (int32_t y = from; y < to; ++y)
    for (int32_t x = from; x < to; ++x) {
      const Point coord = Point{x, y} - shift + layout.roomOffset;
      if (map.SlotAt(coord) < 0) layout.closedZones.push_back(coord);
    }
  return layout;
}

// rng_ is seeded from desc_, and members are initialised in the order the class declares them, so
// desc_ has to stay declared before rng_.
Match::Match(WorldPtr world, MatchSettings settings, MatchDescription description, IMatchOutput& output)
    : world_(std::move(world)), settings_(settings), desc_(std::move(description)), out_(output),
      rng_(desc_.seed) {
  if (desc_.tutorial) {
    // One player, one opponent, on the training map, everyone for himself.
    desc_.mode = GameMode::SURVIVAL;
    // The first entrant is kept and the others are dropped.
    if (desc_.players.size() > 1) desc_.players.resize(1);
    for (auto& entrant : desc_.players) entrant.playerClass = PlayerClassType::SNIPER;
    const int32_t group = desc_.layout.mapGroup;
    // A layout that came with the description survives only if it is for the training map and
    // already lists its closed zones; otherwise it is planned again here.
    if (group != kTutorialGroup || desc_.layout.closedZones.empty()) desc_.layout = PlanTutorialLayout(*world_);
    // AddBots fills up to this number, so one entrant gets exactly one bot as the opponent.
    desc_.layout.startUsers = 2;
  } else if (desc_.layout.mapGroup == 0 && desc_.layout.closedZones.empty()) {
    // Group 0 with no closed zones means nobody planned a layout yet. The wanted number of users
    // is carried over into the new one.
    desc_.layout = PlanLayout(*world_, desc_.mode, desc_.layout.startUsers);
  }
  const auto it = world_->groups.find(desc_.layout.mapGroup);
  if (it == world_->groups.end() || it->second.zones.empty())
    throw std::invalid_argument("match: map group " + std::to_string(desc_.layout.mapGroup) + " has no zones");
  // This points into the world's own table, so the world must outlive the match and its groups
  // must not change meanwhile.
  map_ = &it->second;
  minimapShift_ = desc_.mode == GameMode::ZOMBIE ? Point{3, 3} : Point{0, 0};
  // Runs parallel to map_->zones: the same slot indexes both.
  zoneItems_.resize(map_->zones.size());

  for (const auto& entrant : desc_.players) {
    // Ids of zero or less are refused, since creature bodies use id 0. When an id appears twice
    // the first entrant wins.
    if (entrant.id <= 0 || MemberIndex(entrant.id) >= 0) continue;
    Member m;
    m.body = std::make_unique<Player>(entrant.name, entrant.id);
    m.body->Class = entrant.playerClass;
    m.body->TeamType = entrant.team;
    m.reward = entrant.reward;
    members_.push_back(std::move(m));
  }
  // Bots come after the people and before AssignTeams, which needs the full member list to balance
  // the sides.
  AddBots();
  for (auto& m : members_) {
    Player& p = *m.body;
    p.Mode = desc_.mode;
    p.State = PlayerState::ZONE;
    p.Health = p.MaxHealth = 100.0f;
    p.EscapeCount = settings_.escapesPerMatch;
  }
  // The real head count replaces the planned one, as AddBots may have rounded it up or found more
  // entrants than planned.
  startUsers_ = static_cast<int32_t>(members_.size());
  desc_.layout.startUsers = startUsers_;
  AssignTeams();
  if (desc_.tutorial) {
    SetUpTutorial();
  } else {
    ChooseStartZones();
    SpawnLoot();
    if (desc_.mode != GameMode::ZOMBIE) SpawnCreatures();
  }

  // The red zone closes on a cell near the middle of the grid.
  safe_ = {map_->min.X, map_->max.X, map_->min.Y, map_->max.Y};
  // On a grid from 0 to 14 this is cell 7, 7. The cell may have no zone, so the search below
  // widens its radius from 1 until it finds at least one. It ends because a map without zones was
  // refused above.
  const Point centre{(map_->min.X + map_->max.X) / 2, (map_->min.Y + map_->max.Y) / 2};
  std::vector<int32_t> central;
  for (int32_t radius = 1; central.empty(); ++radius)
    for (size_t s = 0; s < map_->zones.size(); ++s)
      if (Dist(map_->zones[s].at, centre) <= radius) central.push_back(static_cast<int32_t>(s));
  finalCell_ = map_->zones[static_cast<size_t>(rng_.Pick(central))].at;
  // RingsToClose needs both the full rectangle and the final cell, so the pick has to come first;
  // the ring times below build on its result.
  rings_ = RingsToClose(safe_, finalCell_);
  nextRingAt_ = RingTime(settings_, 1, rings_);
  // The first damage falls one period after the first ring closes, not together with it.
  nextRedDamageAt_ = nextRingAt_ + settings_.redZoneDamagePeriod;
  nextAerialAt_ = settings_.aerialStart;
  rainAt_ = rng_.Real(settings_.rainEarliest, settings_.rainLatest);
  nextStandoffAt_ = settings_.standoffInterval;
  // Supplies and virus damage are both timed from the release of the virus, not from the start of
  // the match.
  nextSupplyAt_ = settings_.virusRelease + settings_.supplyFirst;
  nextVirusDamageAt_ = settings_.virusRelease + settings_.virusSpreadPeriod;
}

Match::~Match() = default;

// Returns -1 for an unknown id, which the constructor and AddBots use to test whether an id is
// still free.
int32_t Match::MemberIndex(int32_t playerId) const {
  for (size_t i = 0; i < members_.size(); ++i)
    if (members_[i].body->ID == playerId) return static_cast<int32_t>(i);
  return -1;
}

// ---------------------------------------------------------------- output

bool Match::Wants(int32_t member) const {
  // A finished member still counts here, so SendTo reaches players who are out of the match, while
  // SendToZone skips them.
  const Member& m = members_[static_cast<size_t>(member)];
  return !m.bot && !m.detached;
}

void Match::SendTo(int32_t member, CPacket packet) {
  if (Wants(member)) out_.Send(members_[static_cast<size_t>(member)].body->ID, std::move(packet));
}

void Match::SendToAll(const CPacket& packet, bool includeFinished) {
  for (size_t i = 0; i < members_.size(); ++i) {
    const Member& m = members_[i];
    if (m.bot || m.detached || (m.finished && !includeFinished)) continue;
    out_.Send(m.body->ID, packet);
  }
}

// alsoMember gets the packet wherever it stands, but it is still passed over if it is a bot,
// detached or finished.
void Match::SendToZone(int32_t slot, const CPacket& packet, int32_t alsoMember) {
  for (size_t i = 0; i < members_.size(); ++i) {
    const Member& m = members_[i];
    if (m.bot || m.detached || m.finished) continue;
    if (m.slot == slot || static_cast<int32_t>(i) == alsoMember) out_.Send(m.body->ID, packet);
  }
}

// ---------------------------------------------------------------- setup

void Match::AddBots() {
  // A planned size of 0 falls back to the configured match size. The next lines never let the size
  // drop below the people already in, and make it even for TEAM, so 7 becomes 8.
  int32_t size = desc_.layout.startUsers > 0 ? desc_.layout.startUsers : settings_.matchSize;
  size = std::max<int32_t>(size, static_cast<int32_t>(members_.size()));
  if (desc_.mode == GameMode::TEAM && size % 2) ++size;
  static const char* const first[] = {"Raven", "Ghost", "Viper", "Nomad", "Falcon", "Jackal", "Echo",
                                      "Blaze", "Rook",  "Cobra", "Drift", "Havoc",  "Lynx",   "Onyx",
                                      "Sable", "Tusk",  "Wisp",  "Zero",  "Kite",   "Mako"};
  // Bot ids start high to keep clear of players' ids, and the inner loop below steps over one that
  // is taken all the same.
  int32_t botId = 1'900'000'000;
  int32_t n = 0;
  while (static_cast<int32_t>(members_.size()) < size) {
    while (MemberIndex(botId) >= 0) ++botId;
    Member m;
    // Names can repeat, as the list wraps after 20 and the number is random; the id is what tells
    // bots apart. Name, class and temperament are drawn in this order from the match's random
    // source, so reordering them changes what a given seed produces.
    const std::string name = std::string(first[n % 20]) + std::to_string(rng_.Range(10, 99));
    m.body = std::make_unique<Player>(name, botId++);
    m.bot = true;
    m.body->Class = static_cast<PlayerClassType>(rng_.Range(0, 3));
    m.brain = std::make_unique<Bot>(rng_);
    members_.push_back(std::move(m));
    ++n;
  }
}

void Match::AssignTeams() {
  if (desc_.mode != GameMode::TEAM) return;
  // People keep a team chosen in a room; everyone else balances the sides.
  int32_t red = 0, blue = 0;
  std::vector<size_t> open;
  for (size_t i = 0; i < members_.size(); ++i) {
    // A chosen team other than RED counts as blue. Bots are left open even when teams were chosen.
    if (!members_[i].bot && desc_.teamsChosen) {
      (members_[i].body->TeamType == TeamType::RED ? red : blue)++;
    } else {
      open.push_back(i);
    }
  }
  // Without the shuffle, people, who come first in the list, would be dealt to the sides in
  // joining order.
  rng_.Shuffle(open);
  for (const size_t i : open) {
    // A tie goes to RED. With red 3, blue 1 and three members open, two go to BLUE, then the tie
    // at 3 sends the last to RED, ending at 4 to 3.
    const TeamType team = red <= blue ? TeamType::RED : TeamType::BLUE;
    (team == TeamType::RED ? red : blue)++;
    members_[i].body->TeamType = team;
  }
}

void Match::ChooseStartZones() {
  const auto zones = static_cast<int32_t>(map_->zones.size());
  if (desc_.mode == GameMode::TEAM) {
    // Each side lands around its own corner of the city.
    Point corners[2] = {map_->min, map_->max};
    for (auto& m : members_) {
      // The radius around the corner grows from 2 until some zone falls inside it. Teammates may
      // be given the same zone.
      const Point corner = corners[m.body->TeamType == TeamType::RED ? 0 : 1];
      std::vector<int32_t> near;
      for (int32_t radius = 2; near.empty(); ++radius)
        for (int32_t s = 0; s < zones; ++s)
          if (Dist(map_->zones[static_cast<size_t>(s)].at, corner) <= radius) near.push_back(s);
      m.slot = rng_.Pick(near);
    }
    return;
  }
  // Spread out: each player takes the free zone farthest from those taken,
  // with a little chance in the order and the choice.
  std::vector<size_t> order(members_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  rng_.Shuffle(order);
  std::vector<Point> taken;
  for (const size_t i : order) {
    int32_t best = -1;
    int32_t bestScore = -1;
    // The choice is the best of 12 random zones, not of the whole map. A zone scores its distance
    // to the nearest one taken, so distances of 4 and 2 give 2, and a zone scoring 3 beats it. A
    // taken zone scores 0 and wins only if all 12 tries hit taken ones.
    for (int32_t tries = 0; tries < 12; ++tries) {
      const int32_t s = rng_.Range(0, zones - 1);
      // With nothing taken yet the score stays 1000, so the first player gets the first zone
      // drawn. bestScore starts below 0, so the first try is always accepted and best is a valid
      // slot after the loop.
      int32_t score = 1000;
      for (const Point t : taken) score = std::min(score, Dist(t, map_->zones[static_cast<size_t>(s)].at));
      if (score > bestScore) bestScore = score, best = s;
    }
    members_[i].slot = best;
    taken.push_back(map_->zones[static_cast<size_t>(best)].at);
  }
}

// Gives the item an index no other item of this match has and fills in what the world's tables say
// about it. The count is at least 1, and is forced to 1 for gear; an armor, vest or bullet id
// missing from its table leaves the other fields at their defaults.
std::shared_ptr<Item> Match::NewItem(ItemType type, int32_t id, int32_t count) {
  auto item = std::make_shared<Item>();
  item->Index = nextItemIndex_++;
  item->Type = type;
  item->ID = id;
  item->Count = std::max(1, count);
  const MatchWorld& w = *world_;
  switch (type) {
    case ItemType::WEAPON: {
      const auto& weapon = w.Weapon(id);
      item->Weight = weapon.Weight;
      item->BulletID = weapon.BulletID;
      item->Count = 1;
      break;
    }
    case ItemType::ARMOR:
      if (const auto a = w.armors.find(id); a != w.armors.end()) {
        item->Weight = a->second.Weight;
        item->Durability = a->second.Durability;
      }
      item->Count = 1;
      break;
    case ItemType::VEST:
      if (const auto v = w.vests.find(id); v != w.vests.end()) {
        item->Weight = v->second.Weight;
        item->Durability = v->second.Value;  // a better vest wears over a worse one
      }
      item->Count = 1;
      break;
    case ItemType::VEHICLE: {
      const auto& vehicle = w.Vehicle(id);
      // For a vehicle, Weight holds how much it can carry.
      item->Weight = vehicle.Capacity;
      item->Durability = static_cast<float>(vehicle.Durability);
      item->Count = 1;
      break;
    }
    case ItemType::BULLET:
      if (const auto b = w.bullets.find(id); b != w.bullets.end()) item->Weight = b->second.Weight;
      break;
    default: break;
  }
  return item;
}

// Consumables are told apart by ConsumType, so ID is left at its default.
std::shared_ptr<Item> Match::NewConsumable(ConsumableType type, int32_t count) {
  auto item = std::make_shared<Item>();
  item->Index = nextItemIndex_++;
  item->Type = ItemType::CONSUMABLE;
  item->ConsumType = type;
  item->Count = std::max(1, count);
  if (const auto* c = world_->Consumable(type)) item->Weight = c->Weight;
  return item;
}

std::shared_ptr<Item> Match::RandomLoot() {
  const MatchWorld& w = *world_;
  for (int attempt = 0; attempt < 8; ++attempt) {
    // One roll picks the kind: 22 in 100 weapon, 25 bullets, 10 armor, 7 vest, 7 vehicle and 29
    // consumable. An empty table hands its share to the next kind down, so a roll of 50 without
    // armors gives a vest.
    const int32_t roll = rng_.Range(0, 99);
    if (roll < 22 && w.weapons.size() > 1) {
      // A rank of 0 marks what is never loot: bare hands, creatures' own weapons.
      std::vector<int32_t> ids;
      for (const auto& [id, weapon] : w.weapons)
        if (id != 0 && weapon.RankPoint > 0) ids.push_back(id);
      if (!ids.empty()) return NewItem(ItemType::WEAPON, rng_.Pick(ids), 1);
      // The table has entries but none fit for loot, so roll again instead of falling through to
      // bullets.
      continue;
    }
    if (roll < 47 && !w.bullets.empty()) {
      std::vector<int32_t> ids;
      for (const auto& [id, bullet] : w.bullets) ids.push_back(id);
      return NewItem(ItemType::BULLET, rng_.Pick(ids), rng_.Range(8, 30));
    }
    if (roll < 57 && !w.armors.empty()) {
      std::vector<int32_t> ids;
      for (const auto& [id, armor] : w.armors) ids.push_back(id);
      return NewItem(ItemType::ARMOR, rng_.Pick(ids), 1);
    }
    if (roll < 64 && !w.vests.empty()) {
      std::vector<int32_t> ids;
      for (const auto& [id, vest] : w.vests) ids.push_back(id);
      return NewItem(ItemType::VEST, rng_.Pick(ids), 1);
    }
    if (roll < 71 && w.vehicles.size() > 1) {
      std::vector<int32_t> ids;
      for (const auto& [id, vehicle] : w.vehicles)
        if (id != 0 && vehicle.RankPoint > 0) ids.push_back(id);
      if (!ids.empty()) return NewItem(ItemType::VEHICLE, rng_.Pick(ids), 1);
      continue;
    }
    if (roll >= 71) {
      std::vector<ConsumableType> types;
      // Vaccines are kept out of ordinary loot.
      for (const auto& [type, c] : w.consumables)
        if (type != ConsumableType::VACCINE && type != ConsumableType::NONE) types.push_back(type);
      if (!types.empty()) return NewConsumable(rng_.Pick(types), 1);
    }
  }
  // Reached when eight rolls found nothing to give. Callers must expect null; SpawnLoot then
  // leaves the zone one item short.
  return nullptr;
}

void Match::SpawnLoot() {
  for (auto& items : zoneItems_) {
    const int32_t n = rng_.Range(settings_.itemsPerZoneMin, settings_.itemsPerZoneMax);
    for (int32_t i = 0; i < n; ++i)
      if (auto item = RandomLoot()) items.push_back(std::move(item));
  }
}

void Match::SpawnCreatures() {
  const bool zombie = desc_.mode == GameMode::ZOMBIE;
  std::vector<int32_t> kinds;
  // Zombies and ordinary creatures share one table; the spawn group tells them apart, and only the
  // kind that suits the mode is kept.
  for (const auto& [id, npc] : world_->npcs)
    if (MatchWorld::IsZombieGroup(npc.SpawnGroupId) == zombie) kinds.push_back(id);
  if (kinds.empty()) return;
  const double chance = zombie ? settings_.creatureChance * 1.5 : settings_.creatureChance;
  for (size_t s = 0; s < map_->zones.size(); ++s) {
    if (!rng_.Percent(chance)) continue;
    const GameStruct::NPC& npc = world_->npcs.at(rng_.Pick(kinds));
    PlaceCreature(npc, static_cast<int32_t>(s), zombie ? settings_.zombieHealth : settings_.creatureHealth, zombie);
  }
}

// Puts one creature on a slot with the gear its table entry names, leaving out gear the world does
// not know. It is appended at the end, so indices already held for other creatures stay valid.
void Match::PlaceCreature(const GameStruct::NPC& npc, int32_t slot, float health, bool zombie) {
  Creature c;
  c.body = std::make_unique<Player>(npc.NameAlias, 0);
  c.body->SubID = npc.ID;
  c.body->State = PlayerState::ZONE;
  c.body->Health = c.body->MaxHealth = health;
  c.npcId = npc.ID;
  c.slot = slot;
  c.zombie = zombie;
  // An unknown weapon falls back to 0, bare hands, which is not added to the inventory.
  c.weaponId = world_->weapons.count(npc.WeaponID) ? npc.WeaponID : 0;
  c.bulletId = world_->Weapon(c.weaponId).BulletID;
  auto& inv = *c.body->Inventory;
  if (c.weaponId != 0) inv.AddItem(NewItem(ItemType::WEAPON, c.weaponId, 1), true);
  if (npc.BulletID != 0 && npc.BulletCount > 0 && world_->bullets.count(npc.BulletID))
    inv.AddItem(NewItem(ItemType::BULLET, npc.BulletID, npc.BulletCount), true);
  if (world_->armors.count(npc.ArmorID)) inv.AddItem(NewItem(ItemType::ARMOR, npc.ArmorID, 1), true);
  if (world_->vests.count(npc.EquipID)) inv.AddItem(NewItem(ItemType::VEST, npc.EquipID, 1), true);
  if (npc.VehicleID != 0 && world_->vehicles.count(npc.VehicleID)) {
    inv.AddItem(NewItem(ItemType::VEHICLE, npc.VehicleID, 1), true);
    c.dodge = world_->Vehicle(npc.VehicleID).Dodge;
  }
  // Zombies dodge at least 10, even without a vehicle; a better vehicle value is kept.
  if (zombie) c.dodge = std::max(c.dodge, 10.0f);
  creatures_.push_back(std::move(c));
}

// Only creates the items; Start puts them into the inventory. Bots go through here as well.
std::vector<std::shared_ptr<Item>> Match::StartItems(const Member& m) {
  std::vector<std::shared_ptr<Item>> items;
  // The tutorial hands everything out along the way.
  if (desc_.tutorial) return items;
  const MatchWorld& w = *world_;
  std::vector<int32_t> melee, guns;
  for (const auto& [id, weapon] : w.weapons) {
    if (id == 0 || weapon.RankPoint <= 0) continue;
    // A weapon without a bullet is melee. Guns with a scope, or whose bullet the world lacks, are
    // not handed out at the start.
    if (weapon.BulletID == 0) melee.push_back(id);
    else if (weapon.Scope == 0 && w.bullets.count(weapon.BulletID)) guns.push_back(id);
  }
  // Everybody: a melee weapon; SURVIVAL and ZOMBIE add a bandage.
  if (!melee.empty()) items.push_back(NewItem(ItemType::WEAPON, rng_.Pick(melee), 1));
  if (desc_.mode != GameMode::TEAM && w.Consumable(ConsumableType::BANDAGE))
    items.push_back(NewConsumable(ConsumableType::BANDAGE, 1));
  if (m.reward) {
    // The reward: a light gun with a clip, and a first-aid kit.
    if (!guns.empty()) {
      std::sort(guns.begin(), guns.end(), [&](int32_t a, int32_t b) {
        return w.Weapon(a).RankPoint < w.Weapon(b).RankPoint;
      });
      // Once sorted by rank, the weakest third remains, but at least one gun: 10 guns leave 3, and
      // 2 guns leave 1, where the division alone would give 0.
      guns.resize(std::max<size_t>(1, guns.size() / 3));
      const int32_t gun = rng_.Pick(guns);
      items.push_back(NewItem(ItemType::WEAPON, gun, 1));
      items.push_back(NewItem(ItemType::BULLET, w.Weapon(gun).BulletID, 20));
    }
    if (w.Consumable(ConsumableType::FIRST_AID)) items.push_back(NewConsumable(ConsumableType::FIRST_AID, 1));
  }
  return items;
}

void Match::Start() {
  // A second call must do nothing, or everyone would be given their starting items again.
  if (started_) return;
  started_ = true;
  for (size_t i = 0; i < members_.size(); ++i) {
    Member& m = members_[i];
    const auto items = StartItems(m);
    if (Wants(static_cast<int32_t>(i))) {
      if (desc_.mode == GameMode::TEAM) {
        SendTo(static_cast<int32_t>(i), Messages::GameTeamSelectNotify{.team = m.body->TeamType}.Build());
      }
      Messages::GameStartItemNotify start;
      // The packet takes the item as it was created, before AddItem below puts it into the
      // inventory.
      for (const auto& item : items) start.items.push_back({*item, {}});
      SendTo(static_cast<int32_t>(i), start.Build());
    }
    for (const auto& item : items) m.body->Inventory->AddItem(item, true);
  }
  SendRemaining(false);
  for (size_t i = 0; i < members_.size(); ++i) SendMoveSuccess(static_cast<int32_t>(i), false);
  if (desc_.mode == GameMode::TEAM) {
    SendTeamZones(TeamType::RED);
    SendTeamZones(TeamType::BLUE);
  }
  // The first look for a fight comes after twice the usual delay; Arrive sets it after one.
  for (size_t i = 0; i < members_.size(); ++i) members_[i].standoffAt = settings_.encounterDelay * 2;
  if (desc_.tutorial) StartTutorial();
}

// ---------------------------------------------------------------- zone

bool Match::InRedZone(int32_t slot) const {
  // Before the first ring closes nothing is red, whatever safe_ holds. Once allRed_ is set the
  // rectangle no longer matters.
  if (ring_ == 0) return false;
  if (allRed_) return true;
  return !safe_.Contains(map_->zones[static_cast<size_t>(slot)].at);
}

bool Match::AerialTarget(int32_t slot) const {
  // A negative strike time means no strike is pending, and the listed zones are then ignored.
  return aerialStrikeAt_ >= 0 && std::find(aerialZones_.begin(), aerialZones_.end(), slot) != aerialZones_.end();
}

bool Match::Hidden(int32_t member) const { return members_[static_cast<size_t>(member)].body->IsHide; }

bool Match::InBox(int32_t member) const {
  const auto& active = members_[static_cast<size_t>(member)].body->ActiveItem;
  // The table of active items may not exist at all, which counts as not being in a box.
  if (!active) return false;
  const auto it = active->find(ConsumableType::LARGE_BOX);
  return it != active->end() && it->second > 0;
}

// Tells whether the player has a vehicle that still works, not whether it is moving. Callers for
// whom a stopped engine matters test IsStop as well.
bool Match::VehicleRuns(const Player& p) const {
  if (!p.Inventory || p.Inventory->VehicleIdx <= 0) return false;
  const auto v = p.Inventory->VehicleItem();
  return v && v->Durability > 0.0f;
}

float Match::VehicleDodge(const Player& p) const {
  // A stopped vehicle gives no dodge, even though it still works.
  if (!VehicleRuns(p) || p.IsStop) return 0.0f;
  return world_->Vehicle(p.Inventory->VehicleItem()->ID).Dodge;
}

int32_t Match::AliveCount() const {
  int32_t n = 0;
  for (const auto& m : members_) n += m.alive ? 1 : 0;
  return n;
}

bool Match::Enemies(int32_t a, int32_t b) const {
  if (a == b) return false;
  if (desc_.mode != GameMode::TEAM) return true;
  return members_[static_cast<size_t>(a)].body->TeamType != members_[static_cast<size_t>(b)].body->TeamType;
}

void Match::SendMoveSuccess(int32_t member, bool clearLog) {
  SendIf(member, [&] {
    const Member& m = members_[static_cast<size_t>(member)];
    const auto near = nearRecords_.Get(*map_, m.slot);
    // The neighbours go out as the body kept for this zone.
    return Messages::ZonePlayerMoveSuccessRes{.zoneId = map_->zones[static_cast<size_t>(m.slot)].id,
                                              .near = {{}, std::vector<std::uint8_t>(near.begin(), near.end())},
                                              .clearLog = clearLog ? 1 : 0,
                                              .redZone = InRedZone(m.slot) ? 1 : 0}
        .Build();
  });
}

// Puts the member on the new slot and clears what belonged to the old one: the move, hiding and
// remembered sounds. The slot must be set before the calls below, because SendMoveSuccess and
// SoundAt read it.
void Match::Arrive(int32_t member, int32_t slot) {
  Member& m = members_[static_cast<size_t>(member)];
  const int32_t from = m.slot;
  m.slot = slot;
  m.moving = false;
  m.moveTo = -1;
  m.body->IsHide = false;
  m.body->ZoneID = map_->zones[static_cast<size_t>(slot)].id;
  if (m.repairDoneAt >= 0) m.repairDoneAt = now_;  // a repair cannot go on the road: it fails now
  if (desc_.tutorial && !m.bot) {
    tutorial_.zoneDataServed = false;
    tutorial_.arrivedAt = now_;
  }
  ForgetHeard(member);
  SendMoveSuccess(member, false);
  NotifyEnter(member, from, slot);
  if (desc_.mode == GameMode::TEAM) SendTeamZones(m.body->TeamType);
  // Staying in a zone does not bring a fight at once: CheckEncounters is due only after this
  // delay.
  m.standoffAt = now_ + settings_.encounterDelay;
}

void Match::NotifyEnter(int32_t member, int32_t fromSlot, int32_t toSlot) {
  const Member& mover = members_[static_cast<size_t>(member)];
  const Point from = map_->zones[static_cast<size_t>(fromSlot)].at;
  const Point to = map_->zones[static_cast<size_t>(toSlot)].at;
  // A move is heard as far as the mover's own sound carries.
  const int32_t reach = VehicleRuns(*mover.body) && !mover.body->IsStop ? 2 : 1;
  for (size_t i = 0; i < members_.size(); ++i) {
    const Member& other = members_[i];
    if (static_cast<int32_t>(i) == member || other.bot || other.detached || other.finished) continue;
    const Point here = map_->zones[static_cast<size_t>(other.slot)].at;
    // Being near either end of the move is enough, so players hear both departures and arrivals.
    // Teammates are told too.
    if (Dist(here, from) > reach && Dist(here, to) > reach) continue;
    out_.Send(other.body->ID, Messages::ZonePlayerEnter{.mode = desc_.mode,
                                                        .fromZone = map_->zones[static_cast<size_t>(fromSlot)].id,
                                                        .toZone = map_->zones[static_cast<size_t>(toSlot)].id,
                                                        .name = mover.body->Name,
                                                        .playerId = mover.body->ID,
                                                        .team = mover.body->TeamType}
                                  .Build());
    // The move's sentence already says someone is there: presence does not say it again.
    if (!Enemies(static_cast<int32_t>(i), member) || toSlot == other.slot || Dist(here, to) > 2) continue;
    // Expects the mover to stand on toSlot already. Steps or an engine are noted as told so
    // StepAwareness stays quiet about them, but a fight is not noted, so it is still announced.
    // The zone left behind is not touched; StepAwareness drops it once it is silent.
    const Sound sound = SoundAt(static_cast<int32_t>(i), toSlot);
    auto& heard = members_[i].heard;
    if (sound == Sound::STEPS || sound == Sound::ENGINE)
      heard[toSlot] = {sound, now_};
    else if (sound == Sound::NONE)
      heard.erase(toSlot);
  }
}

void Match::ForgetHeard(int32_t listener) {
  Member& m = members_[static_cast<size_t>(listener)];
  m.heard.clear();
  // Remembers where the listening was done from, so that StepAwareness can tell when the member
  // changed zone and the notes no longer apply.
  m.heardFrom = m.slot;
}

// The loudest thing the listener hears from a zone other than its own: a
// fight carries two zones, a running engine two, footsteps and a stopped
// engine one. Hidden players and boxes make no sound.
Match::Sound Match::SoundAt(int32_t listener, int32_t slot) const {
  const Member& me = members_[static_cast<size_t>(listener)];
  if (slot == me.slot) return Sound::NONE;
  const int32_t d = Dist(map_->zones[static_cast<size_t>(me.slot)].at, map_->zones[static_cast<size_t>(slot)].at);
  if (d > 2) return Sound::NONE;
  // A fight is checked first and drowns out the rest. It is heard whoever is in it, teammates
  // included, while steps and engines count only for enemies.
  for (const Battle& b : battles_)
    if (!b.over && b.slot == slot) return Sound::FIGHT;
  Sound loudest = Sound::NONE;
  for (size_t j = 0; j < members_.size(); ++j) {
    const Member& other = members_[j];
    const auto oj = static_cast<int32_t>(j);
    if (!other.alive || other.slot != slot || !Enemies(listener, oj) || Hidden(oj) || InBox(oj)) continue;
    if (VehicleRuns(*other.body) && !other.body->IsStop)
      loudest = Sound::ENGINE;
    else if (d <= 1 && loudest == Sound::NONE)
      loudest = Sound::STEPS;
  }
  return loudest;
}

// Players hear what changed around them since they were last told: a new
// sound from a zone, a sound of another kind, or the same one after a long
// quiet spell. A sound that stops is not told (the moves are).
void Match::StepAwareness() {
  for (size_t i = 0; i < members_.size(); ++i) {
    Member& me = members_[i];
    if (me.bot || me.detached || me.finished || !me.alive) continue;
    // In a fight the player reads the fight; what changed meanwhile is told after it.
    if (me.battle >= 0 || me.body->State != PlayerState::ZONE) continue;
    const auto li = static_cast<int32_t>(i);
    if (me.heardFrom != me.slot) ForgetHeard(li);
    const Point here = map_->zones[static_cast<size_t>(me.slot)].at;
    std::vector<int32_t> presence;
    std::vector<int32_t> fights;
    for (int32_t dy = -2; dy <= 2; ++dy) {
      for (int32_t dx = -2; dx <= 2; ++dx) {
        // Cuts the 5 by 5 square down to a diamond of 13 cells, 12 without the listener's own.
        if (std::abs(dx) + std::abs(dy) > 2) continue;
        const int32_t slot = map_->SlotAt({here.X + dx, here.Y + dy});
        if (slot < 0 || slot == me.slot) continue;
        const Sound sound = SoundAt(li, slot);
        const auto it = me.heard.find(slot);
        // Forgetting a silent zone means that a sound which returns is news again at once, without
        // waiting for presenceRepeat.
        if (sound == Sound::NONE) {
          if (it != me.heard.end()) me.heard.erase(it);
          continue;
        }
        // With a presenceRepeat of 60, steps told at time 100 are not repeated before 160, but an
        // engine in the same zone at 110 is told at once because the kind changed.
        if (it != me.heard.end() && it->second.sound == sound && now_ - it->second.toldAt < settings_.presenceRepeat)
          continue;
        me.heard[slot] = {sound, now_};
        (sound == Sound::FIGHT ? fights : presence).push_back(slot);
      }
    }
    // Steps and engines share one notice that carries just the zone ids; fights go out one packet
    // per zone.
    if (!presence.empty()) {
      Messages::ZonePlayerExistNotify notice;
      for (const int32_t slot : presence) notice.zoneIds.push_back(map_->zones[static_cast<size_t>(slot)].id);
      out_.Send(me.body->ID, notice.Build());
    }
    for (const int32_t slot : fights)
      out_.Send(me.body->ID,
                Messages::ZoneNearBattleNotify{.zoneId = map_->zones[static_cast<size_t>(slot)].id}.Build());
  }
}

void Match::SendTeamZones(TeamType team) {
  // Holds one entry per living teammate, so a zone with two of them appears twice. A dead member
  // adds no zone but still gets the list until finished.
  Messages::GameTeamZoneNotify notice;
  for (const auto& m : members_)
    if (m.alive && m.body->TeamType == team) notice.zoneIds.push_back(map_->zones[static_cast<size_t>(m.slot)].id);
  const CPacket packet = notice.Build();
  for (const auto& m : members_)
    if (!m.bot && !m.detached && !m.finished && m.body->TeamType == team) out_.Send(m.body->ID, packet);
}

void Match::SendZoneItems(int32_t slot) {
  bool anyone = false;
  // Skips building the packet when nobody in the zone could receive it.
  for (const auto& m : members_) anyone = anyone || (!m.bot && !m.detached && !m.finished && m.slot == slot);
  if (!anyone) return;
  const auto& items = zoneItems_[static_cast<size_t>(slot)];
  // Carries the zone's whole item list, not just what changed, so an empty list tells the client
  // that the floor is bare.
  Messages::ZoneItemUpdateNotify notice;
  for (const auto& item : items) notice.items.push_back(Messages::ZoneItem::From(*item));
  SendToZone(slot, notice.Build());
}

CPacket Match::ZoneData(int32_t member) const {
  const Member& m = members_[static_cast<size_t>(member)];
  Messages::ZoneDataRes data{.zoneId = map_->zones[static_cast<size_t>(m.slot)].id,
                             .redZone = InRedZone(m.slot) ? 1 : 0};
  for (const auto& item : zoneItems_[static_cast<size_t>(m.slot)])
    data.items.push_back(Messages::ZoneItem::From(*item));
  // A creature in a fight is left out here, since it shows up by name in the battles below. There
  // the number beside a name is 0 for a creature and 1 for a player.
  for (const auto& c : creatures_)
    if (c.alive && c.slot == m.slot && c.battle < 0) data.npcKinds.push_back(c.npcId);
  for (const auto& b : battles_)
    if (!b.over && b.slot == m.slot)
      data.battles.push_back(
          {NameOf(b.side[0]), b.side[0].creature ? 0 : 1, NameOf(b.side[1]), b.side[1].creature ? 0 : 1});
  return data.Build();
}

CPacket Match::MapView(int32_t member) const {
  const Member& m = members_[static_cast<size_t>(member)];
  const Point here = map_->zones[static_cast<size_t>(m.slot)].at;
  Messages::ZoneMapRes view{.result = 1};
  // Cells run row by row from the top left corner of dy and dx, and the member's own zone is cell
  // 12. The counter advances in the loop header, so skipping a cell without a zone keeps the rest
  // in place.
  std::size_t cell = 0;
  for (int32_t dy = -2; dy <= 2; ++dy)
    for (int32_t dx = -2; dx <= 2; ++dx, ++cell) {
      const int32_t slot = map_->SlotAt(here + Point{dx, dy});
      if (slot < 0) continue;  // no zone: 0
      const int32_t id = map_->zones[static_cast<size_t>(slot)].id;
      // Red zones are marked by adding 10000, so zone 37 is sent as 10037.
      view.values[cell] = InRedZone(slot) ? 10000 + id : id;
    }
  return view.Build();
}

void Match::CancelMove(int32_t member) {
  Member& m = members_[static_cast<size_t>(member)];
  // With no move under way nothing is sent, so calling this twice gives one answer.
  if (!m.moving) return;
  m.moving = false;
  m.moveTo = -1;
  SendIf(member, [] { return Messages::ZonePlayerMoveCancelRes{}.Build(); });
}

void Match::CheckEncounters(int32_t member) {
  Member& m = members_[static_cast<size_t>(member)];
  // The check is used up now, whatever happens below. It is set again here only when someone was
  // there but the roll failed.
  m.standoffAt = -1.0;
  // The tutorial's one fight between players comes from its script.
  if (desc_.tutorial) return;
  // A hidden or boxed player neither starts a fight here nor is found by others, as the loop below
  // applies the same test to them.
  if (!m.alive || m.battle >= 0 || Hidden(member) || InBox(member)) return;
  std::vector<int32_t> foes;
  for (size_t j = 0; j < members_.size(); ++j) {
    const Member& o = members_[j];
    if (!o.alive || o.slot != m.slot || o.battle >= 0 || !Enemies(member, static_cast<int32_t>(j))) continue;
    if (Hidden(static_cast<int32_t>(j)) || InBox(static_cast<int32_t>(j))) continue;
    foes.push_back(static_cast<int32_t>(j));
  }
  // After the release, zombies go for anyone who is not vaccinated.
  std::vector<int32_t> zombies;
  // A vaccine still protects at the very moment it runs out, since the time must have passed.
  if (virusReleased_ && m.vaccineUntil < now_)
    for (size_t c = 0; c < creatures_.size(); ++c)
      if (creatures_[c].alive && creatures_[c].zombie && creatures_[c].battle < 0 && creatures_[c].slot == m.slot)
        zombies.push_back(static_cast<int32_t>(c));
  if (foes.empty() && zombies.empty()) return;
  if (!rng_.Percent(settings_.encounterChance)) {
    m.standoffAt = now_ + settings_.encounterDelay * 2;
    return;
  }
  // When both kinds are present, a coin toss decides between zombies and players; then one of that
  // kind is picked at random.
  if (!zombies.empty() && (foes.empty() || rng_.Percent(50)))
    StartBattle({false, member}, {true, rng_.Pick(zombies)});
  else
    StartBattle({false, member}, {false, rng_.Pick(foes)});
}

}  // namespace RedzoneMatch
