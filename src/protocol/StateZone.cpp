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

Data::Profile& Profile() { return Redzone::Session::Current().Profile(); }
Data::MatchState& Match() { return Redzone::Session::Current().Match(); }
GameStruct::Player& Me() { return *Match().player; }
bool HasPlayer() { return Redzone::Find(&Redzone::Session::match) && Redzone::Session::Current().Match().player; }

UI::ScrollCtrl* Log() { return Redzone::Session::Current().Log(); }
IGameScreen* Canvas() { return Redzone::Session::Current().gameView.get(); }
UI::ButtonCtrl* Pad() { return Redzone::Find(&Redzone::Session::pad); }

std::string Text(std::string_view key) { return Redzone::Session::Current().Texts().GetText(key); }
std::string TextValue(std::string_view key, const std::vector<std::string>& values) {
  return Redzone::Session::Current().Texts().GetTextValue(key, values);
}

void LogText(const std::string& text, int space, std::optional<engine::Color> color = std::nullopt) {
  if (UI::ScrollCtrl* log = Log()) log->AddText(text, space, UI::ScrollTag::NONE, color);
}
// What the player hears of others (presence, movement, fighting nearby).
void LogAwareness(const std::string& text) {
  UI::ScrollCtrl* log = Log();
  if (!log || text.empty()) return;
  UI::ScrollData d;
  d.text = text;
  d.space = 1;
  d.awareness = true;
  log->Enqueue(std::move(d));
}
void LogKey(std::string_view key, int space, std::optional<engine::Color> color = std::nullopt) {
  LogText(Text(key), space, color);
}
void LogInfo(std::string_view key) { LogKey(key, 1, UI::InfoTextColor()); }

// "Glock 17", "9mm rounds x30": what a picked-up item is called in its line.
std::string PickedName(const GameStruct::Item& item) {
  const auto& game = Redzone::Session::Current().Tables();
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
  std::string name = Text(*alias);
  if (counted) name += " x" + std::to_string(std::max(item.Count, 0));
  return name;
}

void Notice(const std::string& text) { Platform::Notification::Notify(text); }

void SetMode(UIMode mode) {
  if (IGameScreen* canvas = Canvas()) canvas->ChangeMode(mode);
}
void PadInteractable(bool on) {
  if (UI::ButtonCtrl* pad = Pad()) pad->SetInteractable(on);
}

void Send(CPacket msg) { Redzone::Session::Current().Network().Send(std::move(msg)); }
CPacket Create(PROTOCOL id) { return CPacket::create(static_cast<int16_t>(id)); }

// --- the player's surroundings -----------------------------------------------------

// Zones named by the server are looked up in the current map group; an id
// the tables do not know is absent.
const GameStruct::Zone* ZoneOf(int32_t zoneId) {
  return Redzone::Session::Current().Tables().FindZone(Match().currentZone.Group, zoneId);
}

Point MyCoordinate() {
  if (const auto* zone = ZoneOf(Me().ZoneID)) return zone->Coordinate;
  return Match().currentZone.Coordinate;
}

