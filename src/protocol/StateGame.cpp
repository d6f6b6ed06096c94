/*
 * Receives the messages of a running match and carries them into the session. on_recv hands chat
 * to the lobby handler, zone messages to the zone handler and the rest to this class's own
 * methods, which change the match and then report through the log, the notification line or the
 * canvas. Skills and items take two steps: OnSkillUse reports the start, and OnSkillEffect applies
 * the later result. OnGameWin and OnDeath end the match, and outside the tutorial they also update
 * the profile. The canvas and the log are tested for null throughout, so match data changes even
 * when no screen is there.
 */
#include "protocol/ClientScreens.h"
#include "protocol/StateGame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "data/DataText.h"
#include "data/RecordTime.h"
#include "engine/RichText.h"
#include "model/Protocol.h"
#include "platform/Analytics.h"
#include "platform/Notification.h"
#include "platform/Vibration.h"
#include "protocol/NetworkManager.h"
#include "protocol/Read.h"
#include "protocol/StateBattle.h"
#include "protocol/StateLobby.h"
#include "protocol/StateZone.h"
#include "session/Session.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/toolkit/Theme.h"
#include "ui/toolkit/Util.h"

namespace Protocol {

using Data::DataGame;
using Data::DataText;
using GameStruct::ConsumableType;
using GameStruct::DeathType;
using GameStruct::GameMode;
using GameStruct::ItemType;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;

namespace {

const engine::Color kRed{1, 0, 0, 1};
const engine::Color kMagenta{1, 0, 1, 1};
// StartRepair and StopRepair both pass this key's text to the log, so the bar that is stopped
// carries the same text as the one that was started.
constexpr const char* kRepair = "CODE_PROGRESS_REPAIR";

// For ordinary lines; what must appear even while a progress bar runs goes through News instead.
void Log(Redzone::Session& s, const std::string& text, int space,
         std::optional<engine::Color> color = std::nullopt) {
  if (auto* log = s.Log()) log->AddText(text, space, UI::ScrollTag::NONE, color);
}
// What happened (hazard damage, an item's effect), not what the zone is:
// typed even below a running move bar.
void News(Redzone::Session& s, const std::string& text,
          std::optional<engine::Color> color = std::nullopt) {
  if (auto* log = s.Log()) log->AddTextPastBar(text, 1, UI::ScrollTag::NONE, color);
}
// Who used what and how it went: news too.
void Info(Redzone::Session& s, const std::string& text) { News(s, text, UI::InfoTextColor()); }
void Notify(const std::string& text) { Platform::Notification::Notify(text); }

void Mode(Redzone::Session& s, UIMode mode) {
  if (auto* canvas = s.gameView.get()) canvas->ChangeMode(mode);
}
void Effect(Redzone::Session& s, EffectType type, bool on) {
  if (auto* canvas = s.gameView.get()) canvas->ShowEffect(type, on);
}

// False when there is no local player, so code behind a true result may use match.player without
// another check.
bool IsLocal(Redzone::Session& s, int32_t id) {
  return s.Match().player && id == s.Match().player->ID;
}

// Names with id 0 are text keys; others are shown as sent.
// A player's name goes into rich text as plain text; id 0 names a creature by its text key.
std::string Who(const std::string& name) { return engine::EscapeRichText(name); }
std::string Localized(Redzone::Session& s, const std::string& name, int32_t id) {
  return id == 0 ? s.Texts().GetText(name) : Who(name);
}

std::string TextOf(Redzone::Session& s, const std::string& key) {
  // An empty key gives an empty name without a lookup. The empty records of ConsumKind and
  // ClassKind rely on this.
  return key.empty() ? std::string() : s.Texts().GetText(key);
}

// Kinds named by the server may be unknown to this client's tables; they
// read as an empty record rather than ending the handling.
GameStruct::Consumable ConsumKind(Redzone::Session& s, ConsumableType type) {
  // Only out_of_range, the sign of a kind missing from the tables, is caught; other exceptions
  // pass on to the caller.
  try {
    return s.Tables().GetConsumable(type);
  } catch (const std::out_of_range&) {
    return {};
  }
}
GameStruct::PlayerClass ClassKind(Redzone::Session& s, PlayerClassType type) {
  try {
    return s.Tables().GetClass(type);
  } catch (const std::out_of_range&) {
    return {};
  }
}

// Back to the mode of the player's state after a repair ends; other states
// keep the screen as it is.
void ModeByState(Redzone::Session& s) {
  // The player must exist. Both tests read the same saved state, so at most one mode change
  // follows.
  const PlayerState state = s.Match().player->State;
  if (state == PlayerState::ZONE) Mode(s, UIMode::ZONE);
  if (state == PlayerState::BATTLE) Mode(s, UIMode::BATTLE);
}

void StopRepair(Redzone::Session& s) {
  if (auto* log = s.Log()) log->StopProgress(s.Texts().GetText(kRepair));
}

void StartRepair(Redzone::Session& s, float seconds) {
  // The bar's length is given by the caller from the item's or class's record; the screen then
  // stays in PROGRESS until a result message changes it.
  if (auto* log = s.Log()) log->AddProgress(s.Texts().GetText(kRepair), seconds);
  Mode(s, UIMode::PROGRESS);
}

// Adds percent of the equipped vehicle kind's durability, never above it.
// False without an equipped vehicle.
bool RepairVehicle(Redzone::Session& s, float percent) {
  auto inv = s.Match().player->Inventory;
  // An index of 0 or less means that no vehicle is equipped.
  auto vehicle = inv && inv->VehicleIdx > 0 ? inv->VehicleItem() : nullptr;
  if (!vehicle) return false;
  const auto* kind = s.Tables().FindVehicle(vehicle->ID);
  // Without a table entry there is no maximum to reckon with, so the vehicle is left unchanged.
  if (!kind) return false;
  const float max = static_cast<float>(kind->Durability);
  // The percentage is of the maximum, not of what is left: with a maximum of 200, a durability of
  // 150 and 40 percent, 80 is added and 230 is cut to 200.
  vehicle->Durability = std::min(max, vehicle->Durability + percent * max * 0.01f);
  return true;
}

std::string ItemName(Redzone::Session& s, const GameStruct::Item& item) {
  // An item without a name alias in the tables gives an empty name, not an error.
  const std::string* alias = s.Tables().FindNameAlias(item);
  return alias ? TextOf(s, *alias) : std::string();
}

// Cuts toward zero, so 7.9 becomes 7 and -0.5 becomes 0.
int32_t Truncated(float value) { return static_cast<int32_t>(std::trunc(value)); }

}  // namespace

// Writes the shortest text that reads back as the same float, whatever the locale: 30 gives "30"
// and 12.5 gives "12.5".
std::string StateGame::FloatText(float value) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0";
  // to_chars writes no terminating NUL, so the string is built from its end pointer.
  return std::string(buf, end);
}

