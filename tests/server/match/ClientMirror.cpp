#include "ClientMirror.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "nrbf/Codecs.h"

namespace RedzoneTest {

using GameStruct::ConsumableType;
using GameStruct::DeathType;
using GameStruct::GameMode;
using GameStruct::Item;
using GameStruct::ItemType;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;
using Kestrel::CPacket;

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
  player.EscapeCount = 3;
  player.State = PlayerState::ZONE;
}

void ClientMirror::Damage(float amount, bool direct) {
  const auto whole = static_cast<int32_t>(amount);
  if (whole <= 0) return;
  const int32_t armor =
      player.Class == PlayerClassType::MECHANIC ? static_cast<int32_t>(world_.Class(PlayerClassType::MECHANIC).Value3) : 0;
  player.Damage(whole, direct, armor);
}

std::shared_ptr<Item> ClientMirror::ReadZoneItem(CPacket& p) {
  auto item = std::make_shared<Item>();
  item->ID = p.pop_int32();
  item->Index = p.pop_int32();
  item->Type = static_cast<ItemType>(p.pop_int32());
  item->ConsumType = static_cast<ConsumableType>(p.pop_int32());
  item->Count = p.pop_int32();
  item->Durability = p.pop_float();
  item->Weight = p.pop_float();
  item->BulletID = p.pop_int32();
  item->IsSupply = p.pop_int32() == 1;
  if (item->Index <= 0) errors.push_back("zone item without an index");
  return item;
}

void ClientMirror::Heard(const char* kind, const std::string& sentence) {
  if (sentence.empty()) return;
  ++awarenessLines;
  ++awarenessByKind[kind];
  if (sentence == lastAwareness_) ++repeatedLines;
  lastAwareness_ = sentence;
}

// Looked up on the grid of the player's own zone, as the client does.
GameStruct::Point ClientMirror::Where(int32_t zoneId) const {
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
  const int32_t length = std::abs(d.X) + std::abs(d.Y);
  if (length == 0 || length > 2) return {};
  return std::string(kind) + (length == 1 && (d.X == 0 || d.Y == 0) ? " near " : " far ") + std::to_string(d.X) +
         "," + std::to_string(d.Y);
}
}  // namespace

void ClientMirror::Receive(const CPacket& sent) { ReceiveFrame(AsReceived(sent)); }

void ClientMirror::ReceiveFrame(CPacket p) {
  const auto id = static_cast<PROTOCOL>(p.protocol_id);
  ++counts[id];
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
  try {
    Read(id, p);
    if (p.position != p.size) errors.push_back(name + ": " + std::to_string(p.size - p.position) + " bytes left unread");
  } catch (const Kestrel::PacketError& e) {
    errors.push_back(name + ": " + e.what());
  }
}