GameStruct::ZoneData& Contents() {
  auto& match = Match();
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

void RedZoneAlarm() {
  Notice(Text("CODE_REDZONE_WARNING"));
  Platform::Vibration::Vibrate(kRedZoneVibration);
}

void RadioEffect(bool on) {
  if (IGameScreen* canvas = Canvas()) canvas->ShowEffect(EffectType::RADIO, on);
}

void MarkOther(int32_t zoneId) {
  if (IGameScreen* canvas = Canvas()) canvas->UpdateMinimapOther(zoneId);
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
  const Point me = MyCoordinate();
  const Point f = from - me;
  const Point t = to - me;
  const Point here(0, 0);
  if (f == here) {
    const char* key = StraightKey(t);
    return key ? TextValue("CODE_FROM_LEAVE", {name, Text(key)}) : std::string();
  }
  if (t != here) {
    const char* key = NearKey(t);
    if (!key) return {};
    return TextValue(t.Length() <= 1 ? "CODE_FROM_NEAR" : "CODE_FROM_FAR", {Text(key)});
  }
  const char* key = StraightKey(f);
  return key ? TextValue("CODE_FROM_ENTER", {name, Text(key)}) : std::string();
}

std::string StateZone::GetBattleNearString(Point d) {
  const char* key = NearKey(d);
  return key ? TextValue("CODE_BATTLE_NOTIFY", {Text(key)}) : std::string();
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
  return key ? Text(key) : std::string();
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
  if (!HasPlayer() || Match().isDeath) return;
  switch (static_cast<PROTOCOL>(msg.protocol_id)) {
    case PROTOCOL::ZONE_DATA_RES: OnZoneData(msg); break;
    case PROTOCOL::ZONE_PICKUP_ITEM_RES: OnPickUpItem(msg); break;
    case PROTOCOL::ZONE_DROP_ITEM_RES: OnDropItem(msg); break;
    case PROTOCOL::ZONE_NPC_BATTLE_RES: OnNPCBattle(msg); break;
    case PROTOCOL::ZONE_SNIPER_SEARCH_RES: OnSniperSearch(msg); break;
    case PROTOCOL::ZONE_SNIPER_ATTACK_RES: OnSniperAttack(msg); break;
    case PROTOCOL::ZONE_PLAYER_HIDE_RES: OnPlayerHide(msg); break;
    case PROTOCOL::ZONE_NEAR_BATTLE_NOTIFY: OnNearBattle(msg); break;
    case PROTOCOL::BATTLE_START_NOTIFY: OnBattleStart(msg); break;
    default: break;
  }
}

// --- moving -----------------------------------------------------------------------------------

void StateZone::TryMove(int32_t zoneId) {
  if (!HasPlayer()) return;
  const auto& me = Me();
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
    Notice(Text(refusal));
    return;
  }
  SendPlayerMove(zoneId);
}

void StateZone::SendPlayerMove(int32_t zoneId) {
  const auto& game = Redzone::Session::Current().Tables();
  const auto& me = Me();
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

  SetMode(UIMode::PROGRESS);
  PadInteractable(false);
  if (UI::ScrollCtrl* log = Log()) {
    log->AddProgress(Text("CODE_PROGRESS_MOVE"), time);
    log->ClearItemList();
    log->ClearNPCList();
    // What is heard here would only be typed on arrival, about a zone left behind.
    log->ClearAwareness();
    log->awarenessMuted = true;
  }
  auto msg = Create(PROTOCOL::ZONE_PLAYER_MOVE_REQ);
  msg.push(zoneId);
  Send(std::move(msg));
}

void StateZone::SendZoneData(int32_t zoneId) {
  auto msg = Create(PROTOCOL::ZONE_DATA_REQ);
  msg.push(zoneId);
  Send(std::move(msg));
}

void StateZone::SendMap() { Send(Create(PROTOCOL::ZONE_MAP_REQ)); }

void StateZone::SendStop() {
  auto msg = Create(PROTOCOL::ZONE_PLAYER_STOP_REQ);
  const auto& inv = Me().Inventory;
  msg.push(inv ? inv->VehicleIdx : int32_t{0});
  Send(std::move(msg));
}

void StateZone::SendHide() { Send(Create(PROTOCOL::ZONE_PLAYER_HIDE_REQ)); }