void StateGame::on_recv(Kestrel::CPacket& msg) {
  // The message type comes from the handler's parameter, so a handler cannot be paired with
  // another type by mistake. Messages for the lobby and zone handlers name their type by hand
  // instead.
  const auto on = [&]<class M>(void (StateGame::*handler)(const M&)) {
    Handle<M>(session_, msg, [&](const M& m) { (this->*handler)(m); });
  };
  switch (static_cast<PROTOCOL>(msg.protocol_id)) {
    case PROTOCOL::LOBBY_CHAT_RES:
      // Chat carries no death check, so it still arrives after the player has died.
      Handle<Messages::LobbyChatRes>(session_, msg, [this](const auto& m) { session_.Network().Lobby().OnChat(m); });
      break;

    // The zone's news is not for a player who is dead or has left: a move
    // that lands after leaving would pull the lobby back into the match.
    case PROTOCOL::ZONE_PLAYER_MOVE_SUCCESS_RES:
      if (!session_.Match().isDeath)
        Handle<Messages::ZonePlayerMoveSuccessRes>(session_, msg, [this](const auto& m) {
          session_.Network().Zone().OnPlayerMoveSuccess(m);
        });
      break;
    case PROTOCOL::ZONE_PLAYER_MOVE_CANCEL_RES:
      if (!session_.Match().isDeath)
        Handle<Messages::ZonePlayerMoveCancelRes>(session_, msg, [this](const auto& m) {
          session_.Network().Zone().OnPlayerMoveCancel(m);
        });
      break;
    case PROTOCOL::ZONE_PLAYER_EXIST_NOTIFY:
      if (!session_.Match().isDeath)
        Handle<Messages::ZonePlayerExistNotify>(
            session_, msg, [this](const auto& m) { session_.Network().Zone().OnPlayerExist(m); });
      break;
    case PROTOCOL::ZONE_MAP_RES:
      Handle<Messages::ZoneMapRes>(session_, msg,
                                   [this](const auto& m) { session_.Network().Zone().OnMap(m); });
      break;
    case PROTOCOL::ZONE_PLAYER_STOP_RES:
      Handle<Messages::ZonePlayerStopRes>(
          session_, msg, [this](const auto& m) { session_.Network().Zone().OnPlayerStop(m); });
      break;
    case PROTOCOL::ZONE_PLAYER_ENTER:
      if (!session_.Match().isDeath)
        Handle<Messages::ZonePlayerEnter>(
            session_, msg, [this](const auto& m) { session_.Network().Zone().OnPlayerEnter(m); });
      break;
    case PROTOCOL::ZONE_PLAYER_EQUIP_RES:
      Handle<Messages::ZonePlayerEquipRes>(
          session_, msg, [this](const auto& m) { session_.Network().Zone().OnPlayerEquip(m); });
      break;
    case PROTOCOL::ZONE_ITEM_UPDATE_NOTIFY:
      Handle<Messages::ZoneItemUpdateNotify>(
          session_, msg, [this](const auto& m) { session_.Network().Zone().OnItemUpdate(m); });
      break;

    case PROTOCOL::GAME_TEAM_SELECT_NOTIFY: on(&StateGame::OnTeamSelect); break;
    case PROTOCOL::GAME_TEAM_ZONE_NOTIFY: on(&StateGame::OnTeamZone); break;
    case PROTOCOL::GAME_REMAINING_PLAYER: on(&StateGame::OnRemainingPlayer); break;
    case PROTOCOL::GAME_WIN_NOTIFY: on(&StateGame::OnGameWin); break;
    case PROTOCOL::GAME_DEATH_NOTIFY: on(&StateGame::OnDeath); break;
    case PROTOCOL::GAME_START_ITEM_NOTIFY: on(&StateGame::OnStartItem); break;
    case PROTOCOL::GAME_VEHICLE_DESTROY_NOTIFY: on(&StateGame::OnVehicleDestroy); break;

    case PROTOCOL::GAME_ZOMBIE_VIRUS_ALERT_NOTIFY: on(&StateGame::OnVirusAlert); break;
    case PROTOCOL::GAME_ZOMBIE_VIRUS_START_NOTIFY: on(&StateGame::OnVirusStart); break;
    case PROTOCOL::GAME_ZOMBIE_SUPPLY_NOTIFY: on(&StateGame::OnSupply); break;
    case PROTOCOL::GAME_ZOMBIE_VACCINE_ALERT_NOTIFY: on(&StateGame::OnVaccineAlert); break;
    case PROTOCOL::GAME_SNIPER_NOTIFY: on(&StateGame::OnSniper); break;
    case PROTOCOL::REDZONE_REDUCE_NOTIFY: on(&StateGame::OnRedZoneReduce); break;
    case PROTOCOL::REDZONE_DAMAGE_NOTIFY: on(&StateGame::OnRedZoneDamage); break;
    case PROTOCOL::AERIAL_MINIMAP_NOTIFY: on(&StateGame::OnAerialMinimapNotify); break;
    case PROTOCOL::AERIAL_WARNING_NOTIFY: on(&StateGame::OnAerialWarning); break;
    case PROTOCOL::AERIAL_DAMAGE_NOTIFY: on(&StateGame::OnAerialDamage); break;
    case PROTOCOL::AERIAL_MISS_NOTIFY: on(&StateGame::OnAerialMiss); break;
    case PROTOCOL::RAIN_DROP_NOTIFY: on(&StateGame::OnRainDrop); break;
    case PROTOCOL::RAIN_STOP_NOTIFY: on(&StateGame::OnRainStop); break;

    case PROTOCOL::SKILL_USE_RES: on(&StateGame::OnSkillUse); break;
    case PROTOCOL::SKILL_EFFECT_NOTIFY: on(&StateGame::OnSkillEffect); break;
    // Ids without a case are dropped silently.
    default: break;
  }
}

