/*
 * Plays the client's side of a match: it decodes the messages the server sends and applies them to
 * its own copy of the player, so tests can compare that copy with the server's state. Receive
 * turns a sent packet into a received one, ReceiveFrame checks that the client would accept it in
 * its present state, and Read applies it. Messages that do not decode, come at the wrong time or
 * have bytes left over are noted in errors, and processing goes on. State builds up from message
 * to message, so they must be fed in the order sent.
 */
#include "ClientMirror.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "messages/Catalogue.h"

namespace RedzoneTest {

using GameStruct::ConsumableType;
using GameStruct::DeathType;
using GameStruct::GameMode;
using GameStruct::Item;
using GameStruct::ItemType;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;
using Kestrel::CPacket;

// Rebuilds the packet from the bytes written so far, position being the end of the writing, so
// spare room in the buffer does not pass for content. The size is recorded first because the bytes
// are taken with it.
CPacket AsReceived(const CPacket& sent) {
  CPacket copy = sent;
  copy.record_size();
  CPacket::Bytes bytes(copy.buffer().begin(), copy.buffer().begin() + copy.position);
  return CPacket(std::move(bytes), nullptr);
}

ClientMirror::ClientMirror(const RedzoneMatch::MatchWorld& world, GameMode m, std::string name, int32_t id,
                           PlayerClassType cls)
    : player(std::move(name), id), mode(m), world_(world) {
  // What the lobby does when the match is found.
  player.Mode = m;
  player.Class = cls;
  // Each escape answer takes one off this count, whether the escape worked or not.
  player.EscapeCount = 3;
  player.State = PlayerState::ZONE;
}

// Damage counts in whole points: 7.8 takes 7, and 0.9 does nothing at all.
void ClientMirror::Damage(float amount, bool direct) {
  const auto whole = static_cast<int32_t>(amount);
  if (whole <= 0) return;
  // Only a mechanic has this armor, and its amount comes from the world's class table.
  const int32_t armor =
      player.Class == PlayerClassType::MECHANIC ? static_cast<int32_t>(world_.Class(PlayerClassType::MECHANIC).Value3) : 0;
  player.Damage(whole, direct, armor);
}

// An item with a bad index is reported but still returned, so the zone list keeps as many entries
// as the message had.
std::shared_ptr<Item> ClientMirror::ZoneItem(const Messages::ZoneItem& record) {
  auto item = record.ToItem();
  if (item->Index <= 0) errors.push_back("zone item without an index");
  return item;
}

// A line counts as repeated only if it equals the one just before it: A, A, B, A makes four lines
// and one repeat. Empty sentences count for nothing and do not break a run.
void ClientMirror::Heard(const char* kind, const std::string& sentence) {
  if (sentence.empty()) return;
  ++awarenessLines;
  ++awarenessByKind[kind];
  if (sentence == lastAwareness_) ++repeatedLines;
  lastAwareness_ = sentence;
}

// Looked up on the grid of the player's own zone, as the client does.
GameStruct::Point ClientMirror::Where(int32_t zoneId) const {
  // The group whose grid holds the player's zone is the one used; a zone that is not on that grid
  // gives a default Point.
  for (const auto& [id, group] : world_.groups) {
    if (group.Slot(player.ZoneID) < 0) continue;
    const int32_t slot = group.Slot(zoneId);
    return slot < 0 ? GameStruct::Point{} : group.zones[static_cast<size_t>(slot)].at;
  }
  return {};
}

namespace {
// The sentence the client makes of an offset from the player's zone, by its
// direction table: every offset of length 1 or 2 has one.
std::string Offset(const char* kind, GameStruct::Point d) {
  // Length is the sum of both distances: (1,0) is near, (1,1) and (2,0) are far. (0,0) and
  // anything longer, such as (2,1), give an empty sentence, which Heard ignores.
  const int32_t length = std::abs(d.X) + std::abs(d.Y);
  if (length == 0 || length > 2) return {};
  return std::string(kind) + (length == 1 && (d.X == 0 || d.Y == 0) ? " near " : " far ") + std::to_string(d.X) +
         "," + std::to_string(d.Y);
}
}  // namespace

// For packets taken straight from the sender; bytes already in received form go to ReceiveFrame
// instead.
void ClientMirror::Receive(const CPacket& sent) { ReceiveFrame(AsReceived(sent)); }

void ClientMirror::ReceiveFrame(CPacket p) {
  const auto id = static_cast<PROTOCOL>(p.protocol_id);
  // Counted before any check, so counts also includes messages that are then dropped.
  ++counts[id];
  // Messages the client accepts only while alive and in the matching state. Those in neither set
  // are read in any state.
  static const std::set<PROTOCOL> zoneOnly = {
      PROTOCOL::ZONE_DATA_RES,           PROTOCOL::ZONE_PICKUP_ITEM_RES,   PROTOCOL::ZONE_DROP_ITEM_RES,
      PROTOCOL::ZONE_NPC_BATTLE_RES,     PROTOCOL::ZONE_SNIPER_SEARCH_RES, PROTOCOL::ZONE_SNIPER_ATTACK_RES,
      PROTOCOL::ZONE_PLAYER_HIDE_RES,    PROTOCOL::ZONE_NEAR_BATTLE_NOTIFY, PROTOCOL::BATTLE_START_NOTIFY};
  static const std::set<PROTOCOL> battleOnly = {PROTOCOL::BATTLE_INFO_NOTIFY, PROTOCOL::BATTLE_RESULT_NOTIFY,
                                                PROTOCOL::BATTLE_ESCAPE_RES};
  const std::string name(ProtocolName(id));
  if ((zoneOnly.count(id) && (player.State != PlayerState::ZONE || isDeath)) ||
      (battleOnly.count(id) && (player.State != PlayerState::BATTLE || isDeath))) {
    // The client would drop it unread: its answer is lost on the player.
    errors.push_back(name + " arrived in state " + std::string(GameStruct::EnumName(player.State)) +
                     (isDeath ? " (dead)" : ""));
    return;
  }
  Read(id, p);
  // A reader that stops short means the two sides disagree on the layout. Cases that skip a body
  // on purpose move position to the end, or they would be reported here.
  if (p.position != p.size) errors.push_back(name + ": " + std::to_string(p.size - p.position) + " bytes left unread");
}

// The message read whole, in the client's context; a read that fails is an error.
template <class M> bool ClientMirror::Take(CPacket& p, M& m) {
  // The context must be set before the read, since it tells the message which mode and player it
  // is read for.
  Messages::SetContext(m, {player.Mode, player.ID});
  const auto read = m.Read(p);
  if (!read) {
    errors.push_back(read.description);
    // Skipping the rest keeps ReceiveFrame from adding a second error for the same message.
    p.position = p.size;
  }
  return read.ok;
}

void ClientMirror::Read(PROTOCOL id, CPacket& p) {
  auto& inv = *player.Inventory;
  switch (id) {
    case PROTOCOL::ZONE_PLAYER_MOVE_SUCCESS_RES: {
      Messages::ZonePlayerMoveSuccessRes m;
      if (!Take(p, m)) break;
      // The new zone is stored first, as later offsets are measured from it.
      player.ZoneID = m.zoneId;
      near = m.near.value;
      if (near.Near.empty()) errors.push_back("move success without neighbours");
      redZone = m.redZone == 1;
      player.State = PlayerState::ZONE;
      // arrived is set by a successful move only, moveAnswered by a refusal as well, so a test can
      // tell a refused move from one still unanswered.
      arrived = moveAnswered = true;
      break;
    }
    case PROTOCOL::ZONE_PLAYER_MOVE_CANCEL_RES:
      // No body is read here, so one that did arrive would be reported as unread bytes.
      moveAnswered = true;
      ++refused[id];
      break;
    case PROTOCOL::ZONE_PLAYER_EXIST_NOTIFY: {
      Messages::ZonePlayerExistNotify m;
      if (!Take(p, m)) break;
      // The player's own zone is skipped; presence lines tell of other zones only.
      for (const int32_t zone : m.zoneIds)
        if (zone != player.ZoneID) Heard("presence", Offset("someone", Where(zone) - Where(player.ZoneID)));
      break;
    }
    case PROTOCOL::ZONE_DATA_RES: {
      Messages::ZoneDataRes m;
      if (!Take(p, m)) break;
      player.ZoneID = m.zoneId;
      redZone = m.redZone == 1;
      // The message carries the whole content of the zone, so the list is replaced, not added to.
      zoneItems.clear();
      for (const auto& record : m.items) zoneItems.push_back(ZoneItem(record));
      zoneCreatures = m.npcKinds;
      break;
    }
    case PROTOCOL::ZONE_PICKUP_ITEM_RES: {
      Messages::ZonePickupItemRes m;
      if (!Take(p, m)) break;
      if (m.result != 1) {
        ++refused[id];
        break;
      }
      auto item = std::make_shared<Item>(m.item.value);
      if (item->Index <= 0) errors.push_back("picked-up item did not decode");
      // A player holds one vehicle and one vest. The one in use is removed before the new one is
      // added; index 0 means none is in use.
      if (item->Type == ItemType::VEHICLE && inv.VehicleIdx > 0) inv.RemoveItem(inv.VehicleIdx);
      if (item->Type == ItemType::VEST && inv.VestIdx > 0) inv.RemoveItem(inv.VestIdx);
      inv.AddItem(item, true);
      break;
    }
    case PROTOCOL::ZONE_DROP_ITEM_RES: {
      Messages::ZoneDropItemRes m;
      if (Take(p, m) && m.result == 1) inv.RemoveItem(m.index);
      break;
    }
    case PROTOCOL::ZONE_ITEM_UPDATE_NOTIFY: {
      // This message is not tied to the zone state, so it may come during a battle; only a dead
      // player skips it.
      if (isDeath) {
        // Ignored unread while dead.
        p.position = p.size;
        break;
      }
      Messages::ZoneItemUpdateNotify m;
      if (!Take(p, m)) break;
      zoneItems.clear();
      for (const auto& record : m.items) zoneItems.push_back(ZoneItem(record));
      break;
    }
    case PROTOCOL::ZONE_MAP_RES: {
      Messages::ZoneMapRes m;
      // Nothing is kept; the read only checks that the message decodes. The other cases that call
      // Take alone do the same.
      Take(p, m);
      break;
    }
    case PROTOCOL::ZONE_NPC_BATTLE_RES: {
      Messages::ZoneNpcBattleRes m;
      if (Take(p, m) && m.result != 1) ++refused[id];
      break;
    }
    case PROTOCOL::ZONE_SNIPER_SEARCH_RES: {
      // Set before the read, and the old targets are cleared with it, so a broken answer neither
      // looks like silence nor leaves stale targets.
      searchAnswered = true;
      targets.clear();
      Messages::ZoneSniperSearchRes m;
      if (!Take(p, m)) break;
      for (const auto& t : m.targets) targets.push_back({t.id, t.subId, t.name, t.zone});
      break;
    }
    case PROTOCOL::ZONE_SNIPER_ATTACK_RES: {
      Messages::ZoneSniperAttackRes m;
      if (!Take(p, m)) break;
      const auto weapon = inv.WeaponItem();
      // The round used depends on the weapon in hand; without one, ID 0 is looked up.
      const int32_t bullet = world_.Weapon(weapon ? weapon->ID : 0).BulletID;
      // A hit and a dodge use a round; out of reach and hidden do not.
      if (m.outcome == 1 || m.outcome == 4) inv.RemoveBullet(bullet, 1);
      break;
    }
    case PROTOCOL::ZONE_PLAYER_EQUIP_RES: {
      Messages::ZonePlayerEquipRes m;
      if (!Take(p, m)) break;
      if (m.result != 1) {
        ++refused[id];
        break;
      }
      const int32_t idx = m.idx;
      const auto item = inv.GetItem(idx);
      // An index the inventory does not hold changes nothing.
      if (!item) break;
      // Equipping stores the item's index in its slot, unequipping stores 0, which means empty.
      const int32_t v = m.equip == 1 ? idx : 0;
      switch (item->Type) {
        case ItemType::ARMOR: inv.ArmorIdx = v; break;
        case ItemType::WEAPON: inv.WeaponIdx = v; break;
        case ItemType::VEHICLE: inv.VehicleIdx = v; break;
        case ItemType::VEST: inv.VestIdx = v; break;
        case ItemType::CONSUMABLE:
          // One item can fill only one of the two slots: putting item 7 in slot 1 while it is in
          // slot 2 empties slot 2. Taking an item off touches just the slot named.
          if (m.slot == 1) {
            inv.ConsumeIdx[0] = v;
            if (m.equip == 1 && inv.ConsumeIdx[1] == idx) inv.ConsumeIdx[1] = 0;
          } else if (m.slot == 2) {
            inv.ConsumeIdx[1] = v;
            if (m.equip == 1 && inv.ConsumeIdx[0] == idx) inv.ConsumeIdx[0] = 0;
          }
          break;
        default: break;
      }
      break;
    }
    case PROTOCOL::ZONE_PLAYER_STOP_RES: {
      Messages::ZonePlayerStopRes m;
      if (Take(p, m) && m.result == 1) player.IsStop = m.stopped == 1;
      break;
    }
    case PROTOCOL::ZONE_PLAYER_HIDE_RES: {
      Messages::ZonePlayerHideRes m;
      if (Take(p, m) && m.result == 1) player.IsHide = m.hidden == 1;
      break;
    }
    case PROTOCOL::ZONE_NEAR_BATTLE_NOTIFY: {
      Messages::ZoneNearBattleNotify m;
      if (Take(p, m)) Heard("fight", Offset("fight", Where(m.zoneId) - Where(player.ZoneID)));
      break;
    }
    case PROTOCOL::ZONE_PLAYER_ENTER: {
      Messages::ZonePlayerEnter m;
      if (!Take(p, m)) break;
      // Moves by teammates and by the player himself make no line.
      const bool mate = player.Mode == GameMode::TEAM && m.team == player.TeamType;
      if (mate || m.playerId == player.ID) break;
      // Both ends of the move are measured from the player's zone, so a zero offset means the
      // player's own zone. A move from there to the zone one step along X has f (0,0) and t (1,0)
      // and reads as leaving.
      const GameStruct::Point f = Where(m.fromZone) - Where(player.ZoneID), t = Where(m.toZone) - Where(player.ZoneID);
      // Names are given only for moves across one straight step; a diagonal step such as (1,1) has
      // length 2 and makes no line.
      const auto straight = [](GameStruct::Point d) { return std::abs(d.X) + std::abs(d.Y) == 1; };
      if (f == GameStruct::Point{}) {
        if (straight(t)) Heard("move", m.name + " left " + Offset("", t));
      } else if (t == GameStruct::Point{}) {
        if (straight(f)) Heard("move", m.name + " came " + Offset("", f));
      } else {
        // A move between two other zones is told by its destination alone and without a name.
        Heard("move", Offset("someone", t));
      }
      break;
    }
    case PROTOCOL::BATTLE_START_NOTIFY: {
      Messages::BattleStartNotify m;
      if (!Take(p, m)) break;
      player.State = PlayerState::BATTLE;
      // A battle ends both resting and hiding, with no separate message for either.
      player.IsStop = player.IsHide = false;
      break;
    }
    case PROTOCOL::BATTLE_INFO_NOTIFY: {
      Messages::BattleInfoNotify m;
      if (!Take(p, m)) break;
      if (!GameStruct::IsEnumValue<GameStruct::BattleEffect>(static_cast<int32_t>(m.effect)))
        errors.push_back("unknown battle effect");
      // Every client in the battle may get the same message, so it is matched against both roles:
      // the defender loses health, the attacker a round.
      if (m.defenderId == player.ID) Damage(std::trunc(m.damage), false);
      if (m.attackerId == player.ID) inv.RemoveBullet(m.bulletId, 1);
      break;
    }
    case PROTOCOL::BATTLE_RESULT_NOTIFY: {
      Messages::BattleResultNotify m;
      if (!Take(p, m)) break;
      // A loser stays in BATTLE; death itself is set by GAME_DEATH_NOTIFY. Every other result
      // returns the player to the zone, but only WIN counts as won.
      if (m.result != GameStruct::BattleResult::LOSE) player.State = PlayerState::ZONE;
      if (m.result == GameStruct::BattleResult::WIN) battleWon = true;
      break;
    }
    case PROTOCOL::BATTLE_ESCAPE_RES: {
      Messages::BattleEscapeRes m;
      if (!Take(p, m)) break;
      if (m.result == 1 && m.dropAll == 1) {
        // Indices are gathered first because removing items while walking ItemList would upset the
        // loop. The vehicle in use is kept.
        std::vector<int32_t> drop;
        for (const auto& item : inv.ItemList)
          if (item->Index != inv.VehicleIdx) drop.push_back(item->Index);
        for (const int32_t idx : drop) inv.RemoveItem(idx);
      }
      --player.EscapeCount;
      break;
    }
    case PROTOCOL::GAME_TEAM_SELECT_NOTIFY: {
      Messages::GameTeamSelectNotify m;
      if (Take(p, m)) player.TeamType = m.team;
      break;
    }
    case PROTOCOL::GAME_TEAM_ZONE_NOTIFY: {
      Messages::GameTeamZoneNotify m;
      Take(p, m);
      break;
    }
    case PROTOCOL::GAME_ZOMBIE_SUPPLY_NOTIFY: {
      Messages::GameZombieSupplyNotify m;
      Take(p, m);
      break;
    }
    case PROTOCOL::GAME_ZOMBIE_VIRUS_ALERT_NOTIFY: {
      Messages::GameZombieVirusAlertNotify m;
      Take(p, m);
      break;
    }
    case PROTOCOL::GAME_ZOMBIE_VIRUS_START_NOTIFY:
    case PROTOCOL::GAME_ZOMBIE_VACCINE_ALERT_NOTIFY:
    case PROTOCOL::AERIAL_MISS_NOTIFY:
    case PROTOCOL::RAIN_DROP_NOTIFY:
    case PROTOCOL::RAIN_STOP_NOTIFY: break;
    case PROTOCOL::GAME_REMAINING_PLAYER: {
      Messages::GameRemainingPlayer m;
      // In team mode the total is the sum of both sides: 4 red and 3 blue leave 7.
      if (Take(p, m)) remaining = player.Mode == GameMode::TEAM ? m.red + m.blue : m.count;
      break;
    }
    case PROTOCOL::GAME_WIN_NOTIFY: {
      Messages::GameWinNotify m;
      if (Take(p, m)) won = isEnd = true;
      break;
    }
    case PROTOCOL::GAME_DEATH_NOTIFY: {
      Messages::GameDeathNotify m;
      if (!Take(p, m)) break;
      // Another player's death changes nothing here. After the player's own, any zone-only or
      // battle-only message is an error.
      if (m.victimId == player.ID) {
        isDeath = isEnd = true;
        deathType = m.deathType;
      }
      break;
    }
    case PROTOCOL::GAME_START_ITEM_NOTIFY: {
      Messages::GameStartItemNotify m;
      if (!Take(p, m)) break;
      for (const auto& record : m.items) {
        auto item = std::make_shared<Item>(record.value);
        if (item->Index <= 0) errors.push_back("start item did not decode");
        // A copy is kept because the shared item in the inventory can change later, as a vehicle's
        // durability does.
        startItems.push_back(*item);
        inv.AddItem(item, true);
      }
      break;
    }
    case PROTOCOL::GAME_SNIPER_NOTIFY: {
      Messages::GameSniperNotify m;
      // A shot that missed is also announced, but costs no health.
      if (Take(p, m) && m.hit == 1) Damage(std::trunc(m.damage), false);
      break;
    }
    case PROTOCOL::GAME_VEHICLE_DESTROY_NOTIFY: {
      Messages::GameVehicleDestroyNotify m;
      if (!Take(p, m) || m.kind != 1) break;
      for (const int32_t idx : m.indices) {
        // Checked before the removal, while VehicleIdx still names the lost vehicle.
        if (idx == inv.VehicleIdx) player.IsStop = false;
        inv.RemoveItem(idx);
      }
      break;
    }
    case PROTOCOL::REDZONE_REDUCE_NOTIFY: {
      Messages::RedzoneReduceNotify m;
      if (Take(p, m)) redZone = m.redZone == 1;
      break;
    }
    case PROTOCOL::REDZONE_DAMAGE_NOTIFY: {
      Messages::RedzoneDamageNotify m;
      // Passed as direct damage, unlike that of battles, snipers, air strikes and thrown items.
      if (Take(p, m)) Damage(std::trunc(m.damage), true);
      break;
    }
    case PROTOCOL::AERIAL_MINIMAP_NOTIFY: {
      Messages::AerialMinimapNotify m;
      Take(p, m);
      break;
    }
    case PROTOCOL::AERIAL_WARNING_NOTIFY: {
      Messages::AerialWarningNotify m;
      Take(p, m);
      break;
    }
    case PROTOCOL::AERIAL_DAMAGE_NOTIFY: {
      Messages::AerialDamageNotify m;
      if (Take(p, m)) Damage(std::trunc(m.damage), false);
      break;
    }
    case PROTOCOL::SKILL_USE_RES: {
      Messages::SkillUseRes m;
      if (!Take(p, m)) break;
      if (m.result != 1) {
        ++refused[id];
        break;
      }
      // Another player's use is announced too, but must not touch this inventory.
      if (m.userId != player.ID) break;
      // A large box is not used up yet; SKILL_EFFECT_NOTIFY removes it when its effect reports
      // state 1.
      if (m.kind == 1 && static_cast<ConsumableType>(m.type) != ConsumableType::LARGE_BOX)
        inv.RemoveConsum(static_cast<ConsumableType>(m.type), 1);
      // A class skill starts its cooldown here; a later effect message with event 0 sets whether
      // it still runs.
      if (m.kind == 0) player.IsCoolTime = true;
      break;
    }
    case PROTOCOL::SKILL_BOX_RES: p.position = p.size; break;  // not read by the client
    case PROTOCOL::SKILL_EFFECT_NOTIFY: {
      Messages::SkillEffectNotify m;
      if (!Take(p, m)) break;
      if (m.kind == 1) {
        const auto t = static_cast<ConsumableType>(m.type);
        const auto* c = world_.Consumable(t);
        switch (t) {
          case ConsumableType::LARGE_BOX:
            // State 0 marks the box as active; state 1 ends that and takes one from the inventory.
            if (m.state == 1) {
              (*player.ActiveItem)[t] = 0;
              inv.RemoveConsum(t, 1);
            } else if (m.state == 0) {
              (*player.ActiveItem)[t] = 1;
            }
            break;
          case ConsumableType::MEDICAL_KIT:
          case ConsumableType::FIRST_AID:
          case ConsumableType::BANDAGE:
            if (m.userId == player.ID && c) {
              // Value1 is a percentage of full health, cut to whole points: 33.5 of 100 heals 33.
              // The result never passes MaxHealth.
              const auto heal = static_cast<int32_t>(player.MaxHealth * c->Value1 * 0.01f);
              player.Health = std::min(player.MaxHealth, player.Health + static_cast<float>(heal));
            }
            break;
          case ConsumableType::GRENADE:
          case ConsumableType::FIRE_BOMB:
            // Only the target loses health; the thrower's item was already taken at SKILL_USE_RES.
            if (m.targetId == player.ID) Damage(static_cast<float>(m.damage), false);
            break;
          case ConsumableType::WELDER:
            if (m.state == 2 && c)
              if (const auto v = inv.VehicleItem()) {
                // The repair is a percentage of the vehicle kind's full durability, not of what is
                // left: with 200 full and Value1 25 it adds 50, so 120 becomes 170 and 170 stops
                // at 200.
                const auto kindDur = static_cast<float>(world_.Vehicle(v->ID).Durability);
                v->Durability = std::min(kindDur, v->Durability + c->Value1 * kindDur * 0.01f);
              }
            break;
          default: break;
        }
      } else if (m.kind == 0) {
        const auto cls = static_cast<PlayerClassType>(m.type);
        // The mechanic's repair follows the welder's rule, with the percentage taken from the
        // class table, and counts only when outcome is 1.
        if (m.event == 1 && cls == PlayerClassType::MECHANIC && m.outcome == 1) {
          if (const auto v = inv.VehicleItem()) {
            const auto kindDur = static_cast<float>(world_.Vehicle(v->ID).Durability);
            v->Durability = std::min(kindDur, v->Durability + world_.Class(cls).Value1 * kindDur * 0.01f);
          }
        } else if (m.event == 0) {
          player.IsCoolTime = m.cooling == 1;
        }
      }
      break;
    }
    case PROTOCOL::TUTORIAL_START_RES:
      // Nothing is read: the match that follows is the tutorial.
      isTutorial = true;
      // Both copies of the mode change, as Take reads every later message with player.Mode.
      player.Mode = mode = GameMode::SURVIVAL;
      break;
    case PROTOCOL::TUTORIAL_PROGRESS_RES: {
      Messages::TutorialProgressRes m;
      if (Take(p, m)) tutorialSteps.push_back(m.index);
      break;
    }
    default:
      // A message with no case above is an error; its body is skipped so that it is reported once
      // only.
      errors.push_back("unexpected message " + std::string(ProtocolName(id)));
      p.position = p.size;
      break;
  }
}

}  // namespace RedzoneTest
