#pragma once

// Every message of the protocol, in id order: what the tests and the fuzz
// target walk, and what checks that each id has exactly one message.

#include <array>
#include <cstddef>
#include <cstdint>

#include "messages/Messages.h"

#define REDZONE_MESSAGE_TYPES(X) \
  X(ConnectReq) \
  X(ConnectRes) \
  X(TutorialStartReq) \
  X(TutorialStartRes) \
  X(TutorialProgressReq) \
  X(TutorialProgressRes) \
  X(LobbyChatReq) \
  X(LobbyChatRes) \
  X(LobbyChatReportReq) \
  X(LobbyChatReportRes) \
  X(LobbyRankingReq) \
  X(LobbyRankingRes) \
  X(LobbyMatchStartReq) \
  X(LobbyMatchStartRes) \
  X(LobbyMatchCancelReq) \
  X(LobbyMatchCancelRes) \
  X(LobbyMatchWaitNotify) \
  X(LobbyMatchSuccessNotify) \
  X(LobbyWinNotify) \
  X(LobbyRoomCreateReq) \
  X(LobbyRoomCreateRes) \
  X(LobbyRoomLeaveReq) \
  X(LobbyRoomLeaveRes) \
  X(LobbyRoomJoinReq) \
  X(LobbyRoomJoinRes) \
  X(LobbyRoomClassReq) \
  X(LobbyRoomClassRes) \
  X(LobbyRoomTeamReq) \
  X(LobbyRoomTeamRes) \
  X(LobbyRoomStartReq) \
  X(LobbyRoomStartRes) \
  X(LobbyRoomStartNotify) \
  X(LobbyRoomUpdateNotify) \
  X(LobbyRoomDestroyNotify) \
  X(ZonePlayerMoveReq) \
  X(ZonePlayerMoveSuccessRes) \
  X(ZonePlayerMoveCancelRes) \
  X(ZonePlayerExistNotify) \
  X(ZoneDataReq) \
  X(ZoneDataRes) \
  X(ZonePickupItemReq) \
  X(ZonePickupItemRes) \
  X(ZoneDropItemReq) \
  X(ZoneDropItemRes) \
  X(ZoneMapReq) \
  X(ZoneMapRes) \
  X(ZoneNpcBattleReq) \
  X(ZoneNpcBattleRes) \
  X(ZoneSniperSearchReq) \
  X(ZoneSniperSearchRes) \
  X(ZoneSniperAttackReq) \
  X(ZoneSniperAttackRes) \
  X(ZonePlayerEquipReq) \
  X(ZonePlayerEquipRes) \
  X(ZonePlayerStopReq) \
  X(ZonePlayerStopRes) \
  X(ZonePlayerHideReq) \
  X(ZonePlayerHideRes) \
  X(ZoneNearBattleNotify) \
  X(BattleStartNotify) \
  X(BattleInfoNotify) \
  X(BattleResultNotify) \
  X(BattleEscapeReq) \
  X(BattleEscapeRes) \
  X(BattleEscapeCooltimeNotify) \
  X(GameTeamSelectNotify) \
  X(GameTeamZoneNotify) \
  X(GameZombieVirusAlertNotify) \
  X(GameZombieVirusStartNotify) \
  X(GameZombieSupplyNotify) \
  X(GameZombieVaccineAlertNotify) \
  X(GameRemainingPlayer) \
  X(GameWinNotify) \
  X(GameDeathNotify) \
  X(GameStartItemNotify) \
  X(GameSniperNotify) \
  X(GameVehicleDestroyNotify) \
  X(ZonePlayerEnter) \
  X(ZoneItemUpdateNotify) \
  X(RedzoneReduceNotify) \
  X(RedzoneDamageNotify) \
  X(AerialMinimapNotify) \
  X(AerialWarningNotify) \
  X(AerialDamageNotify) \
  X(AerialMissNotify) \
  X(RainDropNotify) \
  X(RainStopNotify) \
  X(SkillUseReq) \
  X(SkillUseRes) \
  X(SkillBoxReq) \
  X(SkillBoxRes) \
  X(SkillEffectNotify)

namespace Messages {

// Calls f(M{}) for every message type M, in id order.
template <class F> void ForEachMessage(F&& f) {
#define REDZONE_MESSAGE_VISIT(Type) f(Type{});
  REDZONE_MESSAGE_TYPES(REDZONE_MESSAGE_VISIT)
#undef REDZONE_MESSAGE_VISIT
}

namespace detail {
inline constexpr std::array kMessageIds = {
#define REDZONE_MESSAGE_ID(Type) Type::Id,
    REDZONE_MESSAGE_TYPES(REDZONE_MESSAGE_ID)
#undef REDZONE_MESSAGE_ID
};

// Every id between BEGIN and END has one message, in order.
constexpr bool EveryIdOnce() {
  if (kMessageIds.size() != static_cast<std::size_t>(PROTOCOL::END) - 1) return false;
  for (std::size_t i = 0; i < kMessageIds.size(); ++i)
    if (static_cast<std::size_t>(kMessageIds[i]) != i + 1) return false;
  return true;
}
static_assert(EveryIdOnce(), "each PROTOCOL id from CONNECT_REQ to SKILL_EFFECT_NOTIFY needs one message");
}  // namespace detail

// What a reader knows beside the bytes: the match mode and its own player id.
// A few messages carry fields only for some modes or some players.
struct Context {
  GameMode mode = GameMode::SURVIVAL;
  std::int32_t localId = 0;
};

template <class M> void SetContext(M&, const Context&) {}
inline void SetContext(ZonePlayerEnter& m, const Context& c) { m.mode = c.mode; }
inline void SetContext(BattleStartNotify& m, const Context& c) { m.mode = c.mode; }
inline void SetContext(GameRemainingPlayer& m, const Context& c) { m.mode = c.mode; }
inline void SetContext(GameVehicleDestroyNotify& m, const Context& c) { m.localId = c.localId; }

}  // namespace Messages
