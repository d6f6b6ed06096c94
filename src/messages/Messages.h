#pragma once

// The game protocol's messages, each described once: its id and its fields in
// wire order. Write, Read and Build follow from the field list (Wire.h). Field
// names are the protocol's own; fields marked "context" are not on the wire
// but tell the reader (and the writer) which optional fields are present.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "messages/Wire.h"
#include "model/Enums.h"
#include "model/Item.h"
#include "model/Zone.h"

namespace Messages {

using GameStruct::BattleEffect;
using GameStruct::BattleResult;
using GameStruct::DeathType;
using GameStruct::GameMode;
using GameStruct::Language;
using GameStruct::PlayerClassType;
using GameStruct::TeamType;

// ---- Entries of the lists ------------------------------------------------

// One item lying in a zone, in its nine-field wire form.
struct ZoneItem {
  std::int32_t ID = 0;
  std::int32_t Index = 0;
  GameStruct::ItemType Type = GameStruct::ItemType::NPC;
  GameStruct::ConsumableType ConsumType = GameStruct::ConsumableType::NONE;
  std::int32_t Count = 0;
  float Durability = 0;
  float Weight = 0;
  std::int32_t BulletID = 0;
  std::int32_t IsSupply = 0;  // 1: from a supply drop

  static ZoneItem From(const GameStruct::Item& item);
  std::shared_ptr<GameStruct::Item> ToItem() const;

