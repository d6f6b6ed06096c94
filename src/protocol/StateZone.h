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

#include "model/Item.h"
#include "model/Point.h"
#include "protocol/IMessageReceiver.h"

namespace Protocol {

class StateZone : public IMessageReceiver {
 public:
  // --- requests ---
  // The four local refusals, then SendPlayerMove; the direction pad's action.
  static void TryMove(int32_t zoneId);
  static void SendPlayerMove(int32_t zoneId);
  static void SendZoneData(int32_t zoneId);
  static void SendMap();
  static void SendStop();
  static void SendHide();
  // Refused locally (nothing sent) when the load does not fit.
  static void SendPickupItem(int32_t zoneId, const std::shared_ptr<GameStruct::Item>& pickItem);
  static void SendDropItem(int32_t zoneId, int32_t itemIdx);
  static void SendPlayerEquip(int32_t index, int32_t consumSlot, bool equip);
  static void SendNPCBattle(int32_t id);
  static void SendSniperSearch();
  static void SendSniperAttack(int32_t id, int32_t subId, int32_t zone);

  // --- messages forwarded by StateGame in every state ---
  static void OnPlayerMoveSuccess(Kestrel::CPacket& msg);
  static void OnPlayerMoveCancel(Kestrel::CPacket& msg);
  static void OnPlayerExist(Kestrel::CPacket& msg);
  static void OnMap(Kestrel::CPacket& msg);
  static void OnPlayerEquip(Kestrel::CPacket& msg);
  static void OnPlayerStop(Kestrel::CPacket& msg);
  static void OnPlayerEnter(Kestrel::CPacket& msg);
  static void OnItemUpdate(Kestrel::CPacket& msg);

  // --- messages of the ZONE state, read by on_recv ---
  static void OnZoneData(Kestrel::CPacket& msg);
  static void OnPickUpItem(Kestrel::CPacket& msg);
  static void OnDropItem(Kestrel::CPacket& msg);
  static void OnNPCBattle(Kestrel::CPacket& msg);
  static void OnSniperSearch(Kestrel::CPacket& msg);
  static void OnSniperAttack(Kestrel::CPacket& msg);
  static void OnPlayerHide(Kestrel::CPacket& msg);
  static void OnNearBattle(Kestrel::CPacket& msg);
  static void OnBattleStart(Kestrel::CPacket& msg);

  // --- sentences ---
  // Someone moving from `from` to `to` (coordinates), as the player in its
  // zone sees it; empty when there is nothing to say.
  static std::string GetDirectionString(GameStruct::Point from, GameStruct::Point to, const std::string& name);
  // A fight at offset d from the player's zone; empty outside distance 2.
  static std::string GetBattleNearString(GameStruct::Point d);
  // The direction of offset d by its signs alone; empty for (0, 0).
  static std::string GetPointString(GameStruct::Point d);

  // A zone item record (nine fields) as a new item.
  static std::shared_ptr<GameStruct::Item> PopZoneItem(Kestrel::CPacket& msg);

  void on_recv(Kestrel::CPacket& msg) override;
};

}  // namespace Protocol
