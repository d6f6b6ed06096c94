#pragma once
// The handler of the ZONE state: moving between zones, what the player learns
// about the zone and the others around it, items, equipment, creature fights,
// the battle start and sniping. Nothing is kept here: every operation reads
// and writes the profile holder, the game screen and the game log.
//
// on_recv reads only the nine messages of the ZONE state (and nothing once
// the player is dead); StateGame calls the other On* operations in every
// state.
#include <cstdint>
#include <memory>
#include <string>

#include "messages/Messages.h"
#include "model/Item.h"
#include "model/Point.h"
#include "protocol/IMessageReceiver.h"

namespace Redzone {
class Session;
}

namespace Protocol {

class StateZone : public IMessageReceiver {
 public:
  explicit StateZone(Redzone::Session& session) : session_(session) {}

  // --- requests ---
  // The four local refusals, then SendPlayerMove; the direction pad's action.
  void TryMove(int32_t zoneId);
  void SendPlayerMove(int32_t zoneId);
  void SendZoneData(int32_t zoneId);
  void SendMap();
  void SendStop();
  void SendHide();
  // Refused locally (nothing sent) when the load does not fit.
  void SendPickupItem(int32_t zoneId, const std::shared_ptr<GameStruct::Item>& pickItem);
  void SendDropItem(int32_t zoneId, int32_t itemIdx);
  void SendPlayerEquip(int32_t index, int32_t consumSlot, bool equip);
  void SendNPCBattle(int32_t id);
  void SendSniperSearch();
  void SendSniperAttack(int32_t id, int32_t subId, int32_t zone);

  // --- messages forwarded by StateGame in every state ---
  void OnPlayerMoveSuccess(const Messages::ZonePlayerMoveSuccessRes& m);
  void OnPlayerMoveCancel(const Messages::ZonePlayerMoveCancelRes& m);
  void OnPlayerExist(const Messages::ZonePlayerExistNotify& m);
  void OnMap(const Messages::ZoneMapRes& m);
  void OnPlayerEquip(const Messages::ZonePlayerEquipRes& m);
  void OnPlayerStop(const Messages::ZonePlayerStopRes& m);
  void OnPlayerEnter(const Messages::ZonePlayerEnter& m);
  void OnItemUpdate(const Messages::ZoneItemUpdateNotify& m);

  // --- messages of the ZONE state, read by on_recv ---
  void OnZoneData(const Messages::ZoneDataRes& m);
  void OnPickUpItem(const Messages::ZonePickupItemRes& m);
  void OnDropItem(const Messages::ZoneDropItemRes& m);
  void OnNPCBattle(const Messages::ZoneNpcBattleRes& m);
  void OnSniperSearch(const Messages::ZoneSniperSearchRes& m);
  void OnSniperAttack(const Messages::ZoneSniperAttackRes& m);
  void OnPlayerHide(const Messages::ZonePlayerHideRes& m);
  void OnNearBattle(const Messages::ZoneNearBattleNotify& m);
  void OnBattleStart(const Messages::BattleStartNotify& m);

  // --- sentences ---
  // Someone moving from `from` to `to` (coordinates), as the player in its
  // zone sees it; empty when there is nothing to say.
  std::string GetDirectionString(GameStruct::Point from, GameStruct::Point to,
                                 const std::string& name);
  // A fight at offset d from the player's zone; empty outside distance 2.
  std::string GetBattleNearString(GameStruct::Point d);
  // The direction of offset d by its signs alone; empty for (0, 0).
  std::string GetPointString(GameStruct::Point d);

  void on_recv(Kestrel::CPacket& msg) override;

 private:
  // A move that did not happen: the bar stops and the state's mode returns.
  void MoveFailed();

  Redzone::Session& session_;
};

}  // namespace Protocol