// --- skills ---

void StateGame::SendSkillUse(int32_t type, int32_t index) {
  // Only asks. Nothing is taken from the inventory and no cooldown starts until the server's
  // answer reaches OnSkillUse.
  session_.Network().Send(Messages::SkillUseReq{.type = type, .index = index}.Build());
}

void StateGame::SendBoxUse() { session_.Network().Send(Messages::SkillBoxReq{}.Build()); }

// Reports that a player began to use an item (kind 1) or a class skill (kind 0). The user may be
// someone else, so inventory, cooldown and screen mode change only when the id is the local
// player's.
void StateGame::OnSkillUse(const Messages::SkillUseRes& m) {
  // A refused use leaves no trace in the log and costs nothing.
  if (m.result != 1) return;
  const int32_t kind = m.kind;
  const int32_t type = m.type;
  const std::string userName = Who(m.userName);
  const int32_t userId = m.userId;

  auto& match = session_.Match();
  const bool local = IsLocal(session_, userId);
  std::string itemName;
  if (kind == 1) {
    const auto consum = static_cast<ConsumableType>(type);
    itemName = TextOf(session_, ConsumKind(session_, consum).NameAlias);
    // Stays empty for kinds without a screen effect, such as a bandage. An effect that is set is
    // shown whoever used the item.
    std::optional<EffectType> effect;
    switch (consum) {
      case ConsumableType::GRENADE: effect = EffectType::GRENADE; break;
      case ConsumableType::SMOKE_BOMB: effect = EffectType::SMOKE; break;
      case ConsumableType::FLASH_BOMB: effect = EffectType::FLASHBOMB; break;
      case ConsumableType::FIRE_BOMB: effect = EffectType::FIREBOMB; break;
      default: break;
    }
    // The large box is used up when the player leaves it.
    if (local && consum != ConsumableType::LARGE_BOX) {
      if (match.player->Inventory) match.player->Inventory->RemoveConsum(consum, 1);
      // Smoke changes the screen only for the one who threw it; OnSkillEffect restores the battle
      // screen when the smoke ends.
      if (consum == ConsumableType::SMOKE_BOMB) Mode(session_, UIMode::SMOKE);
    }
    if (effect) Effect(session_, *effect, true);
  } else if (kind == 0) {
    const auto cls = static_cast<PlayerClassType>(type);
    const GameStruct::PlayerClass record = ClassKind(session_, cls);
    itemName = TextOf(session_, record.SkillAlias);
    if (local) {
      // Set at once so that the skill counts as cooling from now on; event 0 in OnSkillEffect
      // later brings the server's own word.
      match.player->IsCoolTime = true;
      match.CoolTime();
      // Value2 of the class record is the length of the repair bar, while Value1 is the percentage
      // repaired on success.
      if (cls == PlayerClassType::MECHANIC) StartRepair(session_, record.Value2);
    }
  }
  Info(session_, session_.Texts().GetTextValue("CODE_ITEM_USE", {userName, itemName}));
}

