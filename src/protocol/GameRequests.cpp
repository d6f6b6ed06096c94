/*
 * Passes each request of the game screen on to a static sender of a state handler, with the
 * arguments unchanged and in the same order. Being static, the senders need no handler object, so
 * this class keeps no state. Nothing is checked or returned here, so a caller can't tell from the
 * call whether a request succeeded.
 */
#include "protocol/GameRequests.h"

#include "protocol/StateBattle.h"
#include "protocol/StateGame.h"
#include "protocol/StateLobby.h"
#include "protocol/StateZone.h"

namespace Protocol {

void GameRequests::SendStop() { StateZone::SendStop(); }
void GameRequests::SendHide() { StateZone::SendHide(); }
void GameRequests::SendMap() { StateZone::SendMap(); }
void GameRequests::SendSniperSearch() { StateZone::SendSniperSearch(); }
void GameRequests::SendSniperAttack(int32_t id, int32_t subId, int32_t zone) {
  StateZone::SendSniperAttack(id, subId, zone);
}
void GameRequests::SendPlayerEquip(int32_t index, int32_t consumSlot, bool equip) {
  StateZone::SendPlayerEquip(index, consumSlot, equip);
}
void GameRequests::SendDropItem(int32_t zoneId, int32_t itemIdx) { StateZone::SendDropItem(zoneId, itemIdx); }
void GameRequests::SendNPCBattle(int32_t id) { StateZone::SendNPCBattle(id); }
// The item is passed on by reference; this object keeps no share in its ownership.
void GameRequests::SendPickupItem(int32_t zoneId, const std::shared_ptr<GameStruct::Item>& item) {
  StateZone::SendPickupItem(zoneId, item);
}

void GameRequests::SendEscape() { StateBattle::SendEscape(); }
void GameRequests::SendSkillUse(int32_t type, int32_t index) { StateGame::SendSkillUse(type, index); }
void GameRequests::SendBoxUse() { StateGame::SendBoxUse(); }
// Leaving a running match is the match request's cancel, sent from the match.
void GameRequests::SendLeaveMatch() { StateLobby::SendMatchCancel(); }

}  // namespace Protocol
