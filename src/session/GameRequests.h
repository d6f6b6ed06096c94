#pragma once
// The requests the game screen and its log's entries send. The zone, battle
// and game handlers implement them (the scene hands the screen and the log an
// instance), so neither view ever builds a packet itself.
#include <cstdint>
#include <memory>

namespace GameStruct {
struct Item;
}  // namespace GameStruct

namespace Redzone {

class IGameRequests {
 public:
  virtual ~IGameRequests() = default;

  // Zone handler.
  virtual void SendStop() = 0;
  virtual void SendHide() = 0;
  virtual void SendMap() = 0;
  virtual void SendSniperSearch() = 0;
  virtual void SendSniperAttack(int32_t id, int32_t subId, int32_t zone) = 0;
  virtual void SendPlayerEquip(int32_t index, int32_t consumSlot, bool equip) = 0;
  virtual void SendDropItem(int32_t zoneId, int32_t itemIdx) = 0;
  virtual void SendNPCBattle(int32_t id) = 0;
  // The log's pickup entry.
  virtual void SendPickupItem(int32_t zoneId, const std::shared_ptr<GameStruct::Item>& item) = 0;
  // Battle handler.
  virtual void SendEscape() = 0;
  // Game handler: type 0 is the class skill, type 1 a consumable by its Index.
  virtual void SendSkillUse(int32_t type, int32_t index) = 0;
  virtual void SendBoxUse() = 0;
  // Lobby handler: the player leaves the running match for the lobby.
  virtual void SendLeaveMatch() = 0;
};

}  // namespace Redzone