// Applies what an item or skill did after its use was announced. Kind 1 branches on the
// consumable; kind 0 carries an event, where 0 updates the cooldown and 1 reports how the skill
// ended. Anything else is ignored.
void StateGame::OnSkillEffect(const Messages::SkillEffectNotify& m) {
  auto& match = session_.Match();
  const auto& text = session_.Texts();
  const int32_t kind = m.kind;
  const int32_t type = m.type;

  if (kind == 1) {
    const auto consum = static_cast<ConsumableType>(type);
    // An unknown kind gives an empty record here, but its value then matches no case below, so
    // nothing is applied.
    const GameStruct::Consumable record = ConsumKind(session_, consum);
    const std::string itemName = TextOf(session_, record.NameAlias);
    switch (consum) {
      case ConsumableType::SMOKE_BOMB:
      case ConsumableType::FLASH_BOMB:
      case ConsumableType::ADRENALINE_SYRINGE:
      case ConsumableType::ENERGY_DRINK:
      case ConsumableType::PAINKILLER: {
        const int32_t userId = m.userId;
        const std::string& userName = m.userName;
        // These items only announce their end; the log line appears for other users and creatures
        // too.
        Info(session_,
             text.GetTextValue("CODE_ITEM_END", {Localized(session_, userName, userId), itemName}));
        // The battle screen returns only if the local player is still fighting. If the fight ended
        // under the smoke, the screen chosen at its end must stay.
        if (consum == ConsumableType::SMOKE_BOMB && IsLocal(session_, userId) &&
            match.player->State == PlayerState::BATTLE)
          Mode(session_, UIMode::BATTLE);
        break;
      }
      case ConsumableType::LARGE_BOX: {
        const int32_t state = m.state;
        const std::string userName = Who(m.userName);
        auto& active = match.player->ActiveItem;
        // State 0 marks the box as active. State 1 clears the mark and takes the box out of the
        // inventory, which OnSkillUse had put off.
        if (state == 1) {
          Info(session_, text.GetTextValue("CODE_ITEM_END", {userName, itemName}));
          if (active) (*active)[ConsumableType::LARGE_BOX] = 0;
          if (match.player->Inventory) match.player->Inventory->RemoveConsum(ConsumableType::LARGE_BOX, 1);
        } else if (state == 0) {
          if (active) (*active)[ConsumableType::LARGE_BOX] = 1;
        }
        break;
      }
      case ConsumableType::MEDICAL_KIT:
      case ConsumableType::FIRST_AID:
      case ConsumableType::BANDAGE: {
        const int32_t userId = m.userId;
        const std::string& userName = m.userName;
        if (IsLocal(session_, userId)) {
          auto& p = *match.player;
          // Value1 is a percentage of full health, cut to whole points: with a maximum of 120 and
          // a value of 33, 39.6 becomes 39. A player at 90 would reach 129 and is held at 120.
          const float heal = std::trunc(p.MaxHealth * record.Value1 * 0.01f);
          p.Health = std::min(p.MaxHealth, p.Health + heal);
        }
        // The line names the percentage from the table, not the points gained, and it is printed
        // for other players' healing too.
        News(session_,
             text.GetTextValue("CODE_ITEM_HEAL",
                               {Localized(session_, userName, userId), FloatText(record.Value1)}),
             kMagenta);
        break;
      }
      case ConsumableType::GRENADE:
      case ConsumableType::FIRE_BOMB: {
        const int32_t targetId = m.targetId;
        const std::string& targetName = m.targetName;
        const int32_t damage = m.damage;
        // Only the local player's health is kept here, so a hit on someone else is just told in
        // the log.
        if (IsLocal(session_, targetId)) match.Damage(damage, false);
        // Only a grenade hides the tutorial's other player behind the bot's name.
        const std::string shown =
            consum == ConsumableType::GRENADE
                ? session_.Network().Battle().DisplayName(targetName, targetId)
                : Localized(session_, targetName, targetId);
        News(session_, text.GetTextValue("CODE_ITEM_DAMAGE", {shown, std::to_string(damage)}),
             kRed);
        break;
      }
      case ConsumableType::WELDER: {
        const int32_t state = m.state;
        const std::string userName = Who(m.userName);
        // State 0 starts the repair bar, 1 reports an interrupted repair and 2 a finished one.
        if (state == 0) {
          StartRepair(session_, record.Value2);
        } else if (state == 1) {
          // The repair put the screen into PROGRESS; a failure returns it to whatever the player
          // is doing now, which may be a fight.
          ModeByState(session_);
          StopRepair(session_);
          News(session_, text.GetTextValue("CODE_ITEM_FAIL", {userName, itemName}), kRed);
        } else if (state == 2) {
          // Value1 is the percentage to restore, as with the mechanic's skill; Value2 above was
          // the bar's length.
          RepairVehicle(session_, record.Value1);
          Info(session_, text.GetTextValue("CODE_ITEM_SUCCESS", {userName, itemName}));
          Mode(session_, UIMode::ZONE);
        }
        break;
      }
      case ConsumableType::VACCINE:
        // Value1 serves as the timer's length here, not as a percentage.
        if (auto* canvas = session_.gameView.get()) canvas->StartVaccineTimer(record.Value1);
        break;
      default:
        break;
    }
    return;
  }
  if (kind != 0) return;

  const auto cls = static_cast<PlayerClassType>(type);
  const int32_t event = m.event;
  if (event == 0) {
    // The server's word replaces the flag that OnSkillUse set: 1 keeps the skill cooling and any
    // other value frees it.
    match.player->IsCoolTime = m.cooling == 1;
    return;
  }
  if (event != 1) return;
  // Read only once the event is known to be an outcome, as a cooldown update needs no name.
  const std::string skillName = TextOf(session_, ClassKind(session_, cls).SkillAlias);
  if (cls == PlayerClassType::MECHANIC) {
    const std::string userName = Who(m.userName);
    const int32_t outcome = m.outcome;
    // Outcome 0 is a repair that was broken off: the bar must be stopped by hand and the screen
    // returned to the player's current state. Outcome 1 is a finished one.
    if (outcome == 0) {
      StopRepair(session_);
      Info(session_, text.GetTextValue("CODE_ITEM_FAIL", {userName, skillName}));
      ModeByState(session_);
    } else if (outcome == 1) {
      if (RepairVehicle(session_, ClassKind(session_, cls).Value1)) Mode(session_, UIMode::ZONE);
      Info(session_, text.GetTextValue("CODE_ITEM_SUCCESS", {userName, skillName}));
    }
  } else if (cls == PlayerClassType::CAR_RACER) {
    // For this class only the end of the skill is told. Classes without a branch here write
    // nothing.
    const std::string userName = Who(m.userName);
    Info(session_, text.GetTextValue("CODE_ITEM_END", {userName, skillName}));
  }
}

