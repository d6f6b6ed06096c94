// Battles, deaths and the end of a match.

#include <algorithm>
#include <cmath>

#include "nrbf/Codecs.h"
#include "server/match/Match.h"

namespace RedzoneMatch {

using GameStruct::BattleEffect;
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
// Runs fights from the first blow to the death or exit that closes them, and carries deaths on to
// the end of the match. StepBattles picks the blows that are due and Blow resolves one. A creature
// brought to zero health goes through EndBattle to KillCreature, while a player goes through Kill,
// which closes the battle itself, then drops the items, sends the notices and calls CheckEnd.
// Battles are referred to by their index in battles_, so a finished one is marked over and left in
// place. The alive, finished and over flags stop these mutually calling methods from handling the
// same death, result or ending twice.
float Percent(float value, float fallback) { return value > 0.0f ? value : fallback; }
}  // namespace

// The body sits behind a unique_ptr, so the returned reference stays good when creatures_ grows,
// as it does when a zombie's victim rises. References to the Creature itself do not survive that
// growth.
Player& Match::Body(Fighter f) {
  return f.creature ? *creatures_[static_cast<size_t>(f.index)].body : *members_[static_cast<size_t>(f.index)].body;
}
const Player& Match::Body(Fighter f) const {
  return f.creature ? *creatures_[static_cast<size_t>(f.index)].body : *members_[static_cast<size_t>(f.index)].body;
}
std::string Match::NameOf(Fighter f) const { return Body(f).Name; }
// Creatures share the id 0 in packets, so the name is what tells them apart there.
int32_t Match::IdOf(Fighter f) const { return f.creature ? 0 : Body(f).ID; }
bool Match::Alive(Fighter f) const {
  return f.creature ? creatures_[static_cast<size_t>(f.index)].alive : members_[static_cast<size_t>(f.index)].alive;
}

// A creature's weapon is a stored id, while a player's is read from the inventory at the time of
// the call, so a change of weapon counts from the next blow. Bare hands give 0.
int32_t Match::WeaponOf(Fighter f) const {
  if (f.creature) return creatures_[static_cast<size_t>(f.index)].weaponId;
  const auto weapon = Body(f).Inventory->WeaponItem();
  return weapon ? weapon->ID : 0;
}

int32_t Match::VehicleArmor(const Player& p) const {
  // The class alone is not enough: creature bodies are Players too and carry a class value, and id
  // 0 keeps them from getting the mechanic's armor.
  if (p.Class != PlayerClassType::MECHANIC || p.ID == 0) return 0;
  return static_cast<int32_t>(world_->Class(PlayerClassType::MECHANIC).Value3);
}

// Share of the damage the fighter takes, with 100 as the full blow. A running painkiller lowers it
// by the item's Value2, or by 20 when the record is absent or its value is not positive, which
// leaves 80.
float Match::DamagePercent(Fighter f) const {
  if (f.creature) return 100.0f;
  const Member& m = members_[static_cast<size_t>(f.index)];
  if (m.effects.count(ConsumableType::PAINKILLER)) {
    const auto* c = world_->Consumable(ConsumableType::PAINKILLER);
    return 100.0f - Percent(c ? c->Value2 : 0.0f, 20.0f);
  }
  return 100.0f;
}

bool Match::Hit(Fighter target, int32_t damage, bool direct) {
  // A blow without damage never reaches the body, so it cannot report a wrecked vehicle.
  if (damage <= 0) return false;
  Player& body = Body(target);
  return body.Damage(damage, direct, VehicleArmor(body));
}

