#pragma once
// The game screen's requests, sent through the handlers: the screen and the
// log hold this object through their interface and never build a packet.
#include <cstdint>

#include "session/GameRequests.h"

namespace Protocol {

class GameRequests : public Redzone::IGameRequests {
 public:
  // Zone handler.
  void SendStop() override;
  void SendHide() override;
  void SendMap() override;
  void SendSniperSearch() override;
  void SendSniperAttack(int32_t id, int32_t subId, int32_t zone) override;
  void SendPlayerEquip(int32_t index, int32_t consumSlot, bool equip) override;
  void SendDropItem(int32_t zoneId, int32_t itemIdx) override;
  void SendNPCBattle(int32_t id) override;
  void SendPickupItem(int32_t zoneId, const std::shared_ptr<GameStruct::Item>& item) override;
  // Battle handler.
  void SendEscape() override;
  // Game handler.
  void SendSkillUse(int32_t type, int32_t index) override;
  void SendBoxUse() override;
  // Lobby handler.
  void SendLeaveMatch() override;
};

}  // namespace Protocol