// --- match events ---

void StateGame::OnStartItem(const Messages::GameStartItemNotify& m) {
  const auto& items = m.items;
  auto& match = session_.Match();
  const auto& text = session_.Texts();
  const bool team = match.player->Mode == GameMode::TEAM;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Each entry is copied into an object of its own, so the inventory does not depend on the
    // message, which is gone after this call.
    auto item = std::make_shared<GameStruct::Item>(items[i].value);
    if (match.player->Inventory) match.player->Inventory->AddItem(item, true);
    // In team mode only the first item is the starting gear, in other modes the first two. Of
    // three items, a solo player thus sees two start lines and one reward line, a team player one
    // and two.
    const bool start = team ? i == 0 : i <= 1;
    Log(session_,
        text.GetTextValue(start ? "CODE_GAME_START_ITEM" : "CODE_GAME_REWARD_ITEM",
                          {ItemName(session_, *item)}),
        0, kMagenta);
  }
  // A blank line sets the list apart from what follows in the log.
  Log(session_, " ", 0);
}

// Keeps the number of players left. Team mode sums both sides, so 7 red and 5 blue give 12, and it
// sends no countdown notice.
void StateGame::OnRemainingPlayer(const Messages::GameRemainingPlayer& m) {
  auto& match = session_.Match();
  if (m.mode == GameMode::TEAM) {
    const int32_t red = m.red;
    const int32_t blue = m.blue;
    match.tempRedRemain = red;
    match.tempBlueRemain = blue;
    match.tempOrder = red + blue;
    return;
  }
  const int32_t remain = m.count;
  match.tempOrder = remain;
  // The notice depends on exact values: if the count falls from 11 straight to 9, the one for 10
  // is not shown.
  if (remain == 20 || remain == 10 || remain == 5 || remain == 3)
    Notify(session_.Texts().GetTextValue("CODE_REMAIN_NOTIFY", {std::to_string(remain)}));
}