// Both sides must be valid indices, and the battle takes its zone from side a. The battle is
// stored before anybody is notified, so its id already points to a real entry when the members are
// linked to it.
void Match::StartBattle(Fighter a, Fighter b) {
  Battle battle;
  battle.side[0] = a;
  battle.side[1] = b;
  battle.slot = a.creature ? creatures_[static_cast<size_t>(a.index)].slot : members_[static_cast<size_t>(a.index)].slot;
  const auto id = static_cast<int32_t>(battles_.size());
  for (int s = 0; s < 2; ++s) {
    const Fighter f = battle.side[s];
    const auto& weapon = world_->Weapon(WeaponOf(f));
    // This only looks for a round, because loaded and empty weapons can differ in speed; Blow is
    // what spends it.
    const bool ammo = weapon.BulletID != 0 && Body(f).Inventory && Body(f).Inventory->GetBullet(weapon.BulletID);
    // Side 1 opens a quarter later than its own weapon would allow, which favours the side passed
    // first. With equal weapons whose scaled first delay is 2.0 seconds, side 0 is due after 2.0
    // and side 1 after 2.5.
    battle.nextBlow[s] = now_ + FiguresOf(weapon, ammo).speed * settings_.attackScale * settings_.firstBlowShare *
                                     (s == 0 ? 1.0 : 1.25);
  }
  battle.lastAt = now_;
  battles_.push_back(battle);
  for (int s = 0; s < 2; ++s) {
    const Fighter f = battle.side[s];
    if (f.creature) {
      creatures_[static_cast<size_t>(f.index)].battle = id;
      continue;
    }
    Member& m = members_[static_cast<size_t>(f.index)];
    m.battle = id;
    // A fight cancels a pending standoff and a running search; -1 means no time is set. Stopping
    // and hiding end as well.
    m.standoffAt = -1.0;
    m.searchDoneAt = -1.0;
    m.body->State = PlayerState::BATTLE;
    m.body->IsStop = false;
    m.body->IsHide = false;
    SendBattleStart(f.index, battle.side[1 - s]);
    CancelMove(f.index);
  }
}

void Match::SendBattleStart(int32_t member, Fighter opponent) {
  // The packet is built inside the callback, so nothing is looked up for a member that wants no
  // output.
  SendIf(member, [&] {
    const Player& o = Body(opponent);
    const auto armor = o.Inventory ? o.Inventory->ArmorItem() : nullptr;
    const auto vehicle = o.Inventory ? o.Inventory->VehicleItem() : nullptr;
    Messages::BattleStartNotify start{.mode = desc_.mode,
                                      .name = o.Name,
                                      .targetId = IdOf(opponent),
                                      .weaponId = WeaponOf(opponent),
                                      .armorId = armor ? armor->ID : 0,
                                      .vehicleId = vehicle ? vehicle->ID : 0};
    // A zombie-mode creature brings its figures.
    if (opponent.creature) {
      start.health = std::max(0.0f, o.Health);
      start.dodge = creatures_[static_cast<size_t>(opponent.index)].dodge;
    }
    return start.Build();
  });
}

// Each side strikes on its own clock. With a reading pace, a blow due
// sooner than the pace allows waits, and the battle's clock waits with it,
// so the order and the share of blows stay those of the weapons.
void Match::StepBattles() {
  const double gap = settings_.exchangeGap;
  // The size is read again on each turn because a blow can lead to new battles, and those are then
  // visited in this same pass.
  for (size_t b = 0; b < battles_.size(); ++b) {
    if (battles_[b].over) continue;
    int order[2] = {0, 1};
    // With a pace only one blow per battle fits into a pass, so the side due earlier has to be
    // asked first; otherwise side 0 would take the turn whenever both were waiting.
    if (gap > 0 && battles_[b].nextBlow[1] < battles_[b].nextBlow[0]) std::swap(order[0], order[1]);
    for (const int s : order) {
      Battle& battle = battles_[b];  // a blow may add to the list
      if (battle.over) break;
      double due = battle.nextBlow[s] + battle.stretch;
      // Example with a gap of 2, a start at 0 and first blows at 1.0 and 1.25: side 0 is held
      // until 2, which makes stretch 1.0. Side 1 would then be due at 2.25 but waits until 4, and
      // stretch grows to 2.75. Without a gap stretch stays 0 and nextBlow is plain match time.
      if (gap > 0) due = std::max(due, battle.lastAt + gap);
      if (due > now_) continue;
      if (gap > 0) {
        battle.stretch = due - battle.nextBlow[s];
        battle.lastAt = now_;
      }
      Blow(static_cast<int32_t>(b), s);
    }
  }
}