void StateZone::OnPlayerMoveSuccess(CPacket& msg) {
  const int32_t zoneId = msg.pop_int32();
  const auto near = msg.pop_object<GameStruct::NearZone>();
  const bool clearLog = msg.pop_int32() == 1;
  const bool redZone = msg.pop_int32() == 1;
  if (!HasPlayer()) return;

  auto& match = Match();
  const GameStruct::Zone* zone = ZoneOf(zoneId);
  if (!zone) {
    // A zone this client cannot show: the move did not happen here.
    spdlog::warn("zone: move to unknown zone {} in group {}", zoneId, match.currentZone.Group);
    OnPlayerMoveCancel(msg);
    return;
  }
  auto& me = Me();
  me.ZoneID = zoneId;
  match.currentZone = *zone;

  if (redZone) RedZoneAlarm();
  Contents().RedZone = redZone;
  RadioEffect(redZone);

  me.State = PlayerState::ZONE;
  SetMode(UIMode::ZONE);
  PadInteractable(true);

  UI::ScrollCtrl* log = Log();
  if (log && clearLog) log->Clear();
  if (log) log->awarenessMuted = false;
  const std::string name = Text(match.currentZone.NameAlias);
  LogText(name, 0);
  LogKey(match.currentZone.DescAlias, 0);
  LogText(" ", 0);

  IGameScreen* canvas = Canvas();
  if (canvas) {
    canvas->SetZoneName(name);
    canvas->ChangeBackground(match.currentZone.Background);
  }
  SendZoneData(zoneId);
  if (canvas && canvas->MapShown()) SendMap();
  if (canvas) canvas->UpdateMinimapMe();

  if (UI::ButtonCtrl* pad = Pad()) {
    pad->Clear();
    for (const auto& [direction, target] : near.Near) {
      const int32_t to = target;
      pad->SetButton(direction, [to] { StateZone::TryMove(to); });
    }
  }
}

void StateZone::OnPlayerMoveCancel(CPacket&) {
  if (!HasPlayer()) return;
  if (UI::ScrollCtrl* log = Log()) {
    log->StopProgress(Text("CODE_PROGRESS_MOVE"));
    log->awarenessMuted = false;
  }
  LogKey("CODE_MOVE_FAIL", 1);
  SetMode(Me().State == PlayerState::BATTLE ? UIMode::BATTLE : UIMode::ZONE);
}

// --- awareness ------------------------------------------------------------------------------

void StateZone::OnPlayerExist(CPacket& msg) {
  const int32_t count = msg.pop_int32();
  std::vector<int32_t> zones;
  for (int32_t i = 0; i < count; ++i) zones.push_back(msg.pop_int32());
  if (!HasPlayer()) return;

  const Point me = MyCoordinate();
  for (int32_t id : zones) {
    const GameStruct::Zone* zone = ZoneOf(id);
    if (!zone) continue;
    if (id != Me().ZoneID && (zone->Coordinate - me).Length() <= 2) MarkOther(id);
    LogAwareness(GetDirectionString(zone->Coordinate, zone->Coordinate, ""));
  }
}

void StateZone::OnPlayerEnter(CPacket& msg) {
  const int32_t fromZone = msg.pop_int32();
  const int32_t toZone = msg.pop_int32();
  const std::string name = msg.pop_string();
  const int32_t playerId = msg.pop_int32();
  if (!HasPlayer()) return;
  const auto& me = Me();
  std::optional<GameStruct::TeamType> team;
  if (me.Mode == GameMode::TEAM) team = static_cast<GameStruct::TeamType>(msg.pop_int16());

  if (playerId == me.ID) return;
  if (me.Mode == GameMode::TEAM && team == me.TeamType) return;

  const GameStruct::Zone* from = ZoneOf(fromZone);
  const GameStruct::Zone* to = ZoneOf(toZone);
  if (!from || !to) return;
  if ((to->Coordinate - MyCoordinate()).Length() <= 2) MarkOther(toZone);
  LogAwareness(GetDirectionString(from->Coordinate, to->Coordinate, PlayerName(name)));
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
    fights.push_back(TextValue("CODE_ZONE_BATTLE", {firstPlayer ? PlayerName(first) : Text(first),
                                                    secondPlayer ? PlayerName(second) : Text(second)}));
  }

  auto& me = Me();
  me.ZoneID = zoneId;
  auto& contents = Contents();
  *contents.ItemList = std::move(items);
  for (auto& creature : *contents.NPCList)
    if (creature) creature->Dispose();
  contents.NPCList->clear();
  for (int32_t kind : kinds) {
    auto creature = std::make_shared<GameStruct::Player>();
    creature->SubID = kind;
    contents.NPCList->push_back(std::move(creature));
  }

  UI::ScrollCtrl* log = Log();
  if (log && me.Mode != GameMode::ZOMBIE) log->ShowNPCList();
  if (log) log->ShowItemList(true);
  if (redZone && !contents.RedZone) RedZoneAlarm();
  RadioEffect(redZone);
  contents.RedZone = redZone;
  for (const std::string& line : fights) LogText(line, 1);
}

