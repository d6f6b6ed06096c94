/*
 * Runs the zone part of a match on the client: requests go out through one helper, and the
 * server's answers change the shared match state before the log, game screen and pad are updated.
 * A move passes from TryMove to SendPlayerMove, which puts the screen in PROGRESS until
 * OnPlayerMoveSuccess or MoveFailed sets another mode; success also asks for the new zone's
 * contents, which OnZoneData stores. What is heard of others becomes a sentence by comparing map
 * coordinates with the player's own. Handlers routed by on_recv rely on its check that a match and
 * a living player exist; log, screen and pad are checked where used.
 */
#include "protocol/ClientScreens.h"
#include "protocol/StateZone.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "data/DataText.h"
#include "engine/RichText.h"
#include "model/Protocol.h"
#include "platform/Notification.h"
#include "platform/Vibration.h"
#include "protocol/NetworkManager.h"
#include "protocol/Read.h"
#include "session/Session.h"
#include "ui/log/LogLists.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/toolkit/Theme.h"
#include "ui/toolkit/ButtonCtrl.h"

namespace Protocol {

using Data::DataGame;
using Data::DataText;
using GameStruct::ConsumableType;
using GameStruct::GameMode;
using GameStruct::ItemType;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;
using GameStruct::Point;
using Kestrel::CPacket;

namespace {

constexpr long kRedZoneVibration = 100;

// --- where things go -----------------------------------------------------------



std::string Text(Redzone::Session& s, std::string_view key) { return s.Texts().GetText(key); }
std::string TextValue(Redzone::Session& s, std::string_view key,
                      const std::vector<std::string>& values) {
  return s.Texts().GetTextValue(key, values);
}

// Without a log the line is dropped, so callers need no check of their own; LogKey and LogInfo end
// here too.
void LogText(Redzone::Session& s, const std::string& text, int space,
             std::optional<engine::Color> color = std::nullopt) {
  if (UI::ScrollCtrl* log = s.Log()) log->AddText(text, space, UI::ScrollTag::NONE, color);
}
// What the player hears of others (presence, movement, fighting nearby).
void LogAwareness(Redzone::Session& s, const std::string& text) {
  UI::ScrollCtrl* log = s.Log();
  // An empty text means there is nothing to tell. The sentence builders below return one when no
  // direction word fits, and this check keeps blank lines out of the log.
  if (!log || text.empty()) return;
  UI::ScrollData d;
  d.text = text;
  d.space = 1;
  d.awareness = true;
  log->Enqueue(std::move(d));
}
void LogKey(Redzone::Session& s, std::string_view key, int space,
            std::optional<engine::Color> color = std::nullopt) {
  LogText(s, Text(s, key), space, color);
}
void LogInfo(Redzone::Session& s, std::string_view key) { LogKey(s, key, 1, UI::InfoTextColor()); }

// "Glock 17", "9mm rounds x30": what a picked-up item is called in its line.
std::string PickedName(Redzone::Session& s, const GameStruct::Item& item) {
  const auto& game = s.Tables();
  // Stays null for an id missing from the tables and for a type without a case. The name is then
  // empty, and OnPickUpItem writes no line.
  const std::string* alias = nullptr;
  bool counted = false;
  switch (item.Type) {
    case ItemType::WEAPON:
      if (const auto* k = game.FindWeapon(item.ID)) alias = &k->NameAlias;
      break;
    case ItemType::BULLET:
      if (const auto* k = game.FindBullet(item.ID)) alias = &k->NameAlias;
      counted = true;
      break;
    case ItemType::ARMOR:
      if (const auto* k = game.FindArmor(item.ID)) alias = &k->NameAlias;
      break;
    case ItemType::VEST:
      if (const auto* k = game.FindVest(item.ID)) alias = &k->NameAlias;
      break;
    case ItemType::VEHICLE:
      if (const auto* k = game.FindVehicle(item.ID)) alias = &k->NameAlias;
      break;
    case ItemType::CONSUMABLE:
      // Consumables are keyed by their ConsumType, unlike the other kinds, which are looked up by
      // ID.
      if (auto it = game.consumData.find(item.ConsumType); it != game.consumData.end()) alias = &it->second.NameAlias;
      counted = true;
      break;
    default:
      break;
  }
  if (!alias) return {};
  std::string name = Text(s, *alias);
  // A negative count is shown as x0.
  if (counted) name += " x" + std::to_string(std::max(item.Count, 0));
  return name;
}

void Notice(const std::string& text) { Platform::Notification::Notify(text); }

void SetMode(Redzone::Session& s, UIMode mode) {
  if (IGameScreen* canvas = s.gameView.get()) canvas->ChangeMode(mode);
}
void PadInteractable(Redzone::Session& s, bool on) {
  if (UI::ButtonCtrl* pad = s.pad.get()) pad->SetInteractable(on);
}

template <class M> void Send(Redzone::Session& s, const M& request) { s.Network().Send(request.Build()); }

// --- the player's surroundings -----------------------------------------------------

// Zones named by the server are looked up in the current map group; an id
// the tables do not know is absent.
const GameStruct::Zone* ZoneOf(Redzone::Session& s, int32_t zoneId) {
  // The result can be nullptr, so callers check it before use. The group comes from currentZone,
  // which must therefore be set before zone ids from the server can be resolved.
  return s.Tables().FindZone(s.Match().currentZone.Group, zoneId);
}

// Needs a player. OnZoneData takes ZoneID from the server without looking it up, so the id may be
// unknown to the tables; the last known current zone then stands in for it.
Point MyCoordinate(Redzone::Session& s) {
  if (const auto* zone = ZoneOf(s, s.Match().player->ZoneID)) return zone->Coordinate;
  return s.Match().currentZone.Coordinate;
}

// Creates whichever parts are missing and keeps those already there, so callers may dereference
// ItemList and NPCList without a check.
GameStruct::ZoneData& Contents(Redzone::Session& s) {
  auto& match = s.Match();
  if (!match.zoneData) match.zoneData = std::make_shared<GameStruct::ZoneData>();
  if (!match.zoneData->ItemList) match.zoneData->ItemList.emplace();
  if (!match.zoneData->NPCList) match.zoneData->NPCList.emplace();
  return *match.zoneData;
}

bool InBox(const GameStruct::Player& p) {
  // ActiveItem is optional and maps a consumable to a number; an entry left at 0 does not count as
  // being in the box.
  if (!p.ActiveItem) return false;
  auto it = p.ActiveItem->find(ConsumableType::LARGE_BOX);
  return it != p.ActiveItem->end() && it->second > 0;
}

void RedZoneAlarm(Redzone::Session& s) {
  Notice(Text(s, "CODE_REDZONE_WARNING"));
  Platform::Vibration::Vibrate(kRedZoneVibration);
}

void RadioEffect(Redzone::Session& s, bool on) {
  if (IGameScreen* canvas = s.gameView.get()) canvas->ShowEffect(EffectType::RADIO, on);
}

void MarkOther(Redzone::Session& s, int32_t zoneId) {
  if (IGameScreen* canvas = s.gameView.get()) canvas->UpdateMinimapOther(zoneId);
}

// Names coming from other players go into rich text as plain characters.
std::string PlayerName(const std::string& name) { return engine::EscapeRichText(name); }

// A float from the wire as a whole number, truncated; NaN is 0.
int32_t Truncate(float v) {
  // This has to come before the clamp: fmin and fmax ignore a NaN operand, so NaN would otherwise
  // come out as the upper bound instead of 0.
  if (std::isnan(v)) return 0;
  constexpr float lo = static_cast<float>(std::numeric_limits<int32_t>::min());
  constexpr float hi = 2147483520.0f;  // the largest float below 2^31
  // Clamped before the cast because converting a float outside the int32_t range is undefined. For
  // example, 3.9 gives 3, -3.9 gives -3 and 5e9 gives 2147483520.
  return static_cast<int32_t>(std::trunc(std::fmax(lo, std::fmin(hi, v))));
}

// --- direction words -----------------------------------------------------------------

// The four straight neighbours only.
const char* StraightKey(Point p) {
  // Points here are offsets from the player's zone: X grows to the east and Y to the south.
  // Diagonals, longer distances and (0, 0) give nullptr.
  if (p == Point(-1, 0)) return "CODE_DIRECTION_WEST";
  if (p == Point(1, 0)) return "CODE_DIRECTION_EAST";
  if (p == Point(0, -1)) return "CODE_DIRECTION_NORTH";
  if (p == Point(0, 1)) return "CODE_DIRECTION_SOUTH";
  return nullptr;
}

// Straight lines up to two zones away and the four diagonal neighbours.
const char* NearKey(Point p) {
  // Offsets such as (2, 1) or (3, 0), and the player's own zone (0, 0), have no word and give
  // nullptr, which the callers turn into an empty sentence.
  if (p == Point(1, 0) || p == Point(2, 0)) return "CODE_DIRECTION_EAST";
  if (p == Point(-1, 0) || p == Point(-2, 0)) return "CODE_DIRECTION_WEST";
  if (p == Point(0, -1) || p == Point(0, -2)) return "CODE_DIRECTION_NORTH";
  if (p == Point(0, 1) || p == Point(0, 2)) return "CODE_DIRECTION_SOUTH";
  if (p == Point(1, 1)) return "CODE_DIRECTION_SE";
  if (p == Point(1, -1)) return "CODE_DIRECTION_NE";
  if (p == Point(-1, 1)) return "CODE_DIRECTION_SW";
  if (p == Point(-1, -1)) return "CODE_DIRECTION_NW";
  return nullptr;
}

std::vector<std::shared_ptr<GameStruct::Item>> ToItems(const std::vector<Messages::ZoneItem>& records) {
  std::vector<std::shared_ptr<GameStruct::Item>> items;
  items.reserve(records.size());
  for (const auto& record : records) items.emplace_back(record.ToItem());
  return items;
}

}  // namespace

// --- sentences ---------------------------------------------------------------------------

std::string StateZone::GetDirectionString(Point from, Point to, const std::string& name) {
  // Both ends of the move are made relative to the player, and the one that is zero picks the
  // sentence. With the player at (5, 5), a move from (5, 5) to (6, 5) is leaving to the east, one
  // from (4, 5) to (5, 5) is entering from the west, and one ending at (7, 5) is heard far to the
  // east.
  const Point me = MyCoordinate(session_);
  const Point f = from - me;
  const Point t = to - me;
  const Point here(0, 0);
  // This case also takes from and to both being the player's zone, as OnPlayerExist passes for its
  // own zone id; the offset (0, 0) has no word, so the result is empty.
  if (f == here) {
    const char* key = StraightKey(t);
    return key ? TextValue(session_, "CODE_FROM_LEAVE", {name, Text(session_, key)})
               : std::string();
  }
  // The other player ends up elsewhere, so only the destination counts and the name is not used.
  // That is why OnPlayerExist can pass an empty name and the same point twice.
  if (t != here) {
    const char* key = NearKey(t);
    if (!key) return {};
    // A straight neighbour such as (1, 0) has length 1 and is near; (2, 0) is far.
    return TextValue(session_, t.Length() <= 1 ? "CODE_FROM_NEAR" : "CODE_FROM_FAR",
                     {Text(session_, key)});
  }
  // Here the destination is the player's zone and the origin is not, so the word tells which side
  // the other came from.
  const char* key = StraightKey(f);
  return key ? TextValue(session_, "CODE_FROM_ENTER", {name, Text(session_, key)}) : std::string();
}

std::string StateZone::GetBattleNearString(Point d) {
  // A battle in the player's own zone, or out of reach of the direction words, gives an empty
  // string.
  const char* key = NearKey(d);
  return key ? TextValue(session_, "CODE_BATTLE_NOTIFY", {Text(session_, key)}) : std::string();
}

std::string StateZone::GetPointString(Point d) {
  // Only the signs of the offset count, not the distance, so unlike NearKey this names a direction
  // for every zone but the player's own: (5, -1) is north-east, (0, 4) is south, and (0, 0) gives
  // an empty string.
  const char* key = nullptr;
  if (d.X > 0)
    key = d.Y > 0 ? "CODE_DIRECTION_SE" : d.Y == 0 ? "CODE_DIRECTION_EAST" : "CODE_DIRECTION_NE";
  else if (d.X < 0)
    key = d.Y > 0 ? "CODE_DIRECTION_SW" : d.Y == 0 ? "CODE_DIRECTION_WEST" : "CODE_DIRECTION_NW";
  else if (d.Y > 0)
    key = "CODE_DIRECTION_SOUTH";
  else if (d.Y < 0)
    key = "CODE_DIRECTION_NORTH";
  return key ? Text(session_, key) : std::string();
}

// --- routing --------------------------------------------------------------------------------

void StateZone::on_recv(CPacket& msg) {
  // Handlers reached only from this switch dereference the match and player without checking, so
  // they depend on this line. Once the player is dead, nothing is routed.
  if (!(session_.match.get() && session_.Match().player) || session_.Match().isDeath) return;
  // M is deduced from the handler's parameter, so each case reads the message type its handler
  // takes.
  const auto on = [this, &msg]<class M>(void (StateZone::*handler)(const M&)) {
    Handle<M>(session_, msg, [this, handler](const M& m) { (this->*handler)(m); });
  };
  switch (static_cast<PROTOCOL>(msg.protocol_id)) {
    case PROTOCOL::ZONE_DATA_RES: on(&StateZone::OnZoneData); break;
    case PROTOCOL::ZONE_PICKUP_ITEM_RES: on(&StateZone::OnPickUpItem); break;
    case PROTOCOL::ZONE_DROP_ITEM_RES: on(&StateZone::OnDropItem); break;
    case PROTOCOL::ZONE_NPC_BATTLE_RES: on(&StateZone::OnNPCBattle); break;
    // Read here instead of through `on` because a failed read needs an action too:
    // SendSniperSearch left the screen in PROGRESS, and it must not stay there.
    case PROTOCOL::ZONE_SNIPER_SEARCH_RES: {
      Messages::ZoneSniperSearchRes m;
      if (ReadWhole(m, msg, ReadingContext(session_)))
        OnSniperSearch(m);
      else
        SetMode(session_, UIMode::ZONE);  // the search is over whatever came back
      break;
    }
    case PROTOCOL::ZONE_SNIPER_ATTACK_RES: on(&StateZone::OnSniperAttack); break;
    case PROTOCOL::ZONE_PLAYER_HIDE_RES: on(&StateZone::OnPlayerHide); break;
    case PROTOCOL::ZONE_NEAR_BATTLE_NOTIFY: on(&StateZone::OnNearBattle); break;
    case PROTOCOL::BATTLE_START_NOTIFY: on(&StateZone::OnBattleStart); break;
    default: break;
  }
}

// --- moving -----------------------------------------------------------------------------------

void StateZone::TryMove(int32_t zoneId) {
  if (!(session_.match.get() && session_.Match().player)) return;
  const auto& me = *session_.Match().player;
  const auto* inv = me.Inventory.get();
  // An index of 0 means nothing is equipped, here and for the other equipment slots.
  const auto vehicle = inv && inv->VehicleIdx > 0 ? inv->VehicleItem() : nullptr;
  // The first reason that applies wins, so the player gets a single notice. A refused move sends
  // nothing and leaves the state as it was.
  const char* refusal = nullptr;
  if (vehicle && vehicle->Durability <= 0)
    refusal = "CODE_VEHICLE_CANT";
  else if (me.IsStop)
    refusal = "CODE_ENGINE_CANT";
  else if (me.IsHide)
    refusal = "CODE_HIDE_CANT";
  else if (InBox(me))
    refusal = "CODE_BOX_CANT";
  if (refusal) {
    Notice(Text(session_, refusal));
    return;
  }
  SendPlayerMove(zoneId);
}

// Checks neither the match nor the reasons for refusal; TryMove has done both before calling it.
void StateZone::SendPlayerMove(int32_t zoneId) {
  const auto& game = session_.Tables();
  const auto& me = *session_.Match().player;
  const auto* inv = me.Inventory.get();
  const auto vehicle = inv && inv->VehicleIdx > 0 ? inv->VehicleItem() : nullptr;
  const GameStruct::Vehicle* kind = vehicle ? game.FindVehicle(vehicle->ID) : nullptr;
  // Only feeds the progress line; the request carries just the zone id. It stays 0 when the tables
  // have neither the vehicle nor entry 0.
  float time = 0;
  if (kind) {
    time = kind->Mobility;
    // Value3 is a percentage taken off the time, and only when driving: a Mobility of 10 with a
    // Value3 of 20 gives 10 + 10 * 20 * -0.01 = 8.
    if (me.Class == PlayerClassType::CAR_RACER)
      time = time + time * game.GetClass(PlayerClassType::CAR_RACER).Value3 * -0.01f;
  } else if (const auto* walking = game.FindVehicle(0)) {
    // Entry 0 of the vehicle table holds the time on foot. It is also used when the equipped
    // vehicle's id is not in the tables.
    time = walking->Mobility;
  }

  SetMode(session_, UIMode::PROGRESS);
  PadInteractable(session_, false);
  if (UI::ScrollCtrl* log = session_.Log()) {
    log->AddProgress(Text(session_, "CODE_PROGRESS_MOVE"), time);
    log->ClearItemList();
    log->ClearNPCList();
    // What is heard here would only be typed on arrival, about a zone left behind.
    log->ClearAwareness();
    // Stays set until OnPlayerMoveSuccess or MoveFailed clears it, so every way a move can end has
    // to pass through one of them.
    log->awarenessMuted = true;
  }
  Send(session_, Messages::ZonePlayerMoveReq{.zoneId = zoneId});
}

void StateZone::SendZoneData(int32_t zoneId) { Send(session_, Messages::ZoneDataReq{.zoneId = zoneId}); }

void StateZone::SendMap() { Send(session_, Messages::ZoneMapReq{}); }

void StateZone::SendStop() {
  // Without an inventory the request carries 0, the same as with no vehicle equipped.
  const auto& inv = session_.Match().player->Inventory;
  Send(session_, Messages::ZonePlayerStopReq{.vehicleIdx = inv ? inv->VehicleIdx : 0});
}

void StateZone::SendHide() { Send(session_, Messages::ZonePlayerHideReq{}); }

void StateZone::OnPlayerMoveSuccess(const Messages::ZonePlayerMoveSuccessRes& m) {
  const int32_t zoneId = m.zoneId;
  const bool clearLog = m.clearLog == 1;
  const bool redZone = m.redZone == 1;
  // Not routed by this class's on_recv, so the handler makes its own check.
  if (!(session_.match.get() && session_.Match().player)) return;

  auto& match = session_.Match();
  // Looked up before anything is written, so an unknown zone leaves ZoneID and currentZone as they
  // were. The lookup still uses the group of the zone being left.
  const GameStruct::Zone* zone = ZoneOf(session_, zoneId);
  if (!zone) {
    // A zone this client cannot show: the move did not happen here.
    spdlog::warn("zone: move to unknown zone {} in group {}", zoneId, match.currentZone.Group);
    MoveFailed();
    return;
  }
  auto& me = *session_.Match().player;
  // ZoneID and currentZone change together, ahead of the calls below that use the new position.
  me.ZoneID = zoneId;
  match.currentZone = *zone;

  if (redZone) RedZoneAlarm(session_);
  // Stored right after the alarm, so the OnZoneData that answers the request below finds the flag
  // already set and does not sound the alarm again for this arrival.
  Contents(session_).RedZone = redZone;
  RadioEffect(session_, redZone);

  me.State = PlayerState::ZONE;
  SetMode(session_, UIMode::ZONE);
  PadInteractable(session_, true);

  UI::ScrollCtrl* log = session_.Log();
  // Clearing comes before the zone's name and description are written; afterwards it would wipe
  // them too.
  if (log && clearLog) log->Clear();
  if (log) log->awarenessMuted = false;
  const std::string name = Text(session_, match.currentZone.NameAlias);
  LogText(session_, name, 0);
  LogKey(session_, match.currentZone.DescAlias, 0);
  LogText(session_, " ", 0);

  IGameScreen* canvas = session_.gameView.get();
  if (canvas) {
    canvas->SetZoneName(name);
    canvas->ChangeBackground(match.currentZone.Background);
  }
  SendZoneData(zoneId);
  // The map is asked for again only while it is on show.
  if (canvas && canvas->MapShown()) SendMap();
  if (canvas) canvas->UpdateMinimapMe();

  if (UI::ButtonCtrl* pad = session_.pad.get()) {
    // Old buttons go first, or a direction without a neighbour here would keep leading to a
    // neighbour of the previous zone.
    pad->Clear();
    for (const auto& [direction, target] : m.near.value.Near) {
      // Copied so the callback does not depend on the message, which is gone by the time the
      // button is pressed. The callback also holds `this`, so this object must outlive the pad's
      // buttons.
      const int32_t to = target;
      pad->SetButton(direction, [this, to] { TryMove(to); });
    }
  }
}

void StateZone::OnPlayerMoveCancel(const Messages::ZonePlayerMoveCancelRes&) { MoveFailed(); }

void StateZone::MoveFailed() {
  if (!(session_.match.get() && session_.Match().player)) return;
  if (UI::ScrollCtrl* log = session_.Log()) {
    // The text names the line to stop, so it must come from the same key SendPlayerMove gave
    // AddProgress.
    log->StopProgress(Text(session_, "CODE_PROGRESS_MOVE"));
    log->awarenessMuted = false;
  }
  LogKey(session_, "CODE_MOVE_FAIL", 1);
  // A battle may have begun while the move was pending; OnBattleStart then set the state to
  // BATTLE, and going back to ZONE would hide the fight.
  SetMode(session_,
          session_.Match().player->State == PlayerState::BATTLE ? UIMode::BATTLE : UIMode::ZONE);
}

// --- awareness ------------------------------------------------------------------------------

void StateZone::OnPlayerExist(const Messages::ZonePlayerExistNotify& m) {
  if (!(session_.match.get() && session_.Match().player)) return;

  const Point me = MyCoordinate(session_);
  for (int32_t id : m.zoneIds) {
    const GameStruct::Zone* zone = ZoneOf(session_, id);
    if (!zone) continue;
    // The minimap marks others no more than 2 away, and never the player's own zone here. The log
    // sentence below is decided separately, by the direction words.
    if (id != session_.Match().player->ZoneID && (zone->Coordinate - me).Length() <= 2)
      MarkOther(session_, id);
    LogAwareness(session_, GetDirectionString(zone->Coordinate, zone->Coordinate, ""));
  }
}

void StateZone::OnPlayerEnter(const Messages::ZonePlayerEnter& m) {
  if (!(session_.match.get() && session_.Match().player)) return;
  const auto& me = *session_.Match().player;
  // The player's own moves are announced too and must not be reported as someone else's; teammates
  // are skipped below for the same reason.
  if (m.playerId == me.ID) return;
  // The team is on the wire only in TEAM, which the message was read with.
  if (m.mode == GameMode::TEAM && m.team == me.TeamType) return;

  const GameStruct::Zone* from = ZoneOf(session_, m.fromZone);
  const GameStruct::Zone* to = ZoneOf(session_, m.toZone);
  if (!from || !to) return;
  // The mark follows where the other player ends up, even when the move began in the player's own
  // zone.
  if ((to->Coordinate - MyCoordinate(session_)).Length() <= 2) MarkOther(session_, m.toZone);
  LogAwareness(session_, GetDirectionString(from->Coordinate, to->Coordinate, PlayerName(m.name)));
}

void StateZone::OnZoneData(const Messages::ZoneDataRes& m) {
  const bool redZone = m.redZone == 1;
  auto& me = *session_.Match().player;
  // Only the id is taken over; currentZone is set by OnPlayerMoveSuccess.
  me.ZoneID = m.zoneId;
  auto& contents = Contents(session_);
  *contents.ItemList = ToItems(m.items);
  // Each creature is disposed of before its pointer is dropped, and the list may hold null
  // entries.
  for (auto& creature : *contents.NPCList)
    if (creature) creature->Dispose();
  contents.NPCList->clear();
  for (int32_t kind : m.npcKinds) {
    auto creature = std::make_shared<GameStruct::Player>();
    // The message gives only the kind of each creature, so that is the one field filled in.
    creature->SubID = kind;
    contents.NPCList->emplace_back(std::move(creature));
  }

  UI::ScrollCtrl* log = session_.Log();
  // In ZOMBIE mode the creatures are stored above but their list is not shown.
  if (log && me.Mode != GameMode::ZOMBIE) log->ShowNPCList();
  if (log) log->ShowItemList(true);
  // Compares with the flag from before this message, so it must run before the assignment below.
  // The alarm sounds only when the zone turns red, not at each refresh of a zone that already is.
  if (redZone && !contents.RedZone) RedZoneAlarm(session_);
  RadioEffect(session_, redZone);
  contents.RedZone = redZone;
  // A fighter's name is a player's own, or a creature's text key.
  auto fighter = [this](const std::string& name, int32_t isPlayer) {
    return isPlayer != 0 ? PlayerName(name) : Text(session_, name);
  };
  for (const auto& fight : m.battles)
    LogText(session_,
            TextValue(session_, "CODE_ZONE_BATTLE",
                      {fighter(fight.firstName, fight.firstIsPlayer),
                       fighter(fight.secondName, fight.secondIsPlayer)}),
            1);
}

void StateZone::OnMap(const Messages::ZoneMapRes& m) {
  // Stops the build if the number of cells in the message and on the screen's map drift apart.
  static_assert(std::tuple_size_v<decltype(m.values)> == IGameScreen::MAP_CELLS);
  if (m.result != 1) return;
  if (!(session_.match.get() && session_.Match().player)) return;
  if (IGameScreen* canvas = session_.gameView.get())
    canvas->ShowMap(std::vector<int32_t>(m.values.begin(), m.values.end()));
}

void StateZone::OnPlayerStop(const Messages::ZonePlayerStopRes& m) {
  if (m.result != 1) return;
  const bool stopped = m.stopped == 1;
  if (!(session_.match.get() && session_.Match().player)) return;
  session_.Match().player->IsStop = stopped;
  LogInfo(session_, stopped ? "CODE_ENGINE_STOP" : "CODE_ENGINE_START");
}

void StateZone::OnPlayerHide(const Messages::ZonePlayerHideRes& m) {
  if (m.result != 1) return;
  const bool hidden = m.hidden == 1;
  session_.Match().player->IsHide = hidden;
  LogInfo(session_, hidden ? "CODE_HIDE_ENABLE" : "CODE_HIDE_DISABLE");
}

void StateZone::OnNearBattle(const Messages::ZoneNearBattleNotify& m) {
  const GameStruct::Zone* zone = ZoneOf(session_, m.zoneId);
  if (!zone) return;
  const Point d = zone->Coordinate - MyCoordinate(session_);
  // Out of reach of the direction words the sentence is empty and gets dropped; the minimap mark
  // below depends on distance alone.
  LogAwareness(session_, GetBattleNearString(d));
  if (d.Length() <= 2) MarkOther(session_, m.zoneId);
}

// --- items and equipment -------------------------------------------------------------------------

void StateZone::SendPickupItem(int32_t zoneId, const std::shared_ptr<GameStruct::Item>& pickItem) {
  if (!pickItem || !(session_.match.get() && session_.Match().player) ||
      !session_.Match().player->Inventory)
    return;
  const auto& inv = *session_.Match().player->Inventory;
  const float load = inv.GetWeight();
  if (pickItem->Type == ItemType::VEHICLE) {
    // The new vehicle must carry what the player already carries.
    const auto* kind = session_.Tables().FindVehicle(pickItem->ID);
    // A vehicle missing from the tables is judged by the item's own Weight instead of a capacity.
    const float capacity = kind ? kind->Capacity : pickItem->Weight;
    // The load must be strictly below the capacity: 50 carried into a capacity of 50 is refused.
    if (!(load < capacity)) {
      LogKey(session_, "CODE_ITEM_PICKUP_VEHICLE", 1);
      return;
    }
  } else {
    const float room = inv.GetMaxWeight() - load;
    // At least one whole unit must fit, whatever the item's Count. With room 5 and weight 2,
    // trunc(2.5) is 2 and it fits; with room 1.5, trunc(0.75) is 0 and it does not. A weightless
    // item would divide by zero, so it only needs some room left.
    const bool fits = pickItem->Weight == 0 ? room > 0 : std::trunc(room / pickItem->Weight) > 0;
    if (!fits) {
      Notice(Text(session_, "CODE_ITEM_PICKUP_WEIGHT"));
      return;
    }
  }
  Send(session_, Messages::ZonePickupItemReq{.zoneId = zoneId, .index = pickItem->Index});
}

void StateZone::SendDropItem(int32_t zoneId, int32_t itemIdx) {
  Send(session_, Messages::ZoneDropItemReq{.zoneId = zoneId, .index = itemIdx});
}

void StateZone::SendPlayerEquip(int32_t index, int32_t consumSlot, bool equip) {
  Send(session_, Messages::ZonePlayerEquipReq{.index = index, .slot = consumSlot, .equip = equip ? 1 : 0});
}

void StateZone::OnPickUpItem(const Messages::ZonePickupItemRes& m) {
  if (m.result != 1) return;
  auto item = std::make_shared<GameStruct::Item>(m.item.value);
  if (item->Index == 0) {
    // Index 0 marks an empty slot: this record did not decode.
    spdlog::warn("zone: picked-up item without an index");
    return;
  }
  auto& me = *session_.Match().player;
  if (!me.Inventory) return;
  auto& inv = *me.Inventory;
  // The player keeps one vehicle and one vest, so the equipped one is removed before the new one
  // is added.
  if (item->Type == ItemType::VEHICLE && inv.VehicleIdx > 0) inv.RemoveItem(inv.VehicleIdx);
  if (item->Type == ItemType::VEST && inv.VestIdx > 0) inv.RemoveItem(inv.VestIdx);
  inv.AddItem(item, true);
  if (const std::string name = PickedName(session_, *item); !name.empty())
    LogText(session_, TextValue(session_, "CODE_ITEM_PICKED", {name}), 0);
  // A weapon with a scope gets a second line after its name.
  if (item->Type == ItemType::WEAPON)
    if (const auto* kind = session_.Tables().FindWeapon(item->ID); kind && kind->Scope > 0)
      LogKey(session_, "CODE_SNIPER_PICKUP", 1);
  SetMode(session_, UIMode::ZONE);
  PadInteractable(session_, true);
  if (UI::ScrollCtrl* log = session_.Log()) log->PickupItem(*item);
}

void StateZone::OnDropItem(const Messages::ZoneDropItemRes& m) {
  if (m.result != 1) return;
  if (session_.Match().player->Inventory) session_.Match().player->Inventory->RemoveItem(m.index);
  if (IGameScreen* canvas = session_.gameView.get()) canvas->InventoryUpdate();
}

void StateZone::OnItemUpdate(const Messages::ZoneItemUpdateNotify& m) {
  // This handler is not one of on_recv's cases above, so it repeats that check itself.
  if (!(session_.match.get() && session_.Match().player) || session_.Match().isDeath) return;
  *Contents(session_).ItemList = ToItems(m.items);
  // In any other state, such as a battle, the new list is stored but not shown.
  if (session_.Match().player->State == PlayerState::ZONE)
    if (UI::ScrollCtrl* log = session_.Log()) log->ShowItemList(false);
}

void StateZone::OnPlayerEquip(const Messages::ZonePlayerEquipRes& m) {
  if (m.result != 1) return;
  const int32_t idx = m.idx;
  const int32_t slot = m.slot;
  const bool equip = m.equip == 1;
  if (!(session_.match.get() && session_.Match().player)) return;
  auto& inv = session_.Match().player->Inventory;
  if (auto item = inv ? inv->GetItem(idx) : nullptr) {
    // Taking an item off writes 0, the value for an empty slot.
    const int32_t v = equip ? idx : 0;
    switch (item->Type) {
      case ItemType::ARMOR: inv->ArmorIdx = v; break;
      case ItemType::WEAPON: inv->WeaponIdx = v; break;
      case ItemType::VEHICLE: inv->VehicleIdx = v; break;
      case ItemType::VEST: inv->VestIdx = v; break;
      case ItemType::CONSUMABLE:
        // One consumable never sits in both quick slots.
        if (slot == 1 || slot == 2) {
          // Slots are numbered from 1 and the array from 0: slot 1 uses entry 0 with entry 1 as
          // the other, slot 2 the reverse. The range check above keeps both indexes valid.
          auto& mine = inv->ConsumeIdx[static_cast<std::size_t>(slot - 1)];
          auto& other = inv->ConsumeIdx[static_cast<std::size_t>(2 - slot)];
          mine = v;
          if (equip && other == idx) other = 0;
        }
        break;
      default: break;
    }
  }
  if (IGameScreen* canvas = session_.gameView.get()) canvas->InventoryUpdate();
}

// --- encounters ----------------------------------------------------------------------------------------

void StateZone::SendNPCBattle(int32_t id) { Send(session_, Messages::ZoneNpcBattleReq{.id = id}); }

void StateZone::OnNPCBattle(const Messages::ZoneNpcBattleRes& m) {
  // Only a refusal is reported; the change to battle is made by OnBattleStart.
  if (m.result != 1) LogKey(session_, "CODE_NPC_BATTLE_FAIL", 1);
}

void StateZone::OnBattleStart(const Messages::BattleStartNotify& m) {
  auto& match = session_.Match();
  auto& me = *session_.Match().player;
  // A zombie creature's card shows the figures read with the ZOMBIE mode.
  const bool zombieCard = m.targetId == 0 && m.mode == GameMode::ZOMBIE;

  const bool creature = m.targetId == 0;
  // Target id 0 stands for a creature, whose name is a text key; a player's name is used as it
  // came.
  std::string display = creature ? Text(session_, m.name) : m.name;
  // In the tutorial, an opponent that is a player other than this one is shown under the bot's
  // name.
  if (match.isTutorial && !creature && m.targetId != me.ID)
    display = Text(session_, "CODE_TUTORIAL_BOT");

  // MoveFailed and OnItemUpdate look at this state. Stopping and hiding end with the fight's
  // start, so TryMove will not refuse a later move because of them.
  me.State = PlayerState::BATTLE;
  me.IsStop = false;
  me.IsHide = false;

  // Only a player's name is escaped; a creature's comes from the game's own texts and keeps its
  // formatting.
  const std::string sentence =
      TextValue(session_, "CODE_BATTLE_START", {creature ? display : PlayerName(display)});
  LogText(session_, sentence, 1);
  Notice(sentence);

  UI::ScrollCtrl* log = session_.Log();
  if (log) {
    // The zombie card takes health and dodge from the message, cut to whole numbers; the other
    // card takes the opponent's weapon, armor and vehicle ids.
    if (zombieCard)
      log->ShowZombieBattleStatus(display, m.weaponId, Truncate(m.health), Truncate(m.dodge));
    else
      log->ShowBattleStatus(display, m.weaponId, m.armorId, m.vehicleId);
  }
  SetMode(session_, UIMode::BATTLE);
  if (log) log->ForceAuto();
}

// --- sniping ----------------------------------------------------------------------------------------------

void StateZone::SendSniperSearch() {
  Send(session_, Messages::ZoneSniperSearchReq{});
  const auto& game = session_.Tables();
  const auto& me = *session_.Match().player;
  const auto weapon = me.Inventory && me.Inventory->WeaponIdx > 0 ? me.Inventory->WeaponItem() : nullptr;
  // With no weapon in hand, entry 0 of the weapon table gives the search time.
  const GameStruct::Weapon* kind = game.FindWeapon(weapon ? weapon->ID : 0);
  float duration = kind ? kind->Speed : 0;
  // Value2 is a percentage taken off for a SNIPER: a Speed of 5 with a Value2 of 30 gives 5 + 5 *
  // 30 * -0.01 = 3.5.
  if (me.Class == PlayerClassType::SNIPER)
    duration = duration + duration * game.GetClass(PlayerClassType::SNIPER).Value2 * -0.01f;
  if (UI::ScrollCtrl* log = session_.Log())
    log->AddProgress(Text(session_, "CODE_SNIPER_FIND"), duration);
  // The reply ends this mode, whether the search succeeded, failed or could not be read.
  SetMode(session_, UIMode::PROGRESS);
}

void StateZone::SendSniperAttack(int32_t id, int32_t subId, int32_t zone) {
  Send(session_, Messages::ZoneSniperAttackReq{.id = id, .subId = subId, .zone = zone});
}

void StateZone::OnSniperSearch(const Messages::ZoneSniperSearchRes& m) {
  if (m.result == 1) {
    std::vector<GameStruct::SniperTarget> targets;
    const Point me = MyCoordinate(session_);
    for (const auto& entry : m.targets) {
      GameStruct::SniperTarget target;
      target.ID = entry.id;
      target.SubID = entry.subId;
      target.Zone = entry.zone;
      target.Name = target.ID == 0 ? Text(session_, entry.name) : entry.name;
      const GameStruct::Zone* zone = ZoneOf(session_, target.Zone);
      // Empty for an unknown zone and for the player's own, in which case the target's name gets
      // no direction in brackets.
      const std::string direction = zone ? GetPointString(zone->Coordinate - me) : std::string();
      if (!direction.empty()) target.Name += " (" + direction + ")";
      targets.emplace_back(std::move(target));
    }
    if (IGameScreen* canvas = session_.gameView.get()) canvas->ShowTargetList(targets);
  }
  SetMode(session_, UIMode::ZONE);
}

void StateZone::OnSniperAttack(const Messages::ZoneSniperAttackRes& m) {
  auto& profile = session_.Profile();
  auto& match = session_.Match();
  auto& me = *session_.Match().player;
  // Takes one round of the type the equipped weapon fires. Called for a hit and for a dodged shot,
  // since both were fired; the other outcomes cost no ammunition.
  auto useBullet = [this, &me] {
    const auto weapon = me.Inventory && me.Inventory->WeaponIdx > 0 ? me.Inventory->WeaponItem() : nullptr;
    if (!weapon) return;
    if (const auto* kind = session_.Tables().FindWeapon(weapon->ID))
      me.Inventory->RemoveBullet(kind->BulletID, 1);
  };
  auto nameOf = [this](const std::string& name, int32_t isCreature) {
    // The flag has the opposite sense to the one in OnZoneData: here a positive value marks a
    // creature, there a nonzero value marks a player.
    return isCreature > 0 ? Text(session_, name) : PlayerName(name);
  };
  switch (m.outcome) {
    case 1: {
      const bool killed = m.killed == 1;
      const std::string name = nameOf(m.name, m.isCreature);
      LogText(session_, TextValue(session_, "CODE_SNIPER_SUCCESS", {name, UI::FloatText(m.damage)}),
              1);
      // Kills made in the tutorial do not count towards the match or the profile's record, and get
      // no line of their own.
      if (killed && !match.isTutorial) {
        match.tempMaxKill += 1;
        profile.record.ModeKill[me.Mode] += 1;
        LogText(session_, TextValue(session_, "CODE_SNIPER_DEATH", {name}), 1);
      }
      useBullet();
      break;
    }
    case 2: LogKey(session_, "CODE_SNIPER_OUT", 1); break;
    case 3:
      LogText(session_, TextValue(session_, "CODE_SNIPER_HIDE", {nameOf(m.name, m.isCreature)}), 1);
      break;
    case 4:
      LogKey(session_, "CODE_SNIPER_DODGE", 1);
      useBullet();
      break;
    default: break;
  }
}

}  // namespace Protocol