// Resolves one blow, reports it to the people on both sides, sets the attacker's next time and
// only then deals with a death. That order matters: Kill and EndBattle run much more of the match,
// and the battle reference is not used after them.
void Match::Blow(int32_t battleId, int side) {
  Battle& battle = battles_[static_cast<size_t>(battleId)];
  const Fighter attacker = battle.side[side];
  const Fighter defender = battle.side[1 - side];
  Player& a = Body(attacker);
  Player& d = Body(defender);
  const int32_t weaponId = WeaponOf(attacker);
  const auto& weapon = world_->Weapon(weaponId);
  bool ammo = false;
  // The round is spent before the blow is resolved, so a miss costs one too. With none left the
  // weapon strikes with its figures for no ammunition.
  if (weapon.BulletID != 0 && a.Inventory) ammo = a.Inventory->RemoveBullet(weapon.BulletID, 1);

  BlowInput in;
  in.figures = FiguresOf(weapon, ammo);
  in.accuracyPenalty = raining_ ? static_cast<float>(settings_.rainAccuracyPenalty) : 0.0f;
  in.damagePercent = DamagePercent(defender);
  if (defender.creature) {
    in.dodge = creatures_[static_cast<size_t>(defender.index)].dodge;
  } else {
    const Member& dm = members_[static_cast<size_t>(defender.index)];
    in.dodge = VehicleDodge(d);
    // The flash bomb is looked up among the defender's effects and makes the attacker less
    // accurate. It adds to the rain: a rain penalty of 10 and the fallback of 50 give 60.
    if (dm.effects.count(ConsumableType::FLASH_BOMB)) {
      const auto* c = world_->Consumable(ConsumableType::FLASH_BOMB);
      in.accuracyPenalty += Percent(c ? c->Value2 : 0.0f, 50.0f);
    }
    if (const auto vest = d.Inventory->VestItem())
      if (const auto v = world_->vests.find(vest->ID); v != world_->vests.end()) in.vestPercent = v->second.Value;
  }
  if (!attacker.creature) {
    const Member& am = members_[static_cast<size_t>(attacker.index)];
    // skillEndsAt also times the car racer's boost, hence the class check. With the fallback of 20
    // percent, damage of 10 to 15 becomes 12 to 18, and fractions are cut off.
    if (am.skillEndsAt > now_ && a.Class == PlayerClassType::SPECIAL_FORCES)
      in.figures.minDamage = static_cast<int32_t>(in.figures.minDamage * (1.0f + Percent(world_->Class(a.Class).Value1, 20.0f) / 100.0f)),
      in.figures.maxDamage = static_cast<int32_t>(in.figures.maxDamage * (1.0f + Percent(world_->Class(a.Class).Value1, 20.0f) / 100.0f));
  }
  // The word struct is needed because inside this class the plain name Blow means the method.
  const struct Blow blow = ResolveBlow(rng_, in, settings_);
  const bool wrecked = Hit(defender, blow.damage, false);

  // Built after the hit, so it carries the health that is left, shown as 0 when the blow went
  // below that.
  const CPacket info = Messages::BattleInfoNotify{.effect = blow.effect,
                                                  .weaponId = weaponId,
                                                  .damage = static_cast<float>(blow.damage),
                                                  .attackerName = a.Name,
                                                  .attackerId = IdOf(attacker),
                                                  .bulletId = ammo ? weapon.BulletID : 0,
                                                  .defenderName = d.Name,
                                                  .defenderHealth = std::max(0.0f, d.Health),
                                                  .defenderId = IdOf(defender)}
                            .Build();
  for (const Fighter f : battle.side)
    if (!f.creature) SendTo(f.index, info);
  if (wrecked) {
    const CPacket destroy =
        Messages::GameVehicleDestroyNotify{.kind = 0, .value = IdOf(defender), .name = d.Name}.Build();
    for (const Fighter f : battle.side)
      if (!f.creature) SendTo(f.index, destroy);
    if (!defender.creature) members_[static_cast<size_t>(defender.index)].body->IsStop = false;
  }

  double interval = in.figures.speed * settings_.attackScale;
  if (!attacker.creature && members_[static_cast<size_t>(attacker.index)].effects.count(ConsumableType::ADRENALINE_SYRINGE)) {
    const auto* c = world_->Consumable(ConsumableType::ADRENALINE_SYRINGE);
    // A scaled interval of 2.0 seconds becomes 1.5 with the fallback of 25 percent.
    interval *= 1.0 - Percent(c ? c->Value2 : 0.0f, 25.0f) / 100.0;
  }
  // Stored on the battle's own clock, so stretch is taken off here and StepBattles adds it back.
  // The floor of one tick keeps a very short or negative interval from making the next blow due at
  // once.
  battle.nextBlow[side] = now_ - battle.stretch + std::max(interval, settings_.tickSeconds);

  if (d.Health <= 0.0f) {
    if (defender.creature) {
      EndBattle(battleId, side, BattleResult::LOSE);
    } else {
      // Only a zombie's kill counts as VIRUS, the type that makes the victim rise; other creatures
      // kill as USER.
      Kill(defender.index, attacker.creature && creatures_[static_cast<size_t>(attacker.index)].zombie
                               ? DeathType::VIRUS : DeathType::USER, attacker);
    }
  }
}