void StateGame::OnTeamSelect(const Messages::GameTeamSelectNotify& m) {
  session_.Match().player->TeamType = m.team;
}

void StateGame::OnTeamZone(const Messages::GameTeamZoneNotify& m) {
  // Nothing is kept in the match, so without a canvas the zones are simply dropped.
  if (auto* canvas = session_.gameView.get()) canvas->UpdateMinimapTeam(m.zoneIds);
}

// Kind 1 lists items that the owner loses and matters only to that player. Any other kind is a
// destruction told in the log, with `value` as the id from which the name is built.
void StateGame::OnVehicleDestroy(const Messages::GameVehicleDestroyNotify& m) {
  auto& match = session_.Match();
  const int32_t kind = m.kind;
  const int32_t value = m.value;
  if (kind == 1) {
    if (!IsLocal(session_, m.playerId)) return;
    const std::vector<int32_t>& indices = m.indices;
    auto inv = match.player->Inventory;
    if (!inv) return;
    for (const int32_t index : indices) {
      // Without its vehicle the player is on foot again: the engine runs.
      if (index == inv->VehicleIdx) match.player->IsStop = false;
      // Removed only after the comparison above, which needs VehicleIdx to still point at the
      // vehicle.
      inv->RemoveItem(index);
    }
    return;
  }
  Log(session_,
      session_.Texts().GetTextValue("CODE_BATTLE_DESTROY",
                                    {session_.Network().Battle().DisplayName(m.name, value)}),
      1, kRed);
}

void StateGame::OnGameWin(const Messages::GameWinNotify& m) {
  const int32_t exp = m.exp;
  auto& profile = session_.Profile();
  auto& match = session_.Match();
  // The lobby screen is set first, so the result popup opens on top of it.
  Mode(session_, UIMode::LOBBY);
  match.isEnd = true;
  const std::string detail = session_.Texts().GetTextValue(
      "CODE_RESULT_WIN", {UI::Util::TimeToString(static_cast<int>(match.playTime)), std::to_string(match.tempMaxKill)});
  if (auto* canvas = session_.gameView.get()) canvas->ShowResultPopup(detail, false);
  // The tutorial shows its result but leaves records, saved profile and analytics alone.
  if (match.isTutorial) return;

  const GameMode mode = match.player->Mode;
  auto& record = profile.record;
  record.Exp += exp;
  record.ModeWin[mode] += 1;
  // Keeps the best match, not a sum: a record of 6 stays 6 after a win with 4 kills.
  record.ModeMaxKill[mode] = std::max(record.ModeMaxKill[mode], match.tempMaxKill);
  record.ModeSurvivalTimes[mode].push_back(match.playTime);
  // A win is entered as 100, under the local time at which it happened.
  record.ModeLiveProb[mode][Data::LocalNow()] = 100.f;
  record.ModePlay[mode] += 1;
  // Saved once after all the figures are updated, so they are stored together.
  profile.Save();
  Platform::AnalyticsService::Log(Platform::AnalyticsEvent::GAME_WIN);
}

