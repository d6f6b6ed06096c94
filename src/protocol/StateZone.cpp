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
#include "nrbf/Codecs.h"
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

void LogText(Redzone::Session& s, const std::string& text, int space,
             std::optional<engine::Color> color = std::nullopt) {
  if (UI::ScrollCtrl* log = s.Log()) log->AddText(text, space, UI::ScrollTag::NONE, color);
}
// What the player hears of others (presence, movement, fighting nearby).
void LogAwareness(Redzone::Session& s, const std::string& text) {
  UI::ScrollCtrl* log = s.Log();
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
      if (auto it = game.consumData.find(item.ConsumType); it != game.consumData.end()) alias = &it->second.NameAlias;
      counted = true;
      break;
    default:
      break;
  }
  if (!alias) return {};
  std::string name = Text(s, *alias);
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

void Send(Redzone::Session& s, CPacket msg) { s.Network().Send(std::move(msg)); }
CPacket Create(PROTOCOL id) { return CPacket::create(static_cast<int16_t>(id)); }

// --- the player's surroundings -----------------------------------------------------

// Zones named by the server are looked up in the current map group; an id
// the tables do not know is absent.
const GameStruct::Zone* ZoneOf(Redzone::Session& s, int32_t zoneId) {
  return s.Tables().FindZone(s.Match().currentZone.Group, zoneId);
}

Point MyCoordinate(Redzone::Session& s) {
  if (const auto* zone = ZoneOf(s, s.Match().player->ZoneID)) return zone->Coordinate;
  return s.Match().currentZone.Coordinate;
}

GameStruct::ZoneData& Contents(Redzone::Session& s) {
  auto& match = s.Match();
  if (!match.zoneData) match.zoneData = std::make_shared<GameStruct::ZoneData>();
  if (!match.zoneData->ItemList) match.zoneData->ItemList.emplace();
  if (!match.zoneData->NPCList) match.zoneData->NPCList.emplace();
  return *match.zoneData;
}

bool InBox(const GameStruct::Player& p) {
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
  if (std::isnan(v)) return 0;
  constexpr float lo = static_cast<float>(std::numeric_limits<int32_t>::min());
  constexpr float hi = 2147483520.0f;  // the largest float below 2^31
  return static_cast<int32_t>(std::trunc(std::fmax(lo, std::fmin(hi, v))));
}

// --- direction words -----------------------------------------------------------------

// The four straight neighbours only.
const char* StraightKey(Point p) {
  if (p == Point(-1, 0)) return "CODE_DIRECTION_WEST";
  if (p == Point(1, 0)) return "CODE_DIRECTION_EAST";
  if (p == Point(0, -1)) return "CODE_DIRECTION_NORTH";
  if (p == Point(0, 1)) return "CODE_DIRECTION_SOUTH";
  return nullptr;
}

// Straight lines up to two zones away and the four diagonal neighbours.
const char* NearKey(Point p) {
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

// --- reading --------------------------------------------------------------------------

std::vector<std::shared_ptr<GameStruct::Item>> PopZoneItems(CPacket& msg, int32_t count) {
  std::vector<std::shared_ptr<GameStruct::Item>> items;
  for (int32_t i = 0; i < count; ++i) items.push_back(StateZone::PopZoneItem(msg));
  return items;
}

}  // namespace

// --- sentences ---------------------------------------------------------------------------

std::string StateZone::GetDirectionString(Point from, Point to, const std::string& name) {
  const Point me = MyCoordinate(session_);
  const Point f = from - me;
  const Point t = to - me;
  const Point here(0, 0);
  if (f == here) {
    const char* key = StraightKey(t);
    return key ? TextValue(session_, "CODE_FROM_LEAVE", {name, Text(session_, key)})
               : std::string();
  }
  if (t != here) {
    const char* key = NearKey(t);
    if (!key) return {};
    return TextValue(session_, t.Length() <= 1 ? "CODE_FROM_NEAR" : "CODE_FROM_FAR",
                     {Text(session_, key)});
  }
  const char* key = StraightKey(f);
  return key ? TextValue(session_, "CODE_FROM_ENTER", {name, Text(session_, key)}) : std::string();
}

std::string StateZone::GetBattleNearString(Point d) {
  const char* key = NearKey(d);
  return key ? TextValue(session_, "CODE_BATTLE_NOTIFY", {Text(session_, key)}) : std::string();
}