void StateZone::OnMap(CPacket& msg) {
  if (msg.pop_int32() != 1) return;
  std::vector<int32_t> cells;
  for (int i = 0; i < IGameScreen::MAP_CELLS; ++i) cells.push_back(msg.pop_int32());
  if (!HasPlayer()) return;
  if (IGameScreen* canvas = Canvas()) canvas->ShowMap(cells);
}

void StateZone::OnPlayerStop(CPacket& msg) {
  if (msg.pop_int32() != 1) return;
  const bool stopped = msg.pop_int32() == 1;
  if (!HasPlayer()) return;
  Me().IsStop = stopped;
  LogInfo(stopped ? "CODE_ENGINE_STOP" : "CODE_ENGINE_START");
}

void StateZone::OnPlayerHide(CPacket& msg) {
  if (msg.pop_int32() != 1) return;
  const bool hidden = msg.pop_int32() == 1;
  Me().IsHide = hidden;
  LogInfo(hidden ? "CODE_HIDE_ENABLE" : "CODE_HIDE_DISABLE");
}

void StateZone::OnNearBattle(CPacket& msg) {
  const int32_t zoneId = msg.pop_int32();
  const GameStruct::Zone* zone = ZoneOf(zoneId);
  if (!zone) return;
  const Point d = zone->Coordinate - MyCoordinate();
  LogAwareness(GetBattleNearString(d));
  if (d.Length() <= 2) MarkOther(zoneId);
}

// --- items and equipment -------------------------------------------------------------------------

void StateZone::SendPickupItem(int32_t zoneId, const std::shared_ptr<GameStruct::Item>& pickItem) {
  if (!pickItem || !HasPlayer() || !Me().Inventory) return;
  const auto& inv = *Me().Inventory;
  const float load = inv.GetWeight();
  if (pickItem->Type == ItemType::VEHICLE) {
    // The new vehicle must carry what the player already carries.
    const auto* kind = Redzone::Session::Current().Tables().FindVehicle(pickItem->ID);
    const float capacity = kind ? kind->Capacity : pickItem->Weight;
    if (!(load < capacity)) {
      LogKey("CODE_ITEM_PICKUP_VEHICLE", 1);
      return;
    }
  } else {
    const float room = inv.GetMaxWeight() - load;
    const bool fits = pickItem->Weight == 0 ? room > 0 : std::trunc(room / pickItem->Weight) > 0;
    if (!fits) {
      Notice(Text("CODE_ITEM_PICKUP_WEIGHT"));
      return;
    }
  }
  auto msg = Create(PROTOCOL::ZONE_PICKUP_ITEM_REQ);
  msg.push(zoneId);
  msg.push(pickItem->Index);
  Send(std::move(msg));
}

void StateZone::SendDropItem(int32_t zoneId, int32_t itemIdx) {
  auto msg = Create(PROTOCOL::ZONE_DROP_ITEM_REQ);
  msg.push(zoneId);
  msg.push(itemIdx);
  Send(std::move(msg));
}

void StateZone::SendPlayerEquip(int32_t index, int32_t consumSlot, bool equip) {
  auto msg = Create(PROTOCOL::ZONE_PLAYER_EQUIP_REQ);
  msg.push(index);
  msg.push(consumSlot);
  msg.push(int32_t{equip ? 1 : 0});
  Send(std::move(msg));
}