// The side that lost is already dead or dying; the winner goes back to its zone.
void Match::EndBattle(int32_t battleId, int winnerSide, BattleResult loserResult) {
  Battle& battle = battles_[static_cast<size_t>(battleId)];
  if (battle.over) return;
  // Marked over before anything else is called, so a nested call for the same battle returns at
  // once.
  battle.over = true;
  const Fighter winner = battle.side[winnerSide];
  const Fighter loser = battle.side[1 - winnerSide];
  if (!loser.creature) {
    Member& lm = members_[static_cast<size_t>(loser.index)];
    lm.battle = -1;
    SendTo(loser.index,
           Messages::BattleResultNotify{.result = loserResult, .name = NameOf(winner), .id = IdOf(winner)}.Build());
  } else {
    creatures_[static_cast<size_t>(loser.index)].battle = -1;
  }
  if (winner.creature) {
    creatures_[static_cast<size_t>(winner.index)].battle = -1;
  } else {
    Member& wm = members_[static_cast<size_t>(winner.index)];
    wm.battle = -1;
    wm.body->State = PlayerState::ZONE;
    SendTo(winner.index,
           Messages::BattleResultNotify{.result = BattleResult::WIN, .name = NameOf(loser), .id = IdOf(loser)}.Build());
    // Only players count as kills; a creature brought down adds nothing.
    if (!loser.creature) ++wm.kills;
    wm.standoffAt = now_ + settings_.encounterDelay;
  }
  // Comes last, after the creature's battle link was cleared, so KillCreature sees no battle left
  // to end.
  if (loser.creature) KillCreature(loser.index, winner.creature ? -1 : winner.index);
}

// The battle ends without a winner for `leaver`'s opponent: it got away, left
// the match, or something else ended it.
void Match::ExitBattle(int32_t battleId, int32_t leaver, BattleResult otherResult) {
  // Pass -1 as leaver when nobody leaves, and both sides get the result. A real leaver is a member
  // index; it is unlinked from the battle but gets no result and keeps its state, which is left to
  // the caller.
  Battle& battle = battles_[static_cast<size_t>(battleId)];
  if (battle.over) return;
  battle.over = true;
  for (int s = 0; s < 2; ++s) {
    const Fighter f = battle.side[s];
    if (f.creature) {
      creatures_[static_cast<size_t>(f.index)].battle = -1;
      continue;
    }
    Member& m = members_[static_cast<size_t>(f.index)];
    m.battle = -1;
    if (f.index == leaver) continue;
    m.body->State = PlayerState::ZONE;
    const Fighter other = battle.side[1 - s];
    Messages::BattleResultNotify result{.result = otherResult, .name = NameOf(other), .id = IdOf(other)};
    if (otherResult == BattleResult::ESCAPE)
      result.zoneId = map_->zones[static_cast<size_t>(members_[static_cast<size_t>(leaver)].moveTo)].id;
    SendTo(f.index, result.Build());
    m.standoffAt = now_ + settings_.encounterDelay;
  }
}

// Moves the items themselves to the zone's floor and tells nobody; the callers send the zone's
// items afterwards.
void Match::DropEverything(Player& body, int32_t slot, bool keepVehicle) {
  if (!body.Inventory) return;
  auto& floor = zoneItems_[static_cast<size_t>(slot)];
  // The indices are gathered first because RemoveItem changes the list being walked.
  std::vector<int32_t> indices;
  for (const auto& item : body.Inventory->ItemList)
    if (!(keepVehicle && item->Index == body.Inventory->VehicleIdx)) indices.push_back(item->Index);
  for (const int32_t idx : indices)
    if (auto item = body.Inventory->RemoveItem(idx)) floor.push_back(std::move(item));
}

