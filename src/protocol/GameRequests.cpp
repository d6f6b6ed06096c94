#include "protocol/GameRequests.h"

#include "protocol/NetworkManager.h"
#include "protocol/StateBattle.h"
#include "protocol/StateGame.h"
#include "protocol/StateLobby.h"
#include "protocol/StateZone.h"
#include "session/Session.h"

namespace Protocol {

void GameRequests::SendStop() { session_.Network().Zone().SendStop(); }
void GameRequests::SendHide() { session_.Network().Zone().SendHide(); }
void GameRequests::SendMap() { session_.Network().Zone().SendMap(); }
void GameRequests::SendSniperSearch() { session_.Network().Zone().SendSniperSearch(); }
void GameRequests::SendSniperAttack(int32_t id, int32_t subId, int32_t zone) {
  session_.Network().Zone().SendSniperAttack(id, subId, zone);
}
void GameRequests::SendPlayerEquip(int32_t index, int32_t consumSlot, bool equip) {
  session_.Network().Zone().SendPlayerEquip(index, consumSlot, equip);
}
void GameRequests::SendDropItem(int32_t zoneId, int32_t itemIdx) {
  session_.Network().Zone().SendDropItem(zoneId, itemIdx);
}
void GameRequests::SendNPCBattle(int32_t id) { session_.Network().Zone().SendNPCBattle(id); }
void GameRequests::SendPickupItem(int32_t zoneId, const std::shared_ptr<GameStruct::Item>& item) {
  session_.Network().Zone().SendPickupItem(zoneId, item);
}

void GameRequests::SendEscape() { session_.Network().Battle().SendEscape(); }
void GameRequests::SendSkillUse(int32_t type, int32_t index) {
  session_.Network().Game().SendSkillUse(type, index);
}
void GameRequests::SendBoxUse() { session_.Network().Game().SendBoxUse(); }
// Leaving a running match is the match request's cancel, sent from the match.
void GameRequests::SendLeaveMatch() { session_.Network().Lobby().SendMatchCancel(); }

}  // namespace Protocol