// Tells of another player's death in one notice, or ends the match when the victim is the local
// player. The cause is worked out first because the killer notice and the local result both use
// it.
void StateGame::OnDeath(const Messages::GameDeathNotify& m) {
  const int32_t victimId = m.victimId;
  const std::string& victimName = m.victimName;
  const DeathType deathType = m.deathType;
  const auto& text = session_.Texts();
  std::string cause;
  switch (deathType) {
    case DeathType::USER:
      // A creature's name is a text key and has to be looked up; a player's name is shown as sent,
      // with its markup escaped.
      cause = m.killerIsPlayer == 0 ? text.GetText(m.killerName) : Who(m.killerName);
      break;
    case DeathType::RADIAL: cause = text.GetText("CODE_VICTIM_RADIAL"); break;
    case DeathType::AERIAL: cause = text.GetText("CODE_VICTIM_AERIAL"); break;
    case DeathType::VIRUS: cause = text.GetText("CODE_VICTIM_VIRUS"); break;
    case DeathType::OTHER: cause = text.GetText("CODE_VICTIM_OTHER"); break;
  }

  auto& profile = session_.Profile();
  auto& match = session_.Match();
  if (!IsLocal(session_, victimId)) {
    const std::string victim = session_.Network().Battle().DisplayName(victimName, victimId);
    const char* key = nullptr;
    switch (deathType) {
      case DeathType::USER:
        // Leaves at once because this text takes two names, while those below take only the
        // victim's.
        Notify(text.GetTextValue("CODE_DEATH_BYPLAYER", {cause, victim}));
        return;
      case DeathType::VIRUS: key = "CODE_DEATH_BYVIRUS"; break;
      case DeathType::RADIAL: key = "CODE_DEATH_BYRADIAL"; break;
      case DeathType::AERIAL: key = "CODE_DEATH_BYAERIAL"; break;
      case DeathType::OTHER: key = "CODE_DEATH_BYOTHER"; break;
    }
    // A death type without a case leaves the key null, and then no notice appears.
    if (key) Notify(text.GetTextValue(key, {victim}));
    return;
  }

  // From here on StateBattle::on_recv drops its messages, and on_recv above drops zone moves,
  // arrivals and sightings. Setting the flag before the screen changes keeps later news from
  // undoing the lobby.
  match.isDeath = true;
  match.isEnd = true;
  Mode(session_, UIMode::LOBBY);
  const std::string detail =
      text.GetTextValue("CODE_RESULT_DEATH", {UI::Util::TimeToString(static_cast<int>(match.playTime)),
                                              std::to_string(match.tempMaxKill), cause});
  if (auto* canvas = session_.gameView.get()) {
    // The cause is passed a second time on its own, besides being part of the detail text.
    canvas->ShowResultPopup(detail, true, cause);
    canvas->ShowEffect(EffectType::DEATH, true);
  }
  Platform::Vibration::Vibrate(1000);
  if (match.isTutorial) return;

  // Comes after the tutorial check, so a practice death does not count as a lost match.
  profile.RecordMatchLost(match);
  Platform::AnalyticsService::Log(Platform::AnalyticsEvent::GAME_DEATH);
}

// --- hazards ---

void StateGame::OnRedZoneReduce(const Messages::RedzoneReduceNotify& m) {
  const bool redZone = m.redZone == 1;

  auto& match = session_.Match();
  // The message can arrive before any zone data has been stored, and the flag below needs a place
  // to live.
  if (!match.zoneData) match.zoneData = std::make_shared<GameStruct::ZoneData>();
  // Compared with the old flag, so the warning and the vibration come only on entering the red
  // zone, not at each further shrinking. The flag must therefore be overwritten after this test.
  if (redZone && !match.zoneData->RedZone) {
    Notify(session_.Texts().GetText("CODE_REDZONE_WARNING"));
    Platform::Vibration::Vibrate(100);
  }
  // Follows the flag both ways, so the effect also goes off when the zone is no longer red.
  Effect(session_, EffectType::RADIO, redZone);
  match.zoneData->RedZone = redZone;
  auto* canvas = session_.gameView.get();
  if (canvas) canvas->UpdateMinimapRadial(m.left, m.right, m.top, m.down);
  Notify(session_.Texts().GetTextValue("CODE_REDZONE_EXPAND", {std::to_string(m.number)}));
  // An open map would go on showing the old state, so its data is requested again; a closed one
  // costs no request.
  if (canvas && canvas->MapShown()) session_.Network().Zone().SendMap();
}