// Handles a player's death from whatever cause; a killer with a negative index means there is
// none. The battle is settled first, then the death is recorded and announced, and CheckEnd comes
// last because it may end the match.
void Match::Kill(int32_t member, DeathType type, Fighter killer) {
  Member& m = members_[static_cast<size_t>(member)];
  if (!m.alive) return;
  const int32_t battleId = m.battle;
  bool creditedByBattle = false;
  if (battleId >= 0) {
    const Battle& battle = battles_[static_cast<size_t>(battleId)];
    const int side = battle.side[0] == Fighter{false, member} ? 0 : 1;
    // If the opponent struck the final blow, EndBattle names it the winner and counts the kill.
    // Otherwise, as when a third party or a hazard kills, the opponent is merely released from the
    // fight.
    if (battle.side[1 - side] == killer) {
      EndBattle(battleId, 1 - side, BattleResult::LOSE);
      creditedByBattle = true;
    } else
      ExitBattle(battleId, member, type == DeathType::OTHER ? BattleResult::EXIT : BattleResult::OTHER);
  }
  m.alive = false;
  m.battle = -1;
  m.moving = false;
  m.diedAt = now_;
  // Counted after alive was cleared: if five were alive, four remain and the victim takes place 5.
  m.place = AliveCount() + 1;
  // Somebody who leaves may still have health, so it is brought down to zero; a value already
  // below stays.
  m.body->Health = std::min(m.body->Health, 0.0f);
  DropEverything(*m.body, m.slot, false);
  SendZoneItems(m.slot);

  SendToAll(Messages::GameDeathNotify{.victimId = m.body->ID,
                                      .victimName = m.body->Name,
                                      .deathType = type,
                                      .killerIsPlayer = killer.creature ? 0 : 1,
                                      .killerName = killer.index >= 0 ? NameOf(killer) : std::string()}
                .Build(),
            true);
  if (desc_.tutorial && m.bot) TutorialOpponentDown();
  // Covers kills made from outside the victim's battle. Without the flag, a kill in battle would
  // count twice, as EndBattle has already added it.
  if (type == DeathType::USER && killer.index >= 0 && !killer.creature && !creditedByBattle)
    ++members_[static_cast<size_t>(killer.index)].kills;
  // A zombie's victim rises as one more zombie.
  if (type == DeathType::VIRUS && killer.creature) {
    // This reference points into creatures_, so all reads from it come before the push_back, which
    // may move the array.
    const Creature& z = creatures_[static_cast<size_t>(killer.index)];
    Creature risen;
    risen.body = std::make_unique<Player>(z.body->Name, 0);
    risen.body->SubID = z.npcId;
    risen.body->Health = risen.body->MaxHealth = settings_.zombieHealth;
    risen.npcId = z.npcId;
    risen.slot = m.slot;
    risen.zombie = true;
    risen.dodge = z.dodge;
    creatures_.push_back(std::move(risen));
  }
  Finish(member, false);
  SendRemaining(true);
  if (desc_.mode == GameMode::TEAM) SendTeamZones(m.body->TeamType);
  CheckEnd();
}

void Match::KillCreature(int32_t creature, int32_t killerMember) {
  (void)killerMember;
  Creature& c = creatures_[static_cast<size_t>(creature)];
  if (!c.alive) return;
  // Cleared before EndBattle, which calls back into this method for a losing creature. The nested
  // call then returns at the check above, and the items are dropped only once.
  c.alive = false;
  if (c.battle >= 0) {
    Battle& battle = battles_[static_cast<size_t>(c.battle)];
    const int side = battle.side[0] == Fighter{true, creature} ? 0 : 1;
    if (!battle.over) EndBattle(c.battle, 1 - side, BattleResult::LOSE);
  }
  // What it carried lies where it fell.
  DropEverything(*c.body, c.slot, false);
  SendZoneItems(c.slot);
}

void Match::SendRemaining(bool includeFinished) {
  Messages::GameRemainingPlayer remaining{.mode = desc_.mode, .count = AliveCount()};
  for (const auto& m : members_)
    if (m.alive) (m.body->TeamType == TeamType::RED ? remaining.red : remaining.blue)++;
  // The red and blue figures are filled in all modes, and anyone not RED counts as blue.
  SendToAll(remaining.Build(), includeFinished);
}

