// The tutorial on the training map: what each step needs placed before the
// start, and the answers to the step reports.

#include <algorithm>

#include "server/match/Bot.h"
#include "server/match/Match.h"
#include "server/match/Tutorial.h"

namespace RedzoneMatch {

using GameStruct::ItemType;
using GameStruct::Point;
using Kestrel::CPacket;

namespace {

constexpr int32_t kPlayer = 0;    // the one person in a tutorial
constexpr int32_t kOpponent = 1;  // its scripted opponent
// A client that never asks for the zone after arriving still gets its step.
constexpr double kArrivalGrace = 2.0;

CPacket StepMessage(int32_t step) { return Messages::TutorialProgressRes{.index = step}.Build(); }

// A request as it would come off the socket.
CPacket MoveRequest(int32_t zone) {
  CPacket packet = Messages::ZonePlayerMoveReq{.zoneId = zone}.Build();
  packet.record_size();
  CPacket::Bytes bytes(packet.buffer().begin(), packet.buffer().begin() + packet.position);
  return CPacket(std::move(bytes), nullptr);
}

}  // namespace

void Match::SetUpTutorial() {
  const auto slotOf = [&](int32_t zone, int32_t fallback) {
    const int32_t slot = map_->Slot(zone);
    return slot >= 0 ? slot : fallback;
  };
  const auto last = static_cast<int32_t>(map_->zones.size()) - 1;
  for (auto& m : members_) m.slot = slotOf(kTutorialStartZone, 0);
  if (members_.size() > static_cast<size_t>(kOpponent)) {
    // The opponent waits at the end of the path and only fights when the
    // script sends it; the client names it as the tutorial's bot anyway.
    Member& opponent = members_[kOpponent];
    opponent.brain.reset();
    opponent.slot = slotOf(kTutorialOpponentZone, last);
    opponent.body->Class = GameStruct::PlayerClassType::SPECIAL_FORCES;
  }
  for (const TutorialLoot& loot : TutorialLootTable()) {
    const int32_t slot = map_->Slot(loot.zone);
    if (slot < 0) continue;
    const MatchWorld& w = *world_;
    std::shared_ptr<GameStruct::Item> item;
    switch (loot.type) {
      case ItemType::CONSUMABLE:
        if (w.Consumable(loot.consumable)) item = NewConsumable(loot.consumable, loot.count);
        break;
      case ItemType::WEAPON:
        if (w.weapons.count(loot.id)) item = NewItem(loot.type, loot.id, loot.count);
        break;
      case ItemType::BULLET:
        if (w.bullets.count(loot.id)) item = NewItem(loot.type, loot.id, loot.count);
        break;
      case ItemType::ARMOR:
        if (w.armors.count(loot.id)) item = NewItem(loot.type, loot.id, loot.count);
        break;
      case ItemType::VEST:
        if (w.vests.count(loot.id)) item = NewItem(loot.type, loot.id, loot.count);
        break;
      case ItemType::VEHICLE:
        if (w.vehicles.count(loot.id)) item = NewItem(loot.type, loot.id, loot.count);
        break;
      default: break;
    }
    if (item) zoneItems_[static_cast<size_t>(slot)].push_back(std::move(item));
  }
  // The creature to look at and fight: the tutorial's own kind, else the
  // first ordinary one.
  const GameStruct::NPC* npc = nullptr;
  if (!world_->tutorialNpcs.empty()) npc = &world_->tutorialNpcs.begin()->second;
  for (auto it = world_->npcs.begin(); !npc && it != world_->npcs.end(); ++it)
    if (!MatchWorld::IsZombieGroup(it->second.SpawnGroupId)) npc = &it->second;
  if (npc) PlaceCreature(*npc, slotOf(kTutorialCreatureZone, 0), settings_.tutorialCreatureHealth, false);
}

void Match::StartTutorial() {
  tutorial_ = {};
  if (TutorialScript().empty()) return;
  SendTutorialStep(TutorialScript().front().step);
  tutorial_.awaitingReport = true;
}

int32_t Match::TutorialAwaiting() const {
  if (!desc_.tutorial || !tutorial_.awaitingReport) return kNoTutorialStep;
  return TutorialScript()[tutorial_.at].step;
}

void Match::SendTutorialStep(int32_t step) {
  if (members_.empty()) return;
  SendTo(kPlayer, StepMessage(step));
}

void Match::AdvanceTutorial() {
  const auto& script = TutorialScript();
  tutorial_.pending = false;
  tutorial_.awaitingReport = false;
  if (tutorial_.at + 1 >= script.size()) {
    tutorial_.at = script.size() - 1;
    SendTutorialStep(kNoTutorialStep);  // the script is over
    return;
  }
  ++tutorial_.at;
  SendTutorialStep(script[tutorial_.at].step);
  tutorial_.awaitingReport = true;
}

int32_t Match::TutorialCreature() const {
  const int32_t slot = members_[kPlayer].slot;
  for (size_t c = 0; c < creatures_.size(); ++c)
    if (creatures_[c].alive && creatures_[c].battle < 0 && creatures_[c].slot == slot) return static_cast<int32_t>(c);
  return -1;
}

void Match::OnTutorialProgress(int32_t mi, const Messages::TutorialProgressReq& request) {
  const int32_t step = request.progress;
  const Member& me = members_[static_cast<size_t>(mi)];
  // Only the step being shown leads on; anything else (a repeat, a number
  // out of turn, a report after the end) gets the empty answer.
  if (!desc_.tutorial || mi != kPlayer || !me.alive || step != TutorialAwaiting()) {
    SendTo(mi, StepMessage(kNoTutorialStep));
    return;
  }
  tutorial_.awaitingReport = false;
  const TutorialStep& s = TutorialScript()[tutorial_.at];
  const auto retry = [&] {
    // The step's action did not take (refused, or never sent): show it again.
    SendTutorialStep(s.step);
    tutorial_.awaitingReport = true;
  };
  switch (s.wait) {
    case TutorialWait::None: return AdvanceTutorial();
    case TutorialWait::Arrive: {
      const int32_t target = map_->Slot(s.zone);
      if (me.moving && me.moveTo == target) {
        tutorial_.pending = true;
      } else if (me.slot == target && !me.moving) {
        AdvanceTutorial();
      } else {
        retry();
      }
      return;
    }
    case TutorialWait::Fight:
      if (me.battle >= 0) {
        tutorial_.pending = true;
      } else if (TutorialCreature() >= 0) {
        retry();
      } else {
        AdvanceTutorial();
      }
      return;
    case TutorialWait::Opponent:
      tutorial_.pending = true;
      tutorial_.fightAt = now_ + settings_.encounterDelay;
      return;
  }
}

void Match::StepTutorial() {
  if (!tutorial_.pending || members_.size() <= static_cast<size_t>(kOpponent)) return;
  const TutorialStep& s = TutorialScript()[tutorial_.at];
  const Member& me = members_[kPlayer];
  switch (s.wait) {
    case TutorialWait::None: return AdvanceTutorial();
    case TutorialWait::Arrive: {
      if (me.moving) return;
      if (me.slot != map_->Slot(s.zone)) {
        // Stopped somewhere else: the move is to be made again.
        tutorial_.pending = false;
        SendTutorialStep(s.step);
        tutorial_.awaitingReport = true;
        return;
      }
      // The step names what lies here: it follows the zone's contents.
      if (tutorial_.zoneDataServed || now_ - tutorial_.arrivedAt >= kArrivalGrace) AdvanceTutorial();
      return;
    }
    case TutorialWait::Fight:
      if (me.battle < 0) AdvanceTutorial();
      return;
    case TutorialWait::Opponent: {
      // From here on the player plays freely; the opponent comes for it.
      Member& bot = members_[kOpponent];
      if (tutorial_.fightAt < 0 || now_ < tutorial_.fightAt) return;
      tutorial_.fightAt = now_ + settings_.encounterDelay;
      if (!me.alive || !bot.alive || me.battle >= 0 || bot.battle >= 0 || bot.moving) return;
      if (bot.slot == me.slot) {
        if (!me.moving && !Hidden(kPlayer) && !InBox(kPlayer)) StartBattle({false, kPlayer}, {false, kOpponent});
        return;
      }
      // One zone closer along the grid.
      const Point goal = map_->zones[static_cast<size_t>(me.slot)].at;
      int32_t best = -1;
      int32_t bestDistance = MapGroup::Distance(map_->zones[static_cast<size_t>(bot.slot)].at, goal);
      for (const int32_t n : map_->zones[static_cast<size_t>(bot.slot)].near) {
        if (n < 0) continue;
        const int32_t d = MapGroup::Distance(map_->zones[static_cast<size_t>(n)].at, goal);
        if (d < bestDistance) best = n, bestDistance = d;
      }
      if (best >= 0) {
        CPacket move = MoveRequest(map_->zones[static_cast<size_t>(best)].id);
        OnRequest(bot.body->ID, move);
      }
      return;
    }
  }
}

void Match::TutorialOpponentDown() {
  if (tutorial_.pending && TutorialScript()[tutorial_.at].wait == TutorialWait::Opponent) AdvanceTutorial();
}

void Match::TutorialPlayerFinished() {
  // A report still waiting for its goal gets its answer all the same.
  if (!tutorial_.pending) return;
  tutorial_.pending = false;
  SendTutorialStep(kNoTutorialStep);
}

}  // namespace RedzoneMatch