  template <class V> void Visit(V& v) {
    v("ID", ID);
    v("Index", Index);
    v("Type", Type, int32);
    v("ConsumType", ConsumType, int32);
    v("Count", Count);
    v("Durability", Durability);
    v("Weight", Weight);
    v("BulletID", BulletID);
    v("IsSupply", IsSupply);
  }
  bool operator==(const ZoneItem&) const = default;
};

struct ZoneCoordinate {
  std::int32_t x = 0;
  std::int32_t y = 0;
  template <class V> void Visit(V& v) {
    v("x", x);
    v("y", y);
  }
  bool operator==(const ZoneCoordinate&) const = default;
};

struct LevelRanking {
  std::string name{};
  std::int32_t level = 0;
  template <class V> void Visit(V& v) {
    v("name", name);
    v("level", level);
  }
  bool operator==(const LevelRanking&) const = default;
};

struct ModeRanking {
  std::string name{};
  std::int32_t wins = 0;
  std::int32_t kills = 0;
  template <class V> void Visit(V& v) {
    v("name", name);
    v("wins", wins);
    v("kills", kills);
  }
  bool operator==(const ModeRanking&) const = default;
};

// One member of a custom room.
struct LobbyPlayer {
  std::int32_t ID = 0;
  std::string Name{};
  PlayerClassType Class = PlayerClassType::SPECIAL_FORCES;
  TeamType Team = TeamType::RED;
  template <class V> void Visit(V& v) {
    v("ID", ID);
    v("Name", Name);
    v("Class", Class, int16);
    v("Team", Team, int16);
  }
  bool operator==(const LobbyPlayer&) const = default;
};

struct ChatEntry {
  std::int16_t kind = 0;  // 0: a chat line
  std::string senderGuid{};
  std::string message{};
  std::string senderName{};
  template <class V> void Visit(V& v) {
    v("kind", kind);
    v("senderGuid", senderGuid);
    v("message", message);
    v("senderName", senderName);
  }
  bool operator==(const ChatEntry&) const = default;
};

// A fight going on in a zone; a flag of 0 makes the name a creature's key.
struct ZoneBattle {
  std::string firstName{};
  std::int32_t firstIsPlayer = 0;
  std::string secondName{};
  std::int32_t secondIsPlayer = 0;
  template <class V> void Visit(V& v) {
    v("firstName", firstName);
    v("firstIsPlayer", firstIsPlayer);
    v("secondName", secondName);
    v("secondIsPlayer", secondIsPlayer);
  }
  bool operator==(const ZoneBattle&) const = default;
};

struct SniperEntry {
  std::string name{};
  std::int32_t id = 0;  // 0: a creature
  std::int32_t subId = 0;
  std::int32_t zone = 0;
  template <class V> void Visit(V& v) {
    v("name", name);
    v("id", id);
    v("subId", subId);
    v("zone", zone);
  }
  bool operator==(const SniperEntry&) const = default;
};

// ---- Connect and tutorial ------------------------------------------------

struct ConnectReq {
  REDZONE_MESSAGE(ConnectReq, CONNECT_REQ);
  std::string name{};
  std::string guid{};
  Language language = Language::KOREAN;
  template <class V> void Visit(V& v) {
    v("name", name);
    v("guid", guid);
    v("language", language, int16);
  }
};

struct ConnectRes {
  REDZONE_MESSAGE(ConnectRes, CONNECT_RES);
  std::string name{};
  std::int32_t id = 0;
  std::string version{};
  std::int32_t chatChannel = 0;
  std::string guid{};
  std::int32_t exp = 0;
  template <class V> void Visit(V& v) {
    v("name", name);
    v("id", id);
    v("version", version);
    v("chatChannel", chatChannel);
    v("guid", guid);
    v("exp", exp);
  }
};

struct TutorialStartReq {
  REDZONE_MESSAGE(TutorialStartReq, TUTORIAL_START_REQ);
  template <class V> void Visit(V&) {}
};

struct TutorialStartRes {
  REDZONE_MESSAGE(TutorialStartRes, TUTORIAL_START_RES);
  template <class V> void Visit(V&) {}
};

struct TutorialProgressReq {
  REDZONE_MESSAGE(TutorialProgressReq, TUTORIAL_PROGRESS_REQ);
  std::int32_t progress = 0;
  template <class V> void Visit(V& v) { v("progress", progress); }
};

struct TutorialProgressRes {
  REDZONE_MESSAGE(TutorialProgressRes, TUTORIAL_PROGRESS_RES);
  std::int32_t index = 0;
  template <class V> void Visit(V& v) { v("index", index); }
};

// ---- Lobby ---------------------------------------------------------------

// Form 0 adds a line; form 1 fetches the recent lines.
struct LobbyChatReq {
  REDZONE_MESSAGE(LobbyChatReq, LOBBY_CHAT_REQ);
  std::int32_t form = 0;
  std::string message{};
  template <class V> void Visit(V& v) {
    v("form", form);
    if (form == 0) v("message", message);
  }
};

struct LobbyChatRes {
  REDZONE_MESSAGE(LobbyChatRes, LOBBY_CHAT_RES);
  std::vector<ChatEntry> entries{};
  template <class V> void Visit(V& v) { v("entries", entries); }
};

struct LobbyChatReportReq {
  REDZONE_MESSAGE(LobbyChatReportReq, LOBBY_CHAT_REPORT_REQ);
  std::string name{};
  template <class V> void Visit(V& v) { v("name", name); }
};

struct LobbyChatReportRes {
  REDZONE_MESSAGE(LobbyChatReportRes, LOBBY_CHAT_REPORT_RES);
  std::int32_t result = 0;
  template <class V> void Visit(V& v) { v("result", result); }
};

struct LobbyRankingReq {
  REDZONE_MESSAGE(LobbyRankingReq, LOBBY_RANKING_REQ);
  GameMode mode = GameMode::SURVIVAL;
  std::int32_t total = 0;  // 1: the overall level ranking
  template <class V> void Visit(V& v) {
    v("mode", mode, int16);
    v("total", total);
  }
};

// Level entries when total is 1, mode entries otherwise.
struct LobbyRankingRes {
  REDZONE_MESSAGE(LobbyRankingRes, LOBBY_RANKING_RES);
  std::int32_t result = 0;
  GameMode mode = GameMode::SURVIVAL;
  std::int32_t total = 0;
  std::vector<LevelRanking> levels{};
  std::vector<ModeRanking> modes{};
  template <class V> void Visit(V& v) {
    v("result", result);
    if (result != 1) return;
    v("mode", mode, int16);
    v("total", total);
    if (total == 1)
      v("entries", levels);
    else
      v("entries", modes);
  }
};

struct LobbyMatchStartReq {
  REDZONE_MESSAGE(LobbyMatchStartReq, LOBBY_MATCH_START_REQ);
  std::int32_t reward = 0;
  PlayerClassType playerClass = PlayerClassType::SPECIAL_FORCES;
  GameMode mode = GameMode::SURVIVAL;
  std::int32_t team = 0;  // 1: started from a custom room
  TeamType teamType = TeamType::RED;
  std::int32_t practice = 0;
  template <class V> void Visit(V& v) {
    v("reward", reward);
    v("class", playerClass, int16);
    v("mode", mode, int16);
    v("team", team);
    v("teamType", teamType, int16);
    v("practice", practice);
  }
};

struct LobbyMatchStartRes {
  REDZONE_MESSAGE(LobbyMatchStartRes, LOBBY_MATCH_START_RES);
  std::int32_t result = 0;
  template <class V> void Visit(V& v) { v("result", result); }
};

struct LobbyMatchCancelReq {
  REDZONE_MESSAGE(LobbyMatchCancelReq, LOBBY_MATCH_CANCEL_REQ);
  template <class V> void Visit(V&) {}
};

struct LobbyMatchCancelRes {
  REDZONE_MESSAGE(LobbyMatchCancelRes, LOBBY_MATCH_CANCEL_RES);
  std::int32_t result = 0;
  template <class V> void Visit(V& v) { v("result", result); }
};

struct LobbyMatchWaitNotify {
  REDZONE_MESSAGE(LobbyMatchWaitNotify, LOBBY_MATCH_WAIT_NOTIFY);
  std::int32_t count = 0;
  template <class V> void Visit(V& v) { v("count", count); }
};

struct LobbyMatchSuccessNotify {
  REDZONE_MESSAGE(LobbyMatchSuccessNotify, LOBBY_MATCH_SUCCESS_NOTIFY);
  std::int32_t startUsers = 0;
  std::int32_t offsetX = 0;
  std::int32_t offsetY = 0;
  std::int32_t mapGroup = 0;
  std::vector<ZoneCoordinate> deactiveZones{};
  template <class V> void Visit(V& v) {
    v("startUsers", startUsers);
    v("offsetX", offsetX);
    v("offsetY", offsetY);
    v("mapGroup", mapGroup);
    v("deactiveZones", deactiveZones);
  }
};

struct LobbyWinNotify {
  REDZONE_MESSAGE(LobbyWinNotify, LOBBY_WIN_NOTIFY);
  std::int16_t kind = 0;  // 0 survival, 1 team, 2 virus
  std::string name{};
  template <class V> void Visit(V& v) {
    v("kind", kind);
    v("name", name);
  }
};

struct LobbyRoomCreateReq {
  REDZONE_MESSAGE(LobbyRoomCreateReq, LOBBY_ROOM_CREATE_REQ);
  GameMode mode = GameMode::SURVIVAL;
  std::string password{};
  std::int32_t max = 0;
  template <class V> void Visit(V& v) {
    v("mode", mode, int16);
    v("password", password);
    v("max", max);
  }
};

// The client does not read it; the server sends its result and, for 0, the room.
struct LobbyRoomCreateRes {
  REDZONE_MESSAGE(LobbyRoomCreateRes, LOBBY_ROOM_CREATE_RES);
  std::int32_t result = 0;
  std::int32_t roomId = 0;
  template <class V> void Visit(V& v) {
    v("result", result);
    if (result == 0) v("roomId", roomId);
  }
};

struct LobbyRoomLeaveReq {
  REDZONE_MESSAGE(LobbyRoomLeaveReq, LOBBY_ROOM_LEAVE_REQ);
  template <class V> void Visit(V&) {}
};

struct LobbyRoomLeaveRes {
  REDZONE_MESSAGE(LobbyRoomLeaveRes, LOBBY_ROOM_LEAVE_RES);
  std::int32_t result = 0;
  template <class V> void Visit(V& v) { v("result", result); }
};

struct LobbyRoomJoinReq {
  REDZONE_MESSAGE(LobbyRoomJoinReq, LOBBY_ROOM_JOIN_REQ);
  std::int32_t roomId = 0;
  std::string password{};
  template <class V> void Visit(V& v) {
    v("roomId", roomId);
    v("password", password);
  }
};

// Result 0 joins (team follows); 1 no such room, 2 wrong password, 3 full.
struct LobbyRoomJoinRes {
  REDZONE_MESSAGE(LobbyRoomJoinRes, LOBBY_ROOM_JOIN_RES);
  std::int32_t result = 0;
  TeamType team = TeamType::RED;
  template <class V> void Visit(V& v) {
    v("result", result);
    if (result == 0) v("team", team, int16);
  }
};

struct LobbyRoomClassReq {
  REDZONE_MESSAGE(LobbyRoomClassReq, LOBBY_ROOM_CLASS_REQ);
  PlayerClassType playerClass = PlayerClassType::SPECIAL_FORCES;
  template <class V> void Visit(V& v) { v("class", playerClass, int16); }
};

struct LobbyRoomClassRes {
  REDZONE_MESSAGE(LobbyRoomClassRes, LOBBY_ROOM_CLASS_RES);
  std::int32_t result = 0;
  template <class V> void Visit(V& v) { v("result", result); }
};

struct LobbyRoomTeamReq {
  REDZONE_MESSAGE(LobbyRoomTeamReq, LOBBY_ROOM_TEAM_REQ);
  TeamType team = TeamType::RED;
  template <class V> void Visit(V& v) { v("team", team, int16); }
};

struct LobbyRoomTeamRes {
  REDZONE_MESSAGE(LobbyRoomTeamRes, LOBBY_ROOM_TEAM_RES);
  std::int32_t result = 0;
  TeamType team = TeamType::RED;
  template <class V> void Visit(V& v) {
    v("result", result);
    if (result == 0) v("team", team, int16);
  }
};

struct LobbyRoomStartReq {
  REDZONE_MESSAGE(LobbyRoomStartReq, LOBBY_ROOM_START_REQ);
  template <class V> void Visit(V&) {}
};

struct LobbyRoomStartRes {
  REDZONE_MESSAGE(LobbyRoomStartRes, LOBBY_ROOM_START_RES);
  std::int32_t result = 0;
  template <class V> void Visit(V& v) { v("result", result); }
};

struct LobbyRoomStartNotify {
  REDZONE_MESSAGE(LobbyRoomStartNotify, LOBBY_ROOM_START_NOTIFY);
  template <class V> void Visit(V&) {}
};

struct LobbyRoomUpdateNotify {
  REDZONE_MESSAGE(LobbyRoomUpdateNotify, LOBBY_ROOM_UPDATE_NOTIFY);
  std::int32_t roomId = 0;
  std::int32_t ownerId = 0;
  GameMode mode = GameMode::SURVIVAL;
  std::int32_t max = 0;
  std::vector<LobbyPlayer> members{};
  template <class V> void Visit(V& v) {
    v("roomId", roomId);
    v("ownerId", ownerId);
    v("mode", mode, int16);
    v("max", max);
    v("members", members);
  }
};

struct LobbyRoomDestroyNotify {
  REDZONE_MESSAGE(LobbyRoomDestroyNotify, LOBBY_ROOM_DESTROY_NOTIFY);
  template <class V> void Visit(V&) {}
};

// ---- Zone ----------------------------------------------------------------

struct ZonePlayerMoveReq {
  REDZONE_MESSAGE(ZonePlayerMoveReq, ZONE_PLAYER_MOVE_REQ);
  std::int32_t zoneId = 0;
  template <class V> void Visit(V& v) { v("zoneId", zoneId); }
};

struct ZonePlayerMoveSuccessRes {
  REDZONE_MESSAGE(ZonePlayerMoveSuccessRes, ZONE_PLAYER_MOVE_SUCCESS_RES);
  std::int32_t zoneId = 0;
  Object<GameStruct::NearZone> near{};
  std::int32_t clearLog = 0;
  std::int32_t redZone = 0;
  template <class V> void Visit(V& v) {
    v("zoneId", zoneId);
    v("near", near);
    v("clearLog", clearLog);
    v("redZone", redZone);
  }
};

struct ZonePlayerMoveCancelRes {
  REDZONE_MESSAGE(ZonePlayerMoveCancelRes, ZONE_PLAYER_MOVE_CANCEL_RES);
  template <class V> void Visit(V&) {}
};

struct ZonePlayerExistNotify {
  REDZONE_MESSAGE(ZonePlayerExistNotify, ZONE_PLAYER_EXIST_NOTIFY);
  std::vector<std::int32_t> zoneIds{};
  template <class V> void Visit(V& v) { v("zoneIds", zoneIds); }
};

struct ZoneDataReq {
  REDZONE_MESSAGE(ZoneDataReq, ZONE_DATA_REQ);
  std::int32_t zoneId = 0;
  template <class V> void Visit(V& v) { v("zoneId", zoneId); }
};

struct ZoneDataRes {
  REDZONE_MESSAGE(ZoneDataRes, ZONE_DATA_RES);
  std::int32_t zoneId = 0;
  std::int32_t redZone = 0;
  std::vector<ZoneItem> items{};
  std::vector<std::int32_t> npcKinds{};
  std::vector<ZoneBattle> battles{};
  template <class V> void Visit(V& v) {
    v("zoneId", zoneId);
    v("redZone", redZone);
    v("items", items);
    v("npcKinds", npcKinds);
    v("battles", battles);
  }
};

struct ZonePickupItemReq {
  REDZONE_MESSAGE(ZonePickupItemReq, ZONE_PICKUP_ITEM_REQ);
  std::int32_t zoneId = 0;
  std::int32_t index = 0;
  template <class V> void Visit(V& v) {
    v("zoneId", zoneId);
    v("index", index);
  }
};

struct ZonePickupItemRes {
  REDZONE_MESSAGE(ZonePickupItemRes, ZONE_PICKUP_ITEM_RES);
  std::int32_t result = 0;
  Object<GameStruct::Item> item{};
  template <class V> void Visit(V& v) {
    v("result", result);
    if (result == 1) v("item", item);
  }
};

struct ZoneDropItemReq {
  REDZONE_MESSAGE(ZoneDropItemReq, ZONE_DROP_ITEM_REQ);
  std::int32_t zoneId = 0;
  std::int32_t index = 0;
  template <class V> void Visit(V& v) {
    v("zoneId", zoneId);
    v("index", index);
  }
};

struct ZoneDropItemRes {
  REDZONE_MESSAGE(ZoneDropItemRes, ZONE_DROP_ITEM_RES);
  std::int32_t result = 0;
  std::int32_t index = 0;
  template <class V> void Visit(V& v) {
    v("result", result);
    if (result == 1) v("index", index);
  }
};

struct ZoneMapReq {
  REDZONE_MESSAGE(ZoneMapReq, ZONE_MAP_REQ);
  template <class V> void Visit(V&) {}
};

// Five rows of five, north row first, as the map view reads them.
struct ZoneMapRes {
  REDZONE_MESSAGE(ZoneMapRes, ZONE_MAP_RES);
  std::int32_t result = 0;
  std::array<std::int32_t, 25> values{};
  template <class V> void Visit(V& v) {
    v("result", result);
    if (result == 1) v("values", values);
  }
};

struct ZoneNpcBattleReq {
  REDZONE_MESSAGE(ZoneNpcBattleReq, ZONE_NPC_BATTLE_REQ);
  std::int32_t id = 0;  // the creature kind
  template <class V> void Visit(V& v) { v("id", id); }
};

struct ZoneNpcBattleRes {
  REDZONE_MESSAGE(ZoneNpcBattleRes, ZONE_NPC_BATTLE_RES);
  std::int32_t result = 0;
  template <class V> void Visit(V& v) { v("result", result); }
};

struct ZoneSniperSearchReq {
  REDZONE_MESSAGE(ZoneSniperSearchReq, ZONE_SNIPER_SEARCH_REQ);
  template <class V> void Visit(V&) {}
};

struct ZoneSniperSearchRes {
  REDZONE_MESSAGE(ZoneSniperSearchRes, ZONE_SNIPER_SEARCH_RES);
  std::int32_t result = 0;
  std::vector<SniperEntry> targets{};
  template <class V> void Visit(V& v) {
    v("result", result);
    if (result == 1) v("targets", targets);
  }
};

struct ZoneSniperAttackReq {
  REDZONE_MESSAGE(ZoneSniperAttackReq, ZONE_SNIPER_ATTACK_REQ);
  std::int32_t id = 0;
  std::int32_t subId = 0;
  std::int32_t zone = 0;
  template <class V> void Visit(V& v) {
    v("id", id);
    v("subId", subId);
    v("zone", zone);
  }
};

// Outcome 1 hit, 2 out of reach, 3 hidden, 4 dodged.
struct ZoneSniperAttackRes {
  REDZONE_MESSAGE(ZoneSniperAttackRes, ZONE_SNIPER_ATTACK_RES);
  std::int32_t outcome = 0;
  float damage = 0;
  std::string name{};
  std::int32_t isCreature = 0;
  std::int32_t killed = 0;
  template <class V> void Visit(V& v) {
    v("outcome", outcome);
    if (outcome == 1) {
      v("damage", damage);
      v("name", name);
      v("isCreature", isCreature);
      v("killed", killed);
    } else if (outcome == 3) {
      v("name", name);
      v("isCreature", isCreature);
    }
  }
};

struct ZonePlayerEquipReq {
  REDZONE_MESSAGE(ZonePlayerEquipReq, ZONE_PLAYER_EQUIP_REQ);
  std::int32_t index = 0;
  std::int32_t slot = 0;
  std::int32_t equip = 0;
  template <class V> void Visit(V& v) {
    v("index", index);
    v("slot", slot);
    v("equip", equip);
  }
};

struct ZonePlayerEquipRes {
  REDZONE_MESSAGE(ZonePlayerEquipRes, ZONE_PLAYER_EQUIP_RES);
  std::int32_t result = 0;
  std::int32_t idx = 0;
  std::int32_t slot = 0;
  std::int32_t equip = 0;
  template <class V> void Visit(V& v) {
    v("result", result);
    if (result != 1) return;
    v("idx", idx);
    v("slot", slot);
    v("equip", equip);
  }
};

struct ZonePlayerStopReq {
  REDZONE_MESSAGE(ZonePlayerStopReq, ZONE_PLAYER_STOP_REQ);
  std::int32_t vehicleIdx = 0;
  template <class V> void Visit(V& v) { v("vehicleIdx", vehicleIdx); }
};

struct ZonePlayerStopRes {
  REDZONE_MESSAGE(ZonePlayerStopRes, ZONE_PLAYER_STOP_RES);
  std::int32_t result = 0;
  std::int32_t stopped = 0;
  template <class V> void Visit(V& v) {
    v("result", result);
    if (result == 1) v("stopped", stopped);
  }
};

struct ZonePlayerHideReq {
  REDZONE_MESSAGE(ZonePlayerHideReq, ZONE_PLAYER_HIDE_REQ);
  template <class V> void Visit(V&) {}
};

struct ZonePlayerHideRes {
  REDZONE_MESSAGE(ZonePlayerHideRes, ZONE_PLAYER_HIDE_RES);
  std::int32_t result = 0;
  std::int32_t hidden = 0;
  template <class V> void Visit(V& v) {
    v("result", result);
    if (result == 1) v("hidden", hidden);
  }
};

struct ZoneNearBattleNotify {
  REDZONE_MESSAGE(ZoneNearBattleNotify, ZONE_NEAR_BATTLE_NOTIFY);
  std::int32_t zoneId = 0;
  template <class V> void Visit(V& v) { v("zoneId", zoneId); }
};

struct ZonePlayerEnter {
  REDZONE_MESSAGE(ZonePlayerEnter, ZONE_PLAYER_ENTER);
  GameMode mode = GameMode::SURVIVAL;  // context: the team travels only in TEAM
  std::int32_t fromZone = 0;
  std::int32_t toZone = 0;
  std::string name{};
  std::int32_t playerId = 0;
  TeamType team = TeamType::RED;
  template <class V> void Visit(V& v) {
    v("fromZone", fromZone);
    v("toZone", toZone);
    v("name", name);
    v("playerId", playerId);
    if (mode == GameMode::TEAM) v("team", team, int16);
  }
};

struct ZoneItemUpdateNotify {
  REDZONE_MESSAGE(ZoneItemUpdateNotify, ZONE_ITEM_UPDATE_NOTIFY);
  std::vector<ZoneItem> items{};
  template <class V> void Visit(V& v) { v("items", items); }
};

// ---- Battle --------------------------------------------------------------

struct BattleStartNotify {
  REDZONE_MESSAGE(BattleStartNotify, BATTLE_START_NOTIFY);
  GameMode mode = GameMode::SURVIVAL;  // context: a zombie creature brings its figures
  std::string name{};
  std::int32_t targetId = 0;  // 0: a creature
  std::int32_t weaponId = 0;
  std::int32_t armorId = 0;
  std::int32_t vehicleId = 0;
  float health = 0;
  float dodge = 0;
  template <class V> void Visit(V& v) {
    v("name", name);
    v("targetId", targetId);
    v("weaponId", weaponId);
    v("armorId", armorId);
    v("vehicleId", vehicleId);
    if (targetId == 0 && mode == GameMode::ZOMBIE) {
      v("health", health);
      v("dodge", dodge);
    }
  }
};

struct BattleInfoNotify {
  REDZONE_MESSAGE(BattleInfoNotify, BATTLE_INFO_NOTIFY);
  BattleEffect effect = BattleEffect::NORMAL;
  std::int32_t weaponId = 0;
  float damage = 0;
  std::string attackerName{};
  std::int32_t attackerId = 0;
  std::int32_t bulletId = 0;
  std::string defenderName{};
  float defenderHealth = 0;
  std::int32_t defenderId = 0;
  template <class V> void Visit(V& v) {
    v("effect", effect, int16);
    v("weaponId", weaponId);
    v("damage", damage);
    v("attackerName", attackerName);
    v("attackerId", attackerId);
    v("bulletId", bulletId);
    v("defenderName", defenderName);
    v("defenderHealth", defenderHealth);
    v("defenderId", defenderId);
  }
};

struct BattleResultNotify {
  REDZONE_MESSAGE(BattleResultNotify, BATTLE_RESULT_NOTIFY);
  BattleResult result = BattleResult::WIN;
  std::string name{};
  std::int32_t id = 0;
  std::int32_t zoneId = 0;  // only for ESCAPE
  template <class V> void Visit(V& v) {
    v("result", result, int16);
    v("name", name);
    v("id", id);
    if (result == BattleResult::ESCAPE) v("zoneId", zoneId);
  }
};

struct BattleEscapeReq {
  REDZONE_MESSAGE(BattleEscapeReq, BATTLE_ESCAPE_REQ);
  template <class V> void Visit(V&) {}
};

struct BattleEscapeRes {
  REDZONE_MESSAGE(BattleEscapeRes, BATTLE_ESCAPE_RES);
  std::int32_t result = 0;
  std::int32_t dropAll = 0;
  std::int32_t escapeCount = 0;  // escapes left; the client counts its own
  template <class V> void Visit(V& v) {
    v("result", result);
    if (result != 1) return;
    v("dropAll", dropAll);
    v("escapeCount", escapeCount);
  }
};

struct BattleEscapeCooltimeNotify {
  REDZONE_MESSAGE(BattleEscapeCooltimeNotify, BATTLE_ESCAPE_COOLTIME_NOTIFY);
  template <class V> void Visit(V&) {}
};

// ---- Match events --------------------------------------------------------

struct GameTeamSelectNotify {
  REDZONE_MESSAGE(GameTeamSelectNotify, GAME_TEAM_SELECT_NOTIFY);
  TeamType team = TeamType::RED;
  template <class V> void Visit(V& v) { v("team", team, int16); }
};

struct GameTeamZoneNotify {
  REDZONE_MESSAGE(GameTeamZoneNotify, GAME_TEAM_ZONE_NOTIFY);
  std::vector<std::int32_t> zoneIds{};
  template <class V> void Visit(V& v) { v("zoneIds", zoneIds); }
};

struct GameZombieVirusAlertNotify {
  REDZONE_MESSAGE(GameZombieVirusAlertNotify, GAME_ZOMBIE_VIRUS_ALERT_NOTIFY);
  std::int32_t number = 0;
  template <class V> void Visit(V& v) { v("number", number); }
};

struct GameZombieVirusStartNotify {
  REDZONE_MESSAGE(GameZombieVirusStartNotify, GAME_ZOMBIE_VIRUS_START_NOTIFY);
  template <class V> void Visit(V&) {}
};

struct GameZombieSupplyNotify {
  REDZONE_MESSAGE(GameZombieSupplyNotify, GAME_ZOMBIE_SUPPLY_NOTIFY);
  std::vector<std::int32_t> zoneIds{};
  template <class V> void Visit(V& v) { v("zoneIds", zoneIds); }
};

struct GameZombieVaccineAlertNotify {
  REDZONE_MESSAGE(GameZombieVaccineAlertNotify, GAME_ZOMBIE_VACCINE_ALERT_NOTIFY);
  template <class V> void Visit(V&) {}
};

// One count, or in TEAM the red team's and the blue team's.
struct GameRemainingPlayer {
  REDZONE_MESSAGE(GameRemainingPlayer, GAME_REMAINING_PLAYER);
  GameMode mode = GameMode::SURVIVAL;  // context
  std::int32_t count = 0;
  std::int32_t red = 0;
  std::int32_t blue = 0;
  template <class V> void Visit(V& v) {
    if (mode == GameMode::TEAM) {
      v("red", red);
      v("blue", blue);
    } else {
      v("count", count);
    }
  }
};

struct GameWinNotify {
  REDZONE_MESSAGE(GameWinNotify, GAME_WIN_NOTIFY);
  std::int32_t exp = 0;
  template <class V> void Visit(V& v) { v("exp", exp); }
};

struct GameDeathNotify {
  REDZONE_MESSAGE(GameDeathNotify, GAME_DEATH_NOTIFY);
  std::int32_t victimId = 0;
  std::string victimName{};
  DeathType deathType = DeathType::USER;
  std::int32_t killerIsPlayer = 0;
  std::string killerName{};
  template <class V> void Visit(V& v) {
    v("victimId", victimId);
    v("victimName", victimName);
    v("deathType", deathType, int16);
    if (deathType != DeathType::USER) return;
    v("killerIsPlayer", killerIsPlayer);
    v("killerName", killerName);
  }
};

struct GameStartItemNotify {
  REDZONE_MESSAGE(GameStartItemNotify, GAME_START_ITEM_NOTIFY);
  std::vector<Object<GameStruct::Item>> items{};
  template <class V> void Visit(V& v) { v("items", items); }
};

struct GameSniperNotify {
  REDZONE_MESSAGE(GameSniperNotify, GAME_SNIPER_NOTIFY);
  std::int32_t hit = 0;
  float damage = 0;
  std::int32_t zoneId = 0;  // the shooter's zone
  template <class V> void Visit(V& v) {
    v("hit", hit);
    if (hit != 1) return;
    v("damage", damage);
    v("zoneId", zoneId);
  }
};

// Kind 1: a player lost items (their indices reach only that player);
// otherwise a fighter's vehicle was destroyed.
struct GameVehicleDestroyNotify {
  REDZONE_MESSAGE(GameVehicleDestroyNotify, GAME_VEHICLE_DESTROY_NOTIFY);
  std::int32_t localId = 0;  // context: the receiving player's ID
  std::int32_t kind = 0;
  std::int32_t value = 0;  // kind 1: the number of indices; otherwise the fighter's id
  std::int32_t playerId = 0;
  std::vector<std::int32_t> indices{};
  std::string name{};
  template <class V> void Visit(V& v) {
    v("kind", kind);
    v("value", value);
    if (kind == 1) {
      v("playerId", playerId);
      if (playerId == localId) v("indices", indices, value);
    } else {
      v("name", name);
    }
  }
};

// ---- Hazards -------------------------------------------------------------

struct RedzoneReduceNotify {
  REDZONE_MESSAGE(RedzoneReduceNotify, REDZONE_REDUCE_NOTIFY);
  std::int32_t redZone = 0;
  std::int32_t number = 0;
  std::int32_t left = 0;
  std::int32_t right = 0;
  std::int32_t top = 0;
  std::int32_t down = 0;
  template <class V> void Visit(V& v) {
    v("redZone", redZone);
    v("number", number);
    v("left", left);
    v("right", right);
    v("top", top);
    v("down", down);
  }
};

struct RedzoneDamageNotify {
  REDZONE_MESSAGE(RedzoneDamageNotify, REDZONE_DAMAGE_NOTIFY);
  float damage = 0;
  template <class V> void Visit(V& v) { v("damage", damage); }
};

struct AerialMinimapNotify {
  REDZONE_MESSAGE(AerialMinimapNotify, AERIAL_MINIMAP_NOTIFY);
  std::int32_t active = 0;
  std::int32_t centre = 0;
  std::vector<std::int32_t> zoneIds{};
  template <class V> void Visit(V& v) {
    v("active", active);
    v("centre", centre);
    v("zoneIds", zoneIds);
  }
};

struct AerialWarningNotify {
  REDZONE_MESSAGE(AerialWarningNotify, AERIAL_WARNING_NOTIFY);
  float number = 0;
  template <class V> void Visit(V& v) { v("number", number); }
};

struct AerialDamageNotify {
  REDZONE_MESSAGE(AerialDamageNotify, AERIAL_DAMAGE_NOTIFY);
  float damage = 0;
  template <class V> void Visit(V& v) { v("damage", damage); }
};

struct AerialMissNotify {
  REDZONE_MESSAGE(AerialMissNotify, AERIAL_MISS_NOTIFY);
  template <class V> void Visit(V&) {}
};

struct RainDropNotify {
  REDZONE_MESSAGE(RainDropNotify, RAIN_DROP_NOTIFY);
  template <class V> void Visit(V&) {}
};

struct RainStopNotify {
  REDZONE_MESSAGE(RainStopNotify, RAIN_STOP_NOTIFY);
  template <class V> void Visit(V&) {}
};

// ---- Skills --------------------------------------------------------------

// Type 1 uses the consumable of that index; type 0 the class skill (index 0).
struct SkillUseReq {
  REDZONE_MESSAGE(SkillUseReq, SKILL_USE_REQ);
  std::int32_t type = 0;
  std::int32_t index = 0;
  template <class V> void Visit(V& v) {
    v("type", type);
    v("index", index);
  }
};

struct SkillUseRes {
  REDZONE_MESSAGE(SkillUseRes, SKILL_USE_RES);
  std::int32_t result = 0;
  std::int32_t kind = 0;  // 1: consumable; 0: class skill
  std::int32_t type = 0;  // ConsumableType or PlayerClassType
  std::string userName{};
  std::int32_t userId = 0;
  template <class V> void Visit(V& v) {
    v("result", result);
    if (result != 1) return;
    v("kind", kind);
    v("type", type);
    v("userName", userName);
    v("userId", userId);
  }
};

struct SkillBoxReq {
  REDZONE_MESSAGE(SkillBoxReq, SKILL_BOX_REQ);
  template <class V> void Visit(V&) {}
};

struct SkillBoxRes {
  REDZONE_MESSAGE(SkillBoxRes, SKILL_BOX_RES);
  std::int32_t result = 0;
  template <class V> void Visit(V& v) { v("result", result); }
};

// What follows kind and type depends on both; see Visit.
struct SkillEffectNotify {
  REDZONE_MESSAGE(SkillEffectNotify, SKILL_EFFECT_NOTIFY);
  std::int32_t kind = 0;  // 1: consumable; 0: class skill
  std::int32_t type = 0;
  std::int32_t userId = 0;
  std::string userName{};
  std::int32_t state = 0;  // large box: 1 left, 0 entered; welder: 0 started, 1 failed, 2 succeeded
  std::int32_t targetId = 0;
  std::string targetName{};
  std::int32_t damage = 0;
  std::int32_t event = 0;    // class skill: 1 a skill event, 0 the cooldown state
  std::int32_t outcome = 0;  // mechanic: 1 repaired
  std::int32_t cooling = 0;
  template <class V> void Visit(V& v) {
    using GameStruct::ConsumableType;
    v("kind", kind);
    v("type", type);
    if (kind == 1) {
      switch (static_cast<ConsumableType>(type)) {
        case ConsumableType::SMOKE_BOMB:
        case ConsumableType::FLASH_BOMB:
        case ConsumableType::ADRENALINE_SYRINGE:
        case ConsumableType::ENERGY_DRINK:
        case ConsumableType::PAINKILLER:
        case ConsumableType::MEDICAL_KIT:
        case ConsumableType::FIRST_AID:
        case ConsumableType::BANDAGE:
          v("userId", userId);
          v("userName", userName);
          break;
        case ConsumableType::LARGE_BOX:
        case ConsumableType::WELDER:
          v("state", state);
          v("userName", userName);
          break;
        case ConsumableType::GRENADE:
        case ConsumableType::FIRE_BOMB:
          v("targetId", targetId);
          v("targetName", targetName);
          v("damage", damage);
          break;
        default: break;
      }
    } else if (kind == 0) {
      v("event", event);
      const auto cls = static_cast<PlayerClassType>(type);
      if (event == 1 && (cls == PlayerClassType::MECHANIC || cls == PlayerClassType::CAR_RACER)) {
        v("userId", userId);
        v("userName", userName);
        if (cls == PlayerClassType::MECHANIC) v("outcome", outcome);
      } else if (event == 0) {
        v("cooling", cooling);
      }
    }
  }
};

}  // namespace Messages