void StateZone::OnPickUpItem(CPacket& msg) {
  if (msg.pop_int32() != 1) return;
  auto item = std::make_shared<GameStruct::Item>(msg.pop_object<GameStruct::Item>());
  if (item->Index == 0) {
    // Index 0 marks an empty slot: this record did not decode.
    spdlog::warn("zone: picked-up item without an index");
    return;
  }
  auto& me = Me();
  if (!me.Inventory) return;
  auto& inv = *me.Inventory;
  if (item->Type == ItemType::VEHICLE && inv.VehicleIdx > 0) inv.RemoveItem(inv.VehicleIdx);
  if (item->Type == ItemType::VEST && inv.VestIdx > 0) inv.RemoveItem(inv.VestIdx);
  inv.AddItem(item, true);
  if (const std::string name = PickedName(*item); !name.empty()) LogText(TextValue("CODE_ITEM_PICKED", {name}), 0);
  if (item->Type == ItemType::WEAPON)
    if (const auto* kind = Redzone::Session::Current().Tables().FindWeapon(item->ID); kind && kind->Scope > 0)
      LogKey("CODE_SNIPER_PICKUP", 1);
  SetMode(UIMode::ZONE);
  PadInteractable(true);
  if (UI::ScrollCtrl* log = Log()) log->PickupItem(*item);
}

void StateZone::OnDropItem(CPacket& msg) {
  if (msg.pop_int32() != 1) return;
  const int32_t idx = msg.pop_int32();
  if (Me().Inventory) Me().Inventory->RemoveItem(idx);
  if (IGameScreen* canvas = Canvas()) canvas->InventoryUpdate();
}

void StateZone::OnItemUpdate(CPacket& msg) {
  if (!HasPlayer() || Match().isDeath) return;
  auto items = PopZoneItems(msg, msg.pop_int32());
  *Contents().ItemList = std::move(items);
  if (Me().State == PlayerState::ZONE)
    if (UI::ScrollCtrl* log = Log()) log->ShowItemList(false);
}

void StateZone::OnPlayerEquip(CPacket& msg) {
  if (msg.pop_int32() != 1) return;
  const int32_t idx = msg.pop_int32();
  const int32_t slot = msg.pop_int32();
  const bool equip = msg.pop_int32() == 1;
  if (!HasPlayer()) return;
  auto& inv = Me().Inventory;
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
  if (IGameScreen* canvas = Canvas()) canvas->InventoryUpdate();
}

// --- encounters ----------------------------------------------------------------------------------------

void StateZone::SendNPCBattle(int32_t id) {
  auto msg = Create(PROTOCOL::ZONE_NPC_BATTLE_REQ);
  msg.push(id);
  Send(std::move(msg));
}

void StateZone::OnNPCBattle(CPacket& msg) {
  if (msg.pop_int32() != 1) LogKey("CODE_NPC_BATTLE_FAIL", 1);
}

void StateZone::OnBattleStart(CPacket& msg) {
  const std::string name = msg.pop_string();
  const int32_t targetId = msg.pop_int32();
  const int32_t weaponId = msg.pop_int32();
  const int32_t armorId = msg.pop_int32();
  const int32_t vehicleId = msg.pop_int32();
  auto& match = Match();
  auto& me = Me();
  const bool zombieCard = targetId == 0 && me.Mode == GameMode::ZOMBIE;
  float health = 0, dodge = 0;
  if (zombieCard) {
    health = msg.pop_float();
    dodge = msg.pop_float();
  }

  const bool creature = targetId == 0;
  std::string display = creature ? Text(name) : name;
  if (match.isTutorial && !creature && targetId != me.ID) display = Text("CODE_TUTORIAL_BOT");

  me.State = PlayerState::BATTLE;
  me.IsStop = false;
  me.IsHide = false;

  const std::string sentence = TextValue("CODE_BATTLE_START", {creature ? display : PlayerName(display)});
  LogText(sentence, 1);
  Notice(sentence);

  UI::ScrollCtrl* log = Log();
  if (log) {
    if (zombieCard)
      log->ShowZombieBattleStatus(display, weaponId, Truncate(health), Truncate(dodge));
    else
      log->ShowBattleStatus(display, weaponId, armorId, vehicleId);
  }
  SetMode(UIMode::BATTLE);
  if (log) log->ForceAuto();
}

// --- sniping ----------------------------------------------------------------------------------------------