void Match::Finish(int32_t member, bool win) {
  Member& m = members_[static_cast<size_t>(member)];
  // A member's result goes out once, however many paths lead here. Kill sets diedAt and place
  // beforehand, since the result reads both.
  if (m.finished) return;
  m.finished = true;
  // The match clock starts at 0, so the time of death is also the time survived.
  const double alive = (m.diedAt >= 0 ? m.diedAt : now_);
  PlayerResult r;
  r.id = m.body->ID;
  r.name = m.body->Name;
  r.bot = m.bot;
  r.win = win;
  r.kills = m.kills;
  r.secondsAlive = alive;
  r.place = win ? 1 : m.place;
  // The tutorial earns nothing.
  r.exp = desc_.tutorial ? 0 : MatchExperience(settings_, win, m.kills, alive);
  if (!m.bot && desc_.tutorial) TutorialPlayerFinished();
  if (win) {
    SendTo(member, Messages::GameWinNotify{.exp = r.exp}.Build());
  }
  // Sent after the win notice, because from here on the player belongs to the lobby. Bots have no
  // lobby to return to.
  if (!m.bot) out_.PlayerFinished(desc_.matchId, r);
}

void Match::CheckEnd() {
  if (over_) return;
  std::vector<int32_t> alive;
  for (size_t i = 0; i < members_.size(); ++i)
    if (members_[i].alive) alive.push_back(static_cast<int32_t>(i));
  // This also holds when nobody is left. A TEAM match replaces it with a test that all survivors
  // share a team, so three living reds end the match while one red and one blue do not.
  bool ended = alive.size() <= 1;
  if (desc_.mode == GameMode::TEAM && !alive.empty()) {
    const TeamType team = members_[static_cast<size_t>(alive[0])].body->TeamType;
    ended = std::all_of(alive.begin(), alive.end(), [&](int32_t i) {
      return members_[static_cast<size_t>(i)].body->TeamType == team;
    });
  }
  if (!ended) return;
  for (const int32_t i : alive) {
    Member& m = members_[static_cast<size_t>(i)];
    // A survivor can still be in a fight, for instance with a creature. It is closed without a
    // leaver, so the battle result arrives before the win notice.
    if (m.battle >= 0) ExitBattle(m.battle, -1, BattleResult::OTHER);
    Finish(i, true);
  }
  EndMatch();
}

void Match::EndMatch() {
  if (over_) return;
  over_ = true;
  MatchSummary summary;
  summary.matchId = desc_.matchId;
  summary.mode = desc_.mode;
  summary.seconds = now_;
  summary.winKind = desc_.mode == GameMode::TEAM ? 1 : desc_.mode == GameMode::ZOMBIE ? 2 : 0;
  int32_t bestKills = -1;
  for (auto& m : members_) {
    // Survivors that CheckEnd already finished skip this and keep alive set, which is what marks
    // them as winners below.
    if (!m.finished) {
      // Nobody left standing at the very end: those still counted lose.
      m.alive = false;
      if (m.diedAt < 0) m.diedAt = now_;
      Finish(static_cast<int32_t>(&m - members_.data()), false);
    }
    const double alive = m.diedAt >= 0 ? m.diedAt : now_;
    const bool win = m.alive;
    // The named winner is the survivor with the most kills, bot or not. Starting from -1 lets one
    // without kills qualify, and a tie keeps the earlier member: with 3, 5 and 5 it is the second.
    if (win && m.kills > bestKills) {
      summary.hasWinner = true;
      summary.winnerName = m.body->Name;
      bestKills = m.kills;
    }
    if (m.bot) continue;
    PlayerResult r;
    r.id = m.body->ID;
    r.name = m.body->Name;
    r.win = win;
    r.kills = m.kills;
    r.secondsAlive = alive;
    r.place = win ? 1 : m.place;
    // Same formula and inputs as in Finish, so the summary agrees with the result the player was
    // already given.
    r.exp = desc_.tutorial ? 0 : MatchExperience(settings_, win, m.kills, alive);
    summary.players.push_back(r);
  }
  out_.MatchEnded(summary);
}

}  // namespace RedzoneMatch