void ClientMirror::Read(PROTOCOL id, CPacket& p) {
  auto& inv = *player.Inventory;
  switch (id) {
    case PROTOCOL::ZONE_PLAYER_MOVE_SUCCESS_RES: {
      player.ZoneID = p.pop_int32();
      near = p.pop_object<GameStruct::NearZone>();
      if (near.Near.empty()) errors.push_back("move success without neighbours");
      p.pop_int32();
      redZone = p.pop_int32() == 1;
      player.State = PlayerState::ZONE;
      arrived = moveAnswered = true;
      break;
    }
    case PROTOCOL::ZONE_PLAYER_MOVE_CANCEL_RES:
      moveAnswered = true;
      ++refused[id];
      break;
    case PROTOCOL::ZONE_PLAYER_EXIST_NOTIFY: {
      const int32_t n = p.pop_int32();
      for (int32_t i = 0; i < n; ++i) {
        const int32_t zone = p.pop_int32();
        if (zone != player.ZoneID) Heard("presence", Offset("someone", Where(zone) - Where(player.ZoneID)));
      }
      break;
    }
    case PROTOCOL::ZONE_DATA_RES: {
      player.ZoneID = p.pop_int32();
      redZone = p.pop_int32() == 1;
      zoneItems.clear();
      for (int32_t i = 0, n = p.pop_int32(); i < n; ++i) zoneItems.push_back(ReadZoneItem(p));
      zoneCreatures.clear();
      for (int32_t i = 0, n = p.pop_int32(); i < n; ++i) zoneCreatures.push_back(p.pop_int32());
      for (int32_t i = 0, n = p.pop_int32(); i < n; ++i) {
        p.pop_string();
        p.pop_int32();
        p.pop_string();
        p.pop_int32();
      }
      break;
    }
    case PROTOCOL::ZONE_PICKUP_ITEM_RES:
      if (p.pop_int32() != 1) {
        ++refused[id];
      } else {
        auto item = std::make_shared<Item>(p.pop_object<Item>());
        if (item->Index <= 0) errors.push_back("picked-up item did not decode");
        if (item->Type == ItemType::VEHICLE && inv.VehicleIdx > 0) inv.RemoveItem(inv.VehicleIdx);
        if (item->Type == ItemType::VEST && inv.VestIdx > 0) inv.RemoveItem(inv.VestIdx);
        inv.AddItem(item, true);
      }
      break;
    case PROTOCOL::ZONE_DROP_ITEM_RES:
      if (p.pop_int32() == 1) inv.RemoveItem(p.pop_int32());
      break;
    case PROTOCOL::ZONE_ITEM_UPDATE_NOTIFY:
      if (isDeath) {
        // Ignored unread while dead.
        p.position = p.size;
        break;
      }
      zoneItems.clear();
      for (int32_t i = 0, n = p.pop_int32(); i < n; ++i) zoneItems.push_back(ReadZoneItem(p));
      break;
    case PROTOCOL::ZONE_MAP_RES:
      if (p.pop_int32() == 1)
        for (int i = 0; i < 25; ++i) p.pop_int32();
      break;
    case PROTOCOL::ZONE_NPC_BATTLE_RES:
      if (p.pop_int32() != 1) ++refused[id];
      break;
    case PROTOCOL::ZONE_SNIPER_SEARCH_RES:
      searchAnswered = true;
      targets.clear();
      if (p.pop_int32() == 1)
        for (int32_t i = 0, n = p.pop_int32(); i < n; ++i) {
          GameStruct::SniperTarget t;
          t.Name = p.pop_string();
          t.ID = p.pop_int32();
          t.SubID = p.pop_int32();
          t.Zone = p.pop_int32();
          targets.push_back(t);
        }
      break;
    case PROTOCOL::ZONE_SNIPER_ATTACK_RES: {
      const int32_t outcome = p.pop_int32();
      const auto weapon = inv.WeaponItem();
      const int32_t bullet = world_.Weapon(weapon ? weapon->ID : 0).BulletID;
      if (outcome == 1) {
        p.pop_float();
        p.pop_string();
        p.pop_int32();
        p.pop_int32();
        inv.RemoveBullet(bullet, 1);
      } else if (outcome == 3) {
        p.pop_string();
        p.pop_int32();
      } else if (outcome == 4) {
        inv.RemoveBullet(bullet, 1);
      }
      break;
    }
    case PROTOCOL::ZONE_PLAYER_EQUIP_RES: {
      if (p.pop_int32() != 1) {
        ++refused[id];
        break;
      }
      const int32_t idx = p.pop_int32();
      const int32_t slot = p.pop_int32();
      const int32_t equip = p.pop_int32();
      const auto item = inv.GetItem(idx);
      if (!item) break;
      const int32_t v = equip == 1 ? idx : 0;
      switch (item->Type) {
        case ItemType::ARMOR: inv.ArmorIdx = v; break;
        case ItemType::WEAPON: inv.WeaponIdx = v; break;
        case ItemType::VEHICLE: inv.VehicleIdx = v; break;
        case ItemType::VEST: inv.VestIdx = v; break;
        case ItemType::CONSUMABLE:
          if (slot == 1) {
            inv.ConsumeIdx[0] = v;
            if (equip == 1 && inv.ConsumeIdx[1] == idx) inv.ConsumeIdx[1] = 0;
          } else if (slot == 2) {
            inv.ConsumeIdx[1] = v;
            if (equip == 1 && inv.ConsumeIdx[0] == idx) inv.ConsumeIdx[0] = 0;
          }
          break;
        default: break;
      }
      break;
    }
    case PROTOCOL::ZONE_PLAYER_STOP_RES:
      if (p.pop_int32() == 1) player.IsStop = p.pop_int32() == 1;
      break;
    case PROTOCOL::ZONE_PLAYER_HIDE_RES:
      if (p.pop_int32() == 1) player.IsHide = p.pop_int32() == 1;
      break;
    case PROTOCOL::ZONE_NEAR_BATTLE_NOTIFY:
      Heard("fight", Offset("fight", Where(p.pop_int32()) - Where(player.ZoneID)));
      break;
    case PROTOCOL::ZONE_PLAYER_ENTER: {
      const int32_t from = p.pop_int32();
      const int32_t to = p.pop_int32();
      const std::string name = p.pop_string();
      const int32_t id = p.pop_int32();
      const bool mate = player.Mode == GameMode::TEAM && static_cast<GameStruct::TeamType>(p.pop_int16()) == player.TeamType;
      if (mate || id == player.ID) break;
      const GameStruct::Point f = Where(from) - Where(player.ZoneID), t = Where(to) - Where(player.ZoneID);
      const auto straight = [](GameStruct::Point d) { return std::abs(d.X) + std::abs(d.Y) == 1; };
      if (f == GameStruct::Point{}) {
        if (straight(t)) Heard("move", name + " left " + Offset("", t));
      } else if (t == GameStruct::Point{}) {
        if (straight(f)) Heard("move", name + " came " + Offset("", f));
      } else {
        Heard("move", Offset("someone", t));
      }
      break;
    }
    case PROTOCOL::BATTLE_START_NOTIFY: {
      p.pop_string();
      const int32_t target = p.pop_int32();
      p.pop_int32();
      p.pop_int32();
      p.pop_int32();
      if (target == 0 && player.Mode == GameMode::ZOMBIE) {
        p.pop_float();
        p.pop_float();
      }
      player.State = PlayerState::BATTLE;
      player.IsStop = player.IsHide = false;
      break;
    }
    case PROTOCOL::BATTLE_INFO_NOTIFY: {
      const int16_t effect = p.pop_int16();
      if (!GameStruct::IsEnumValue<GameStruct::BattleEffect>(effect)) errors.push_back("unknown battle effect");
      p.pop_int32();
      const float damage = p.pop_float();
      p.pop_string();
      const int32_t attacker = p.pop_int32();
      const int32_t bullet = p.pop_int32();
      p.pop_string();
      p.pop_float();
      const int32_t defender = p.pop_int32();
      if (defender == player.ID) Damage(std::trunc(damage), false);
      if (attacker == player.ID) inv.RemoveBullet(bullet, 1);
      break;
    }
    case PROTOCOL::BATTLE_RESULT_NOTIFY: {
      const auto result = static_cast<GameStruct::BattleResult>(p.pop_int16());
      p.pop_string();
      p.pop_int32();
      if (result == GameStruct::BattleResult::ESCAPE) p.pop_int32();
      if (result != GameStruct::BattleResult::LOSE) player.State = PlayerState::ZONE;
      if (result == GameStruct::BattleResult::WIN) battleWon = true;
      break;
    }
    case PROTOCOL::BATTLE_ESCAPE_RES:
      if (p.pop_int32() == 1) {
        const int32_t dropAll = p.pop_int32();
        p.pop_int32();
        if (dropAll == 1) {
          std::vector<int32_t> drop;
          for (const auto& item : inv.ItemList)
            if (item->Index != inv.VehicleIdx) drop.push_back(item->Index);
          for (const int32_t idx : drop) inv.RemoveItem(idx);
        }
      }
      --player.EscapeCount;
      break;
    case PROTOCOL::GAME_TEAM_SELECT_NOTIFY:
      player.TeamType = static_cast<GameStruct::TeamType>(p.pop_int16());
      break;
    case PROTOCOL::GAME_TEAM_ZONE_NOTIFY:
    case PROTOCOL::GAME_ZOMBIE_SUPPLY_NOTIFY: {
      const int32_t n = p.pop_int32();
      for (int32_t i = 0; i < n; ++i) p.pop_int32();
      break;
    }
    case PROTOCOL::GAME_ZOMBIE_VIRUS_ALERT_NOTIFY: p.pop_int32(); break;
    case PROTOCOL::GAME_ZOMBIE_VIRUS_START_NOTIFY:
    case PROTOCOL::GAME_ZOMBIE_VACCINE_ALERT_NOTIFY:
    case PROTOCOL::AERIAL_MISS_NOTIFY:
    case PROTOCOL::RAIN_DROP_NOTIFY:
    case PROTOCOL::RAIN_STOP_NOTIFY: break;
    case PROTOCOL::GAME_REMAINING_PLAYER:
      remaining = p.pop_int32();
      if (player.Mode == GameMode::TEAM) remaining += p.pop_int32();
      break;
    case PROTOCOL::GAME_WIN_NOTIFY:
      p.pop_int32();
      won = isEnd = true;
      break;
    case PROTOCOL::GAME_DEATH_NOTIFY: {
      const int32_t victim = p.pop_int32();
      p.pop_string();
      const auto type = static_cast<DeathType>(p.pop_int16());
      if (type == DeathType::USER) {
        p.pop_int32();
        p.pop_string();
      }
      if (victim == player.ID) {
        isDeath = isEnd = true;
        deathType = type;
      }
      break;
    }
    case PROTOCOL::GAME_START_ITEM_NOTIFY:
      for (int32_t i = 0, n = p.pop_int32(); i < n; ++i) {
        auto item = std::make_shared<Item>(p.pop_object<Item>());
        if (item->Index <= 0) errors.push_back("start item did not decode");
        startItems.push_back(*item);
        inv.AddItem(item, true);
      }
      break;
    case PROTOCOL::GAME_SNIPER_NOTIFY:
      if (p.pop_int32() == 1) {
        Damage(std::trunc(p.pop_float()), false);
        p.pop_int32();
      }
      break;
    case PROTOCOL::GAME_VEHICLE_DESTROY_NOTIFY: {
      const int32_t kind = p.pop_int32();
      const int32_t value = p.pop_int32();
      if (kind == 1) {
        if (p.pop_int32() == player.ID)
          for (int32_t i = 0; i < value; ++i) {
            const int32_t idx = p.pop_int32();
            if (idx == inv.VehicleIdx) player.IsStop = false;
            inv.RemoveItem(idx);
          }
      } else {
        p.pop_string();
      }
      break;
    }
    case PROTOCOL::REDZONE_REDUCE_NOTIFY:
      redZone = p.pop_int32() == 1;
      for (int i = 0; i < 5; ++i) p.pop_int32();
      break;
    case PROTOCOL::REDZONE_DAMAGE_NOTIFY: Damage(std::trunc(p.pop_float()), true); break;
    case PROTOCOL::AERIAL_MINIMAP_NOTIFY: {
      p.pop_int32();
      p.pop_int32();
      const int32_t n = p.pop_int32();
      for (int32_t i = 0; i < n; ++i) p.pop_int32();
      break;
    }
    case PROTOCOL::AERIAL_WARNING_NOTIFY: p.pop_float(); break;
    case PROTOCOL::AERIAL_DAMAGE_NOTIFY: Damage(std::trunc(p.pop_float()), false); break;
    case PROTOCOL::SKILL_USE_RES: {
      if (p.pop_int32() != 1) {
        ++refused[id];
        break;
      }
      const int32_t kind = p.pop_int32();
      const int32_t type = p.pop_int32();
      p.pop_string();
      const int32_t user = p.pop_int32();
      if (user != player.ID) break;
      if (kind == 1 && static_cast<ConsumableType>(type) != ConsumableType::LARGE_BOX)
        inv.RemoveConsum(static_cast<ConsumableType>(type), 1);
      if (kind == 0) player.IsCoolTime = true;
      break;
    }
    case PROTOCOL::SKILL_BOX_RES: p.position = p.size; break;  // not read by the client
    case PROTOCOL::SKILL_EFFECT_NOTIFY: {
      const int32_t kind = p.pop_int32();
      const int32_t type = p.pop_int32();
      if (kind == 1) {
        const auto t = static_cast<ConsumableType>(type);
        const auto* c = world_.Consumable(t);
        switch (t) {
          case ConsumableType::SMOKE_BOMB:
          case ConsumableType::FLASH_BOMB:
          case ConsumableType::ADRENALINE_SYRINGE:
          case ConsumableType::ENERGY_DRINK:
          case ConsumableType::PAINKILLER:
            p.pop_int32();
            p.pop_string();
            break;
          case ConsumableType::LARGE_BOX: {
            const int32_t state = p.pop_int32();
            p.pop_string();
            if (state == 1) {
              (*player.ActiveItem)[t] = 0;
              inv.RemoveConsum(t, 1);
            } else if (state == 0) {
              (*player.ActiveItem)[t] = 1;
            }
            break;
          }
          case ConsumableType::MEDICAL_KIT:
          case ConsumableType::FIRST_AID:
          case ConsumableType::BANDAGE: {
            const int32_t user = p.pop_int32();
            p.pop_string();
            if (user == player.ID && c) {
              const auto heal = static_cast<int32_t>(player.MaxHealth * c->Value1 * 0.01f);
              player.Health = std::min(player.MaxHealth, player.Health + static_cast<float>(heal));
            }
            break;
          }
          case ConsumableType::GRENADE:
          case ConsumableType::FIRE_BOMB: {
            const int32_t target = p.pop_int32();
            p.pop_string();
            const int32_t damage = p.pop_int32();
            if (target == player.ID) Damage(static_cast<float>(damage), false);
            break;
          }
          case ConsumableType::WELDER: {
            const int32_t state = p.pop_int32();
            p.pop_string();
            if (state == 2 && c)
              if (const auto v = inv.VehicleItem()) {
                const auto kindDur = static_cast<float>(world_.Vehicle(v->ID).Durability);
                v->Durability = std::min(kindDur, v->Durability + c->Value1 * kindDur * 0.01f);
              }
            break;
          }
          default: break;
        }
      } else if (kind == 0) {
        const int32_t event = p.pop_int32();
        const auto cls = static_cast<PlayerClassType>(type);
        if (event == 1 && cls == PlayerClassType::MECHANIC) {
          p.pop_int32();
          p.pop_string();
          if (p.pop_int32() == 1)
            if (const auto v = inv.VehicleItem()) {
              const auto kindDur = static_cast<float>(world_.Vehicle(v->ID).Durability);
              v->Durability = std::min(kindDur, v->Durability + world_.Class(cls).Value1 * kindDur * 0.01f);
            }
        } else if (event == 1 && cls == PlayerClassType::CAR_RACER) {
          p.pop_int32();
          p.pop_string();
        } else if (event == 0) {
          player.IsCoolTime = p.pop_int32() == 1;
        }
      }
      break;
    }
    case PROTOCOL::TUTORIAL_START_RES:
      // Nothing is read: the match that follows is the tutorial.
      isTutorial = true;
      player.Mode = mode = GameMode::SURVIVAL;
      break;
    case PROTOCOL::TUTORIAL_PROGRESS_RES: tutorialSteps.push_back(p.pop_int32()); break;
    default:
      errors.push_back("unexpected message " + std::string(ProtocolName(id)));
      p.position = p.size;
      break;
  }
}

}  // namespace RedzoneTest