std::string StateZone::GetPointString(Point d) {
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

std::shared_ptr<GameStruct::Item> StateZone::PopZoneItem(CPacket& msg) {
  auto item = std::make_shared<GameStruct::Item>();
  item->ID = msg.pop_int32();
  item->Index = msg.pop_int32();
  item->Type = static_cast<ItemType>(msg.pop_int32());
  item->ConsumType = static_cast<ConsumableType>(msg.pop_int32());
  item->Count = msg.pop_int32();
  item->Durability = msg.pop_float();
  item->Weight = msg.pop_float();
  item->BulletID = msg.pop_int32();
  item->IsSupply = msg.pop_int32() == 1;
  return item;
}

// --- routing --------------------------------------------------------------------------------

void StateZone::on_recv(CPacket& msg) {
  if (!(session_.match.get() && session_.Match().player) || session_.Match().isDeath) return;
  switch (static_cast<PROTOCOL>(msg.protocol_id)) {
    case PROTOCOL::ZONE_DATA_RES: OnZoneData(msg); break;
    case PROTOCOL::ZONE_PICKUP_ITEM_RES: OnPickUpItem(msg); break;
    case PROTOCOL::ZONE_DROP_ITEM_RES: OnDropItem(msg); break;
    case PROTOCOL::ZONE_NPC_BATTLE_RES: OnNPCBattle(msg); break;
    case PROTOCOL::ZONE_SNIPER_SEARCH_RES: OnSniperSearch(msg); break;
    case PROTOCOL::ZONE_SNIPER_ATTACK_RES: OnSniperAttack(msg); break;
    case PROTOCOL::ZONE_PLAYER_HIDE_RES:
      Handle<Messages::ZonePlayerHideRes>(session_, msg, [this](const auto& m) { OnPlayerHide(m); });
      break;
    case PROTOCOL::ZONE_NEAR_BATTLE_NOTIFY:
      Handle<Messages::ZoneNearBattleNotify>(session_, msg, [this](const auto& m) { OnNearBattle(m); });
      break;
    case PROTOCOL::BATTLE_START_NOTIFY: OnBattleStart(msg); break;
    default: break;
  }
}

// --- moving -----------------------------------------------------------------------------------

void StateZone::TryMove(int32_t zoneId) {
  if (!(session_.match.get() && session_.Match().player)) return;
  const auto& me = *session_.Match().player;
  const auto* inv = me.Inventory.get();
  const auto vehicle = inv && inv->VehicleIdx > 0 ? inv->VehicleItem() : nullptr;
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

void StateZone::SendPlayerMove(int32_t zoneId) {
  const auto& game = session_.Tables();
  const auto& me = *session_.Match().player;
  const auto* inv = me.Inventory.get();
  const auto vehicle = inv && inv->VehicleIdx > 0 ? inv->VehicleItem() : nullptr;
  const GameStruct::Vehicle* kind = vehicle ? game.FindVehicle(vehicle->ID) : nullptr;
  float time = 0;
  if (kind) {
    time = kind->Mobility;
    if (me.Class == PlayerClassType::CAR_RACER)
      time = time + time * game.GetClass(PlayerClassType::CAR_RACER).Value3 * -0.01f;
  } else if (const auto* walking = game.FindVehicle(0)) {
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
    log->awarenessMuted = true;
  }
  auto msg = Create(PROTOCOL::ZONE_PLAYER_MOVE_REQ);
  msg.push(zoneId);
  Send(session_, std::move(msg));
}

void StateZone::SendZoneData(int32_t zoneId) {
  auto msg = Create(PROTOCOL::ZONE_DATA_REQ);
  msg.push(zoneId);
  Send(session_, std::move(msg));
}

void StateZone::SendMap() { Send(session_, Create(PROTOCOL::ZONE_MAP_REQ)); }

void StateZone::SendStop() {
  auto msg = Create(PROTOCOL::ZONE_PLAYER_STOP_REQ);
  const auto& inv = session_.Match().player->Inventory;
  msg.push(inv ? inv->VehicleIdx : int32_t{0});
  Send(session_, std::move(msg));
}

void StateZone::SendHide() { Send(session_, Create(PROTOCOL::ZONE_PLAYER_HIDE_REQ)); }

void StateZone::OnPlayerMoveSuccess(CPacket& msg) {
  const int32_t zoneId = msg.pop_int32();
  const auto near = msg.pop_object<GameStruct::NearZone>();
  const bool clearLog = msg.pop_int32() == 1;
  const bool redZone = msg.pop_int32() == 1;
  if (!(session_.match.get() && session_.Match().player)) return;

  auto& match = session_.Match();
  const GameStruct::Zone* zone = ZoneOf(session_, zoneId);
  if (!zone) {
    // A zone this client cannot show: the move did not happen here.
    spdlog::warn("zone: move to unknown zone {} in group {}", zoneId, match.currentZone.Group);
    OnPlayerMoveCancel(msg);
    return;
  }
  auto& me = *session_.Match().player;
  me.ZoneID = zoneId;
  match.currentZone = *zone;

  if (redZone) RedZoneAlarm(session_);
  Contents(session_).RedZone = redZone;
  RadioEffect(session_, redZone);

  me.State = PlayerState::ZONE;
  SetMode(session_, UIMode::ZONE);
  PadInteractable(session_, true);

  UI::ScrollCtrl* log = session_.Log();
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
  if (canvas && canvas->MapShown()) SendMap();
  if (canvas) canvas->UpdateMinimapMe();

  if (UI::ButtonCtrl* pad = session_.pad.get()) {
    pad->Clear();
    for (const auto& [direction, target] : near.Near) {
      const int32_t to = target;
      pad->SetButton(direction, [this, to] { TryMove(to); });
    }
  }
}

void StateZone::OnPlayerMoveCancel(CPacket&) {
  if (!(session_.match.get() && session_.Match().player)) return;
  if (UI::ScrollCtrl* log = session_.Log()) {
    log->StopProgress(Text(session_, "CODE_PROGRESS_MOVE"));
    log->awarenessMuted = false;
  }
  LogKey(session_, "CODE_MOVE_FAIL", 1);
  SetMode(session_,
          session_.Match().player->State == PlayerState::BATTLE ? UIMode::BATTLE : UIMode::ZONE);
}

// --- awareness ------------------------------------------------------------------------------

void StateZone::OnPlayerExist(CPacket& msg) {
  const int32_t count = msg.pop_int32();
  std::vector<int32_t> zones;
  for (int32_t i = 0; i < count; ++i) zones.push_back(msg.pop_int32());
  if (!(session_.match.get() && session_.Match().player)) return;

  const Point me = MyCoordinate(session_);
  for (int32_t id : zones) {
    const GameStruct::Zone* zone = ZoneOf(session_, id);
    if (!zone) continue;
    if (id != session_.Match().player->ZoneID && (zone->Coordinate - me).Length() <= 2)
      MarkOther(session_, id);
    LogAwareness(session_, GetDirectionString(zone->Coordinate, zone->Coordinate, ""));
  }
}

void StateZone::OnPlayerEnter(CPacket& msg) {
  const int32_t fromZone = msg.pop_int32();
  const int32_t toZone = msg.pop_int32();
  const std::string name = msg.pop_string();
  const int32_t playerId = msg.pop_int32();
  if (!(session_.match.get() && session_.Match().player)) return;
  const auto& me = *session_.Match().player;
  std::optional<GameStruct::TeamType> team;
  if (me.Mode == GameMode::TEAM) team = static_cast<GameStruct::TeamType>(msg.pop_int16());

  if (playerId == me.ID) return;
  if (me.Mode == GameMode::TEAM && team == me.TeamType) return;

  const GameStruct::Zone* from = ZoneOf(session_, fromZone);
  const GameStruct::Zone* to = ZoneOf(session_, toZone);
  if (!from || !to) return;
  if ((to->Coordinate - MyCoordinate(session_)).Length() <= 2) MarkOther(session_, toZone);
  LogAwareness(session_, GetDirectionString(from->Coordinate, to->Coordinate, PlayerName(name)));
}

void StateZone::OnZoneData(CPacket& msg) {
  // Read whole before anything changes: a cut message leaves the zone as it was.
  const int32_t zoneId = msg.pop_int32();
  const bool redZone = msg.pop_int32() == 1;
  auto items = PopZoneItems(msg, msg.pop_int32());
  std::vector<int32_t> kinds;
  for (int32_t i = 0, n = msg.pop_int32(); i < n; ++i) kinds.push_back(msg.pop_int32());
  std::vector<std::string> fights;
  for (int32_t i = 0, n = msg.pop_int32(); i < n; ++i) {
    std::string first = msg.pop_string();
    const bool firstPlayer = msg.pop_int32() != 0;
    std::string second = msg.pop_string();
    const bool secondPlayer = msg.pop_int32() != 0;
    fights.push_back(TextValue(session_, "CODE_ZONE_BATTLE",
                               {firstPlayer ? PlayerName(first) : Text(session_, first),
                                secondPlayer ? PlayerName(second) : Text(session_, second)}));
  }

  auto& me = *session_.Match().player;
  me.ZoneID = zoneId;
  auto& contents = Contents(session_);
  *contents.ItemList = std::move(items);
  for (auto& creature : *contents.NPCList)
    if (creature) creature->Dispose();
  contents.NPCList->clear();
  for (int32_t kind : kinds) {
    auto creature = std::make_shared<GameStruct::Player>();
    creature->SubID = kind;
    contents.NPCList->push_back(std::move(creature));
  }

  UI::ScrollCtrl* log = session_.Log();
  if (log && me.Mode != GameMode::ZOMBIE) log->ShowNPCList();
  if (log) log->ShowItemList(true);
  if (redZone && !contents.RedZone) RedZoneAlarm(session_);
  RadioEffect(session_, redZone);
  contents.RedZone = redZone;
  for (const std::string& line : fights) LogText(session_, line, 1);
}

void StateZone::OnMap(CPacket& msg) {
  if (msg.pop_int32() != 1) return;
  std::vector<int32_t> cells;
  for (int i = 0; i < IGameScreen::MAP_CELLS; ++i) cells.push_back(msg.pop_int32());
  if (!(session_.match.get() && session_.Match().player)) return;
  if (IGameScreen* canvas = session_.gameView.get()) canvas->ShowMap(cells);
}

void StateZone::OnPlayerStop(CPacket& msg) {
  if (msg.pop_int32() != 1) return;
  const bool stopped = msg.pop_int32() == 1;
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
  const int32_t zoneId = m.zoneId;
  const GameStruct::Zone* zone = ZoneOf(session_, zoneId);
  if (!zone) return;
  const Point d = zone->Coordinate - MyCoordinate(session_);
  LogAwareness(session_, GetBattleNearString(d));
  if (d.Length() <= 2) MarkOther(session_, zoneId);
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
    const float capacity = kind ? kind->Capacity : pickItem->Weight;
    if (!(load < capacity)) {
      LogKey(session_, "CODE_ITEM_PICKUP_VEHICLE", 1);
      return;
    }
  } else {
    const float room = inv.GetMaxWeight() - load;
    const bool fits = pickItem->Weight == 0 ? room > 0 : std::trunc(room / pickItem->Weight) > 0;
    if (!fits) {
      Notice(Text(session_, "CODE_ITEM_PICKUP_WEIGHT"));
      return;
    }
  }
  auto msg = Create(PROTOCOL::ZONE_PICKUP_ITEM_REQ);
  msg.push(zoneId);
  msg.push(pickItem->Index);
  Send(session_, std::move(msg));
}

void StateZone::SendDropItem(int32_t zoneId, int32_t itemIdx) {
  auto msg = Create(PROTOCOL::ZONE_DROP_ITEM_REQ);
  msg.push(zoneId);
  msg.push(itemIdx);
  Send(session_, std::move(msg));
}

void StateZone::SendPlayerEquip(int32_t index, int32_t consumSlot, bool equip) {
  auto msg = Create(PROTOCOL::ZONE_PLAYER_EQUIP_REQ);
  msg.push(index);
  msg.push(consumSlot);
  msg.push(int32_t{equip ? 1 : 0});
  Send(session_, std::move(msg));
}

void StateZone::OnPickUpItem(CPacket& msg) {
  if (msg.pop_int32() != 1) return;
  auto item = std::make_shared<GameStruct::Item>(msg.pop_object<GameStruct::Item>());
  if (item->Index == 0) {
    // Index 0 marks an empty slot: this record did not decode.
    spdlog::warn("zone: picked-up item without an index");
    return;
  }
  auto& me = *session_.Match().player;
  if (!me.Inventory) return;
  auto& inv = *me.Inventory;
  if (item->Type == ItemType::VEHICLE && inv.VehicleIdx > 0) inv.RemoveItem(inv.VehicleIdx);
  if (item->Type == ItemType::VEST && inv.VestIdx > 0) inv.RemoveItem(inv.VestIdx);
  inv.AddItem(item, true);
  if (const std::string name = PickedName(session_, *item); !name.empty())
    LogText(session_, TextValue(session_, "CODE_ITEM_PICKED", {name}), 0);
  if (item->Type == ItemType::WEAPON)
    if (const auto* kind = session_.Tables().FindWeapon(item->ID); kind && kind->Scope > 0)
      LogKey(session_, "CODE_SNIPER_PICKUP", 1);
  SetMode(session_, UIMode::ZONE);
  PadInteractable(session_, true);
  if (UI::ScrollCtrl* log = session_.Log()) log->PickupItem(*item);
}

void StateZone::OnDropItem(CPacket& msg) {
  if (msg.pop_int32() != 1) return;
  const int32_t idx = msg.pop_int32();
  if (session_.Match().player->Inventory) session_.Match().player->Inventory->RemoveItem(idx);
  if (IGameScreen* canvas = session_.gameView.get()) canvas->InventoryUpdate();
}

void StateZone::OnItemUpdate(CPacket& msg) {
  if (!(session_.match.get() && session_.Match().player) || session_.Match().isDeath) return;
  auto items = PopZoneItems(msg, msg.pop_int32());
  *Contents(session_).ItemList = std::move(items);
  if (session_.Match().player->State == PlayerState::ZONE)
    if (UI::ScrollCtrl* log = session_.Log()) log->ShowItemList(false);
}

void StateZone::OnPlayerEquip(CPacket& msg) {
  if (msg.pop_int32() != 1) return;
  const int32_t idx = msg.pop_int32();
  const int32_t slot = msg.pop_int32();
  const bool equip = msg.pop_int32() == 1;
  if (!(session_.match.get() && session_.Match().player)) return;
  auto& inv = session_.Match().player->Inventory;
  if (auto item = inv ? inv->GetItem(idx) : nullptr) {
    const int32_t v = equip ? idx : 0;
    switch (item->Type) {
      case ItemType::ARMOR: inv->ArmorIdx = v; break;
      case ItemType::WEAPON: inv->WeaponIdx = v; break;
      case ItemType::VEHICLE: inv->VehicleIdx = v; break;
      case ItemType::VEST: inv->VestIdx = v; break;
      case ItemType::CONSUMABLE:
        // One consumable never sits in both quick slots.
        if (slot == 1 || slot == 2) {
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

void StateZone::SendNPCBattle(int32_t id) {
  auto msg = Create(PROTOCOL::ZONE_NPC_BATTLE_REQ);
  msg.push(id);
  Send(session_, std::move(msg));
}

void StateZone::OnNPCBattle(CPacket& msg) {
  if (msg.pop_int32() != 1) LogKey(session_, "CODE_NPC_BATTLE_FAIL", 1);
}

void StateZone::OnBattleStart(CPacket& msg) {
  const std::string name = msg.pop_string();
  const int32_t targetId = msg.pop_int32();
  const int32_t weaponId = msg.pop_int32();
  const int32_t armorId = msg.pop_int32();
  const int32_t vehicleId = msg.pop_int32();
  auto& match = session_.Match();
  auto& me = *session_.Match().player;
  const bool zombieCard = targetId == 0 && me.Mode == GameMode::ZOMBIE;
  float health = 0, dodge = 0;
  if (zombieCard) {
    health = msg.pop_float();
    dodge = msg.pop_float();
  }

  const bool creature = targetId == 0;
  std::string display = creature ? Text(session_, name) : name;
  if (match.isTutorial && !creature && targetId != me.ID)
    display = Text(session_, "CODE_TUTORIAL_BOT");

  me.State = PlayerState::BATTLE;
  me.IsStop = false;
  me.IsHide = false;

  const std::string sentence =
      TextValue(session_, "CODE_BATTLE_START", {creature ? display : PlayerName(display)});
  LogText(session_, sentence, 1);
  Notice(sentence);

  UI::ScrollCtrl* log = session_.Log();
  if (log) {
    if (zombieCard)
      log->ShowZombieBattleStatus(display, weaponId, Truncate(health), Truncate(dodge));
    else
      log->ShowBattleStatus(display, weaponId, armorId, vehicleId);
  }
  SetMode(session_, UIMode::BATTLE);
  if (log) log->ForceAuto();
}

// --- sniping ----------------------------------------------------------------------------------------------

void StateZone::SendSniperSearch() {
  Send(session_, Create(PROTOCOL::ZONE_SNIPER_SEARCH_REQ));
  const auto& game = session_.Tables();
  const auto& me = *session_.Match().player;
  const auto weapon = me.Inventory && me.Inventory->WeaponIdx > 0 ? me.Inventory->WeaponItem() : nullptr;
  const GameStruct::Weapon* kind = game.FindWeapon(weapon ? weapon->ID : 0);
  float duration = kind ? kind->Speed : 0;
  if (me.Class == PlayerClassType::SNIPER)
    duration = duration + duration * game.GetClass(PlayerClassType::SNIPER).Value2 * -0.01f;
  if (UI::ScrollCtrl* log = session_.Log())
    log->AddProgress(Text(session_, "CODE_SNIPER_FIND"), duration);
  SetMode(session_, UIMode::PROGRESS);
}

void StateZone::SendSniperAttack(int32_t id, int32_t subId, int32_t zone) {
  auto msg = Create(PROTOCOL::ZONE_SNIPER_ATTACK_REQ);
  msg.push(id);
  msg.push(subId);
  msg.push(zone);
  Send(session_, std::move(msg));
}

void StateZone::OnSniperSearch(CPacket& msg) {
  std::vector<GameStruct::SniperTarget> targets;
  bool listed = false;
  try {
    if (msg.pop_int32() == 1) {
      listed = true;
      const Point me = MyCoordinate(session_);
      for (int32_t i = 0, n = msg.pop_int32(); i < n; ++i) {
        GameStruct::SniperTarget target;
        const std::string name = msg.pop_string();
        target.ID = msg.pop_int32();
        target.SubID = msg.pop_int32();
        target.Zone = msg.pop_int32();
        target.Name = target.ID == 0 ? Text(session_, name) : name;
        const GameStruct::Zone* zone = ZoneOf(session_, target.Zone);
        const std::string direction = zone ? GetPointString(zone->Coordinate - me) : std::string();
        if (!direction.empty()) target.Name += " (" + direction + ")";
        targets.push_back(std::move(target));
      }
    }
  } catch (...) {
    // The search is over whatever came back: never leave the screen waiting.
    SetMode(session_, UIMode::ZONE);
    throw;
  }
  if (listed)
    if (IGameScreen* canvas = session_.gameView.get()) canvas->ShowTargetList(targets);
  SetMode(session_, UIMode::ZONE);
}

void StateZone::OnSniperAttack(CPacket& msg) {
  auto& profile = session_.Profile();
  auto& match = session_.Match();
  auto& me = *session_.Match().player;
  auto useBullet = [this, &me] {
    const auto weapon = me.Inventory && me.Inventory->WeaponIdx > 0 ? me.Inventory->WeaponItem() : nullptr;
    if (!weapon) return;
    if (const auto* kind = session_.Tables().FindWeapon(weapon->ID))
      me.Inventory->RemoveBullet(kind->BulletID, 1);
  };
  auto nameOf = [this](const std::string& name, int32_t isCreature) {
    return isCreature > 0 ? Text(session_, name) : PlayerName(name);
  };
  switch (msg.pop_int32()) {
    case 1: {
      const float damage = msg.pop_float();
      const std::string raw = msg.pop_string();
      const int32_t isCreature = msg.pop_int32();
      const bool killed = msg.pop_int32() == 1;
      const std::string name = nameOf(raw, isCreature);
      LogText(session_, TextValue(session_, "CODE_SNIPER_SUCCESS", {name, UI::FloatText(damage)}),
              1);
      if (killed && !match.isTutorial) {
        match.tempMaxKill += 1;
        profile.record.ModeKill[me.Mode] += 1;
        LogText(session_, TextValue(session_, "CODE_SNIPER_DEATH", {name}), 1);
      }
      useBullet();
      break;
    }
    case 2: LogKey(session_, "CODE_SNIPER_OUT", 1); break;
    case 3: {
      const std::string raw = msg.pop_string();
      const int32_t isCreature = msg.pop_int32();
      LogText(session_, TextValue(session_, "CODE_SNIPER_HIDE", {nameOf(raw, isCreature)}), 1);
      break;
    }
    case 4:
      LogKey(session_, "CODE_SNIPER_DODGE", 1);
      useBullet();
      break;
    default: break;
  }
}

}  // namespace Protocol