void StateZone::SendSniperSearch() {
  Send(Create(PROTOCOL::ZONE_SNIPER_SEARCH_REQ));
  const auto& game = Redzone::Session::Current().Tables();
  const auto& me = Me();
  const auto weapon = me.Inventory && me.Inventory->WeaponIdx > 0 ? me.Inventory->WeaponItem() : nullptr;
  const GameStruct::Weapon* kind = game.FindWeapon(weapon ? weapon->ID : 0);
  float duration = kind ? kind->Speed : 0;
  if (me.Class == PlayerClassType::SNIPER)
    duration = duration + duration * game.GetClass(PlayerClassType::SNIPER).Value2 * -0.01f;
  if (UI::ScrollCtrl* log = Log()) log->AddProgress(Text("CODE_SNIPER_FIND"), duration);
  SetMode(UIMode::PROGRESS);
}

void StateZone::SendSniperAttack(int32_t id, int32_t subId, int32_t zone) {
  auto msg = Create(PROTOCOL::ZONE_SNIPER_ATTACK_REQ);
  msg.push(id);
  msg.push(subId);
  msg.push(zone);
  Send(std::move(msg));
}

void StateZone::OnSniperSearch(CPacket& msg) {
  std::vector<GameStruct::SniperTarget> targets;
  bool listed = false;
  try {
    if (msg.pop_int32() == 1) {
      listed = true;
      const Point me = MyCoordinate();
      for (int32_t i = 0, n = msg.pop_int32(); i < n; ++i) {
        GameStruct::SniperTarget target;
        const std::string name = msg.pop_string();
        target.ID = msg.pop_int32();
        target.SubID = msg.pop_int32();
        target.Zone = msg.pop_int32();
        target.Name = target.ID == 0 ? Text(name) : name;
        const GameStruct::Zone* zone = ZoneOf(target.Zone);
        const std::string direction = zone ? GetPointString(zone->Coordinate - me) : std::string();
        if (!direction.empty()) target.Name += " (" + direction + ")";
        targets.push_back(std::move(target));
      }
    }
  } catch (...) {
    // The search is over whatever came back: never leave the screen waiting.
    SetMode(UIMode::ZONE);
    throw;
  }
  if (listed)
    if (IGameScreen* canvas = Canvas()) canvas->ShowTargetList(targets);
  SetMode(UIMode::ZONE);
}

void StateZone::OnSniperAttack(CPacket& msg) {
  auto& profile = Profile();
  auto& match = Match();
  auto& me = Me();
  auto useBullet = [&me] {
    const auto weapon = me.Inventory && me.Inventory->WeaponIdx > 0 ? me.Inventory->WeaponItem() : nullptr;
    if (!weapon) return;
    if (const auto* kind = Redzone::Session::Current().Tables().FindWeapon(weapon->ID)) me.Inventory->RemoveBullet(kind->BulletID, 1);
  };
  auto nameOf = [](const std::string& name, int32_t isCreature) {
    return isCreature > 0 ? Text(name) : PlayerName(name);
  };
  switch (msg.pop_int32()) {
    case 1: {
      const float damage = msg.pop_float();
      const std::string raw = msg.pop_string();
      const int32_t isCreature = msg.pop_int32();
      const bool killed = msg.pop_int32() == 1;
      const std::string name = nameOf(raw, isCreature);
      LogText(TextValue("CODE_SNIPER_SUCCESS", {name, UI::FloatText(damage)}), 1);
      if (killed && !match.isTutorial) {
        match.tempMaxKill += 1;
        profile.record.ModeKill[me.Mode] += 1;
        LogText(TextValue("CODE_SNIPER_DEATH", {name}), 1);
      }
      useBullet();
      break;
    }
    case 2: LogKey("CODE_SNIPER_OUT", 1); break;
    case 3: {
      const std::string raw = msg.pop_string();
      const int32_t isCreature = msg.pop_int32();
      LogText(TextValue("CODE_SNIPER_HIDE", {nameOf(raw, isCreature)}), 1);
      break;
    }
    case 4:
      LogKey("CODE_SNIPER_DODGE", 1);
      useBullet();
      break;
    default: break;
  }
}

}  // namespace Protocol
