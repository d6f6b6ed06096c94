// The clock of a match: travel, timed effects, the red zone, bombing, rain
// and the zombie virus.

#include <algorithm>
#include <cmath>

#include "nrbf/Codecs.h"
#include "server/match/Bot.h"
#include "server/match/Match.h"

namespace RedzoneMatch {

using GameStruct::ConsumableType;
using GameStruct::DeathType;
using GameStruct::GameMode;
using GameStruct::ItemType;
using GameStruct::Player;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;
using GameStruct::Point;
using Kestrel::CPacket;

// Moves one match forward by dt seconds and settles whatever has fallen due. Deadlines are
// absolute times on now_, and several use a negative value for "not running". Member timers go
// first, then battles, then the tutorial or the hazards, then bot decisions and finally awareness.
// The stages share the member list and over_, which is tested between stages because a death in
// one of them can end the match. Red zone, bombing, rain and virus each keep their own deadline
// and set the next one when they fire.
void Match::Tick(double dt) {
  if (!started_ || over_) return;
  now_ += dt;
  StepTimers();
  if (over_) return;
  StepBattles();
  if (over_) return;
  if (desc_.tutorial) {
    // The training map has no red zone, bombing or rain.
    StepTutorial();
  } else {
    StepHazards();
  }
  if (over_) return;
  // Bots decide last, on what this tick made of the match.
  for (size_t i = 0; i < members_.size() && !over_; ++i) {
    Member& m = members_[i];
    if (!m.bot || !m.alive || !m.brain) continue;
    // A bot's decision is a request packet, so it passes the same checks in OnRequest as one sent
    // by a client. No packet means the bot does nothing this tick.
    if (auto request = m.brain->Think(*this, static_cast<int32_t>(i), rng_)) {
      OnRequest(m.body->ID, *request);
    }
  }
  if (!over_) StepAwareness();
}

// Skill, cooldown, repair and search deadlines are set back to -1 before their outcome is worked
// out, so each fires once and the outcome may start a new one.
void Match::StepTimers() {
  for (size_t i = 0; i < members_.size() && !over_; ++i) {
    const auto mi = static_cast<int32_t>(i);
    Member& m = members_[i];
    if (!m.alive) continue;
    if (m.moving && m.moveDoneAt <= now_) Arrive(mi, m.moveTo);
    if (m.standoffAt >= 0 && m.standoffAt <= now_) CheckEncounters(mi);
    // The arrival or the encounter above may have killed the member, and its remaining timers must
    // then stay untouched.
    if (!m.alive) continue;
    // Timed consumables running out.
    for (auto it = m.effects.begin(); it != m.effects.end();) {
      if (it->second <= now_) {
        // The type is copied first because erasing invalidates the iterator. The erase returns the
        // next entry, so this branch does not advance.
        const ConsumableType type = it->first;
        it = m.effects.erase(it);
        EndEffect(mi, type);
      } else {
        ++it;
      }
    }
    // The test for a negative value is needed: -1 is also less than now_, so an idle timer would
    // otherwise fire on every tick.
    if (m.skillEndsAt >= 0 && m.skillEndsAt <= now_) {
      m.skillEndsAt = -1.0;
      m.body->ActiveSkill = false;
      // Only the car racer's boost says who it was.
      SendTo(mi, Messages::SkillEffectNotify{.kind = 0,
                                             .type = static_cast<int32_t>(m.body->Class),
                                             .userId = m.body->ID,
                                             .userName = m.body->Name,
                                             .event = 1}
                     .Build());
    }
    // The cooldown started together with the skill, not after it. Clearing IsCoolTime is what lets
    // UseClassSkill accept the next use.
    if (m.coolDoneAt >= 0 && m.coolDoneAt <= now_) {
      m.coolDoneAt = -1.0;
      m.body->IsCoolTime = false;
      SendTo(mi, Messages::SkillEffectNotify{.kind = 0,
                                             .type = static_cast<int32_t>(m.body->Class),
                                             .event = 0,
                                             .cooling = 0}
                     .Build());
    }
    // Welder and mechanic share this one timer, and repairByWelder tells them apart. Both refuse
    // to start while it is running, so the flag cannot change in the middle of a repair.
    if (m.repairDoneAt >= 0 && m.repairDoneAt <= now_) {
      m.repairDoneAt = -1.0;
      const auto vehicle = m.body->Inventory->VehicleItem();
      // The repair fails if the vehicle went or the player took to the road.
      const bool ok = vehicle && !m.moving;
      float percent = 0.0f;
      if (m.repairByWelder) {
        const auto* c = world_->Consumable(ConsumableType::WELDER);
        percent = c ? c->Value1 : 0.0f;
      } else {
        percent = world_->Class(PlayerClassType::MECHANIC).Value1;
      }
      if (ok) {
        const auto kind = static_cast<float>(world_->Vehicle(vehicle->ID).Durability);
        // The percentage is of full durability, not of what is left. With 200 full, 150 left and
        // 30 percent, 60 is added and the sum of 210 is cut to 200.
        vehicle->Durability = std::min(kind, vehicle->Durability + percent * kind * 0.01f);
      }
      // For the welder, state 0 was sent at the start, 2 reports success and 1 failure. The
      // mechanic's result travels in outcome instead.
      if (m.repairByWelder)
        SendTo(mi, Messages::SkillEffectNotify{.kind = 1,
                                               .type = static_cast<int32_t>(ConsumableType::WELDER),
                                               .userName = m.body->Name,
                                               .state = ok ? 2 : 1}
                       .Build());
      else
        SendTo(mi, Messages::SkillEffectNotify{.kind = 0,
                                               .type = static_cast<int32_t>(PlayerClassType::MECHANIC),
                                               .userId = m.body->ID,
                                               .userName = m.body->Name,
                                               .event = 1,
                                               .outcome = ok ? 1 : 0}
                       .Build());
    }
    if (m.searchDoneAt >= 0 && m.searchDoneAt <= now_) {
      m.searchDoneAt = -1.0;
      SniperResult(mi);
    }
    if (m.burnLeft > 0 && m.burnNextAt <= now_) {
      --m.burnLeft;
      const auto* c = world_->Consumable(ConsumableType::FIRE_BOMB);
      // Scaling may not push the interval below half a second: 2 seconds at a scale of 0.1 would
      // be 0.2 and becomes 0.5.
      m.burnNextAt = now_ + std::max(0.5, (c && c->Value3 > 0 ? c->Value3 : 2.0) * settings_.effectScale);
      const int32_t damage = m.burnDamage;
      const CPacket packet = Messages::SkillEffectNotify{.kind = 1,
                                                         .type = static_cast<int32_t>(ConsumableType::FIRE_BOMB),
                                                         .targetId = m.body->ID,
                                                         .targetName = m.body->Name,
                                                         .damage = damage}
                                 .Build();
      SendTo(mi, packet);
      // The thrower sees the burn too, unless there is none or it is the victim, who has just been
      // sent the same packet.
      if (m.burnBy >= 0 && m.burnBy != mi) SendTo(m.burnBy, packet);
      Hit({false, mi}, damage, false);
      if (m.body->Health <= 0.0f) Kill(mi, DeathType::USER, {false, m.burnBy});
    }
  }
  // A member already fighting or waiting for an encounter keeps its state. The others get a
  // deadline that the loop above picks up on a later tick, so a meeting follows the round by
  // encounterDelay.
  if (now_ >= nextStandoffAt_) {
    nextStandoffAt_ = now_ + settings_.standoffInterval;
    // The team mates' places on the minimap are refreshed on the same round.
    if (desc_.mode == GameMode::TEAM) {
      SendTeamZones(GameStruct::TeamType::RED);
      SendTeamZones(GameStruct::TeamType::BLUE);
    }
    // Enemies who share a zone come to blows sooner or later.
    for (size_t i = 0; i < members_.size(); ++i)
      if (members_[i].alive && members_[i].battle < 0 && members_[i].standoffAt < 0)
        members_[i].standoffAt = now_ + settings_.encounterDelay;
  }
}

// The caller has already removed the timed entry from effects. What remains is to clear the flag
// on the body and announce the end, also to a human opponent if the member is in battle.
void Match::EndEffect(int32_t member, ConsumableType type) {
  Member& m = members_[static_cast<size_t>(member)];
  if (m.body->ActiveItem) (*m.body->ActiveItem)[type] = 0;
  const CPacket packet = Messages::SkillEffectNotify{.kind = 1,
                                                     .type = static_cast<int32_t>(type),
                                                     .userId = m.body->ID,
                                                     .userName = m.body->Name}
                             .Build();
  SendTo(member, packet);
  if (m.battle >= 0) {
    for (const Fighter f : battles_[static_cast<size_t>(m.battle)].side)
      if (!f.creature && f.index != member) SendTo(f.index, packet);
  }
}

// ---------------------------------------------------------------- hazards

void Match::StepHazards() {
  // Red zone.
  if (!allRed_ && now_ >= nextRingAt_) ShrinkRedZone();
  // Nothing burns before the first ring. ShrinkRedZone then sets the first damage time, and this
  // line keeps the rhythm from there on.
  if (ring_ > 0 && now_ >= nextRedDamageAt_) {
    nextRedDamageAt_ = now_ + settings_.redZoneDamagePeriod;
    float damage = RedZoneDamage(settings_, ring_);
    if (allRed_) damage *= 2.0f;
    for (size_t i = 0; i < members_.size() && !over_; ++i) {
      Member& m = members_[i];
      if (!m.alive || !InRedZone(m.slot)) continue;
      // The fraction is dropped after the doubling, so 3.7 in a wholly red map becomes 7.4 and
      // then 7, not 6. The notice carries the same whole number that is taken from the body.
      const auto whole = static_cast<int32_t>(damage);
      SendTo(static_cast<int32_t>(i), Messages::RedzoneDamageNotify{.damage = static_cast<float>(whole)}.Build());
      m.body->Damage(whole, true, 0);
      if (m.body->Health <= 0.0f) Kill(static_cast<int32_t>(i), DeathType::RADIAL, {});
    }
  }
  if (over_) return;
  // Bombing.
  if (aerialStrikeAt_ < 0 && now_ >= nextAerialAt_) StartAerial();
  // A negative aerialStrikeAt_ means no raid is pending. StartAerial sets it and StrikeAerial
  // clears it, so two raids cannot overlap.
  if (aerialStrikeAt_ >= 0 && now_ >= aerialStrikeAt_) StrikeAerial();
  if (over_) return;
  // Rain.
  if (!raining_ && rainStopAt_ < 0 && now_ >= rainAt_) {
    raining_ = true;
    rainStopAt_ = now_ + settings_.rainDuration;
    SendToAll(Messages::RainDropNotify{}.Build(), false);
  }
  // rainStopAt_ keeps its value after the rain ends. The start condition above wants it negative,
  // so the rain does not begin again.
  if (raining_ && now_ >= rainStopAt_) {
    raining_ = false;
    SendToAll(Messages::RainStopNotify{}.Build(), false);
  }
  if (desc_.mode == GameMode::ZOMBIE) StepVirus();
}

// Each member needs a packet of its own because redZone depends on where that member stands. Once
// the whole map is red, a default SafeArea replaces safe_, which still holds the last ring.
void Match::SendRedZone(int32_t member, int32_t nextIn) {
  SendIf(member, [&] {
    const Member& m = members_[static_cast<size_t>(member)];
    const MinimapBounds b = ToMinimap(allRed_ ? SafeArea{} : safe_, minimapShift_, desc_.layout.roomOffset);
    return Messages::RedzoneReduceNotify{.redZone = InRedZone(m.slot) ? 1 : 0,
                                         .number = nextIn,
                                         .left = b.left,
                                         .right = b.right,
                                         .top = b.top,
                                         .down = b.down}
        .Build();
  });
}

// With rings_ at 4, the first four calls shrink safe_ towards finalCell_ and the fifth turns the
// whole map red, after which StepHazards stops calling.
void Match::ShrinkRedZone() {
  ++ring_;
  if (ring_ > rings_) {
    allRed_ = true;
  } else {
    safe_ = ShrinkTowards(safe_, finalCell_);
  }
  nextRingAt_ = RingTime(settings_, ring_ + 1, rings_);
  // Only the first ring starts the damage clock. Restarting it on later rings would put off damage
  // that is already due.
  if (ring_ == 1) nextRedDamageAt_ = now_ + settings_.redZoneDamagePeriod;
  const auto nextIn = allRed_ ? 0 : static_cast<int32_t>(std::lround(nextRingAt_ - now_));
  for (size_t i = 0; i < members_.size(); ++i)
    if (!members_[i].finished) SendRedZone(static_cast<int32_t>(i), nextIn);
}

// The centre is drawn from zones outside the red zone, but its neighbours are added without that
// test, so a raid can reach into the red.
void Match::StartAerial() {
  std::vector<int32_t> candidates;
  for (size_t s = 0; s < map_->zones.size(); ++s)
    if (!InRedZone(static_cast<int32_t>(s))) candidates.push_back(static_cast<int32_t>(s));
  // Without a zone to aim at, the raid is put off by a full interval instead of being tried again
  // on every tick.
  if (candidates.empty()) {
    nextAerialAt_ = now_ + settings_.aerialInterval;
    return;
  }
  aerialCentre_ = rng_.Pick(candidates);
  aerialZones_ = {aerialCentre_};
  for (const int32_t n : map_->zones[static_cast<size_t>(aerialCentre_)].near)
    if (n >= 0) aerialZones_.push_back(n);
  aerialStrikeAt_ = now_ + settings_.aerialWarning;
  // Only the announced number is rounded; the strike itself keeps the exact delay.
  const auto warning = static_cast<float>(std::lround(settings_.aerialWarning));
  SendToAll(Messages::AerialWarningNotify{.number = warning}.Build(), false);
  SendToAll(AerialMarks(true), false);
}

// The marks are switched on and off with the same zone list, translated from slots to the ids
// clients know. It must be called while aerialCentre_ and aerialZones_ still describe the raid.
Kestrel::CPacket Match::AerialMarks(bool active) const {
  Messages::AerialMinimapNotify marks{.active = active ? 1 : 0,
                                      .centre = map_->zones[static_cast<size_t>(aerialCentre_)].id};
  for (const int32_t s : aerialZones_) marks.zoneIds.push_back(map_->zones[static_cast<size_t>(s)].id);
  return marks.Build();
}

void Match::StrikeAerial() {
  for (size_t i = 0; i < members_.size() && !over_; ++i) {
    Member& m = members_[i];
    const auto mi = static_cast<int32_t>(i);
    if (!m.alive || std::find(aerialZones_.begin(), aerialZones_.end(), m.slot) == aerialZones_.end()) continue;
    double chance = settings_.aerialHitChance;
    // Hiding halves the chance, so 60 percent becomes 30. A box protects fully, and the test below
    // then makes no roll at all.
    if (Hidden(mi)) chance *= 0.5;
    if (InBox(mi) || !rng_.Percent(chance)) {
      SendTo(mi, Messages::AerialMissNotify{}.Build());
      continue;
    }
    const int32_t damage = rng_.Range(settings_.aerialDamageMin, settings_.aerialDamageMax);
    SendTo(mi, Messages::AerialDamageNotify{.damage = static_cast<float>(damage)}.Build());
    // A true result from Hit is reported as the loss of the vehicle. IsStop goes with it, since it
    // would otherwise hold back a player who is now on foot.
    if (Hit({false, mi}, damage, false)) {
      SendTo(mi, Messages::GameVehicleDestroyNotify{.kind = 0, .value = m.body->ID, .name = m.body->Name}.Build());
      m.body->IsStop = false;
    }
    if (m.body->Health <= 0.0f) Kill(mi, DeathType::AERIAL, {});
  }
  for (size_t c = 0; c < creatures_.size(); ++c) {
    Creature& cr = creatures_[c];
    if (!cr.alive || std::find(aerialZones_.begin(), aerialZones_.end(), cr.slot) == aerialZones_.end()) continue;
    // Creatures get no benefit from cover, and the -1 below says that nobody earned the kill.
    if (!rng_.Percent(settings_.aerialHitChance)) continue;
    cr.body->Damage(rng_.Range(settings_.aerialDamageMin, settings_.aerialDamageMax), false, 0);
    if (cr.body->Health <= 0.0f) KillCreature(static_cast<int32_t>(c), -1);
  }
  // The marks are withdrawn before the zone list is cleared, because the packet is built from that
  // list.
  SendToAll(AerialMarks(false), false);
  aerialStrikeAt_ = -1.0;
  aerialZones_.clear();
  nextAerialAt_ = now_ + settings_.aerialInterval;
}

void Match::StepVirus() {
  // With a release at 300 and a lead of 60, the alert goes out at the first tick from 240 on and
  // carries the seconds really left, rounded.
  if (!virusAlerted_ && now_ >= settings_.virusRelease - settings_.virusAlertBefore) {
    virusAlerted_ = true;
    const auto left = static_cast<int32_t>(std::lround(settings_.virusRelease - now_));
    SendToAll(Messages::GameZombieVirusAlertNotify{.number = left}.Build(), false);
  }
  if (!virusReleased_ && now_ >= settings_.virusRelease) {
    virusReleased_ = true;
    SendToAll(Messages::GameZombieVirusStartNotify{}.Build(), false);
    SpawnCreatures();
    for (auto& m : members_)
      if (m.alive && m.standoffAt < 0 && m.battle < 0) m.standoffAt = now_ + settings_.encounterDelay;
  }
  if (!virusReleased_) return;
  // This timer moves the zombies. Each living one outside a battle rolls once per period and, on
  // success, steps straight into a random neighbouring zone.
  if (now_ >= nextVirusDamageAt_) {
    nextVirusDamageAt_ = now_ + settings_.virusSpreadPeriod;
    for (auto& c : creatures_) {
      if (!c.alive || !c.zombie || c.battle >= 0 || !rng_.Percent(settings_.virusSpreadChance)) continue;
      std::vector<int32_t> ways;
      for (const int32_t n : map_->zones[static_cast<size_t>(c.slot)].near)
        if (n >= 0) ways.push_back(n);
      if (!ways.empty()) c.slot = rng_.Pick(ways);
    }
  }
  if (now_ >= nextSupplyAt_) {
    nextSupplyAt_ = now_ + settings_.supplyInterval;
    DropSupplies();
  }
}

void Match::DropSupplies() {
  std::vector<int32_t> candidates;
  for (size_t s = 0; s < map_->zones.size(); ++s)
    if (!InRedZone(static_cast<int32_t>(s))) candidates.push_back(static_cast<int32_t>(s));
  if (candidates.empty()) return;
  rng_.Shuffle(candidates);
  // Cutting a shuffled list gives distinct random zones. With supplyDrops at 3 and two candidates
  // both get a crate, and a setting of 0 still gives one.
  candidates.resize(std::min<size_t>(candidates.size(), static_cast<size_t>(std::max(1, settings_.supplyDrops))));
  bool vaccine = false;
  for (const int32_t s : candidates) {
    auto& floor = zoneItems_[static_cast<size_t>(s)];
    std::vector<std::shared_ptr<GameStruct::Item>> crate;
    // A consumable that the world data lacks is left out of the crate, and the vaccine alert below
    // then stays silent.
    if (world_->Consumable(ConsumableType::VACCINE)) {
      crate.push_back(NewConsumable(ConsumableType::VACCINE, 1));
      vaccine = true;
    }
    if (world_->Consumable(ConsumableType::MEDICAL_KIT)) crate.push_back(NewConsumable(ConsumableType::MEDICAL_KIT, 1));
    if (auto extra = RandomLoot()) crate.push_back(std::move(extra));
    for (auto& item : crate) {
      item->IsSupply = true;
      floor.push_back(std::move(item));
    }
    SendZoneItems(s);
  }
  Messages::GameZombieSupplyNotify supply;
  for (const int32_t s : candidates) supply.zoneIds.push_back(map_->zones[static_cast<size_t>(s)].id);
  SendToAll(supply.Build(), false);
  // Supplies keep coming, but the vaccine is announced only with the first drop that holds one.
  if (vaccine && !vaccineAlerted_) {
    vaccineAlerted_ = true;
    SendToAll(Messages::GameZombieVaccineAlertNotify{}.Build(), false);
  }
}

}  // namespace RedzoneMatch