void StateGame::OnRedZoneDamage(const Messages::RedzoneDamageNotify& m) {
  const int32_t damage = Truncated(m.damage);
  Notify(session_.Texts().GetTextValue("CODE_REDZONE_DAMAGE", {std::to_string(damage)}));
  auto& match = session_.Match();
  // Applied before the log line is built, so that line shows the health left after the damage.
  match.Damage(damage, true);
  // The notice line forgets; the log keeps what hurt.
  if (damage > 0)
    News(session_, session_.Texts().GetTextValue("CODE_REDZONE_DAMAGE_LOG",
                             {std::to_string(damage), std::to_string(Truncated(match.player->Health))}),
         kRed);
}

void StateGame::OnAerialWarning(const Messages::AerialWarningNotify& m) {
  // The figure arrives as a fraction and is shown as a whole number, cut rather than rounded.
  const int32_t number = Truncated(m.number);
  Notify(session_.Texts().GetTextValue("CODE_AERIAL_WARNING", {std::to_string(number)}));
  Platform::Vibration::Vibrate(100);
  Effect(session_, EffectType::AERIAL, true);
}

void StateGame::OnAerialMinimapNotify(const Messages::AerialMinimapNotify& m) {
  // The flag is passed along with the zones, so the same message can mark the area and clear it
  // again.
  if (auto* canvas = session_.gameView.get()) canvas->UpdateMinimapAerial(m.centre, m.zoneIds, m.active == 1);
}

void StateGame::OnAerialDamage(const Messages::AerialDamageNotify& m) {
  // The same whole number is shown and applied, so the line matches what the player loses.
  const int32_t damage = Truncated(m.damage);
  News(session_, session_.Texts().GetTextValue("CODE_AERIAL_DAMAGE", {std::to_string(damage)}),
       kRed);
  session_.Match().Damage(damage, false);
  // A strike borrows the grenade's effect.
  Effect(session_, EffectType::GRENADE, true);
}

void StateGame::OnAerialMiss(const Messages::AerialMissNotify&) {
  News(session_, session_.Texts().GetText("CODE_AERIAL_MISS"));
}

void StateGame::OnRainDrop(const Messages::RainDropNotify&) {
  Notify(session_.Texts().GetText("CODE_RAIN_DROP"));
  // Stays on until OnRainStop switches the same effect off.
  Effect(session_, EffectType::RAIN, true);
}

void StateGame::OnRainStop(const Messages::RainStopNotify&) {
  Notify(session_.Texts().GetText("CODE_RAIN_STOP"));
  Effect(session_, EffectType::RAIN, false);
}

void StateGame::OnVirusAlert(const Messages::GameZombieVirusAlertNotify& m) {
  const int32_t number = m.number;
  Notify(session_.Texts().GetTextValue("CODE_VIRUS_ALERT", {std::to_string(number)}));
  // The alert borrows the air raid's effect, as does OnVaccineAlert.
  Effect(session_, EffectType::AERIAL, true);
}

void StateGame::OnVirusStart(const Messages::GameZombieVirusStartNotify&) {
  Notify(session_.Texts().GetText("CODE_VIRUS_START"));
}

void StateGame::OnSupply(const Messages::GameZombieSupplyNotify& m) {
  // Each zone is marked by a call of its own. The notice below appears even without a canvas or
  // with an empty list.
  if (auto* canvas = session_.gameView.get())
    for (const int32_t zone : m.zoneIds) canvas->UpdateMinimapSupply(zone);
  Notify(session_.Texts().GetText("CODE_VIRUS_DROP"));
}

void StateGame::OnVaccineAlert(const Messages::GameZombieVaccineAlertNotify&) {
  Notify(session_.Texts().GetText("CODE_VACCINE_ALERT"));
  Effect(session_, EffectType::AERIAL, true);
}

void StateGame::OnSniper(const Messages::GameSniperNotify& m) {
  // Any value but 1 is a shot that missed: it is told in the log, costs no health and does not
  // give away the shooter's zone.
  if (m.hit != 1) {
    News(session_, session_.Texts().GetText("CODE_SNIPER_THROUGH"), kMagenta);
    return;
  }
  const float damage = m.damage;
  const int32_t shooterZone = m.zoneId;
  // Health loses whole points while the line shows the figure as sent: a hit of 12.5 takes 12 and
  // reads "12.5".
  session_.Match().Damage(Truncated(damage), false);
  News(session_, session_.Texts().GetTextValue("CODE_SNIPER_HIT", {FloatText(damage)}), kRed);
  // Being hit reveals where the shot came from, so the shooter's zone is marked on the minimap.
  if (auto* canvas = session_.gameView.get()) canvas->UpdateMinimapOther(shooterZone);
}

}  // namespace Protocol
