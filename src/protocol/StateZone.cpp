#include "protocol/StateZone.h"

#include "model/Protocol.h"

namespace Protocol {
void StateZone::TryMove(int32_t) {}
void StateZone::SendPlayerMove(int32_t) {}
void StateZone::SendZoneData(int32_t) {}
void StateZone::SendMap() {}
void StateZone::SendStop() {}
void StateZone::SendHide() {}
void StateZone::SendPickupItem(int32_t, const std::shared_ptr<GameStruct::Item>&) {}
void StateZone::SendDropItem(int32_t, int32_t) {}
void StateZone::SendPlayerEquip(int32_t, int32_t, bool) {}
void StateZone::SendNPCBattle(int32_t) {}
void StateZone::SendSniperSearch() {}
void StateZone::SendSniperAttack(int32_t, int32_t, int32_t) {}
void StateZone::OnPlayerMoveSuccess(Kestrel::CPacket&) {}
void StateZone::OnPlayerMoveCancel(Kestrel::CPacket&) {}
void StateZone::OnPlayerExist(Kestrel::CPacket&) {}
void StateZone::OnMap(Kestrel::CPacket&) {}
void StateZone::OnPlayerEquip(Kestrel::CPacket&) {}
void StateZone::OnPlayerStop(Kestrel::CPacket&) {}
void StateZone::OnPlayerEnter(Kestrel::CPacket&) {}
void StateZone::OnItemUpdate(Kestrel::CPacket&) {}
void StateZone::OnZoneData(Kestrel::CPacket&) {}
void StateZone::OnPickUpItem(Kestrel::CPacket&) {}
void StateZone::OnDropItem(Kestrel::CPacket&) {}
void StateZone::OnNPCBattle(Kestrel::CPacket&) {}
void StateZone::OnSniperSearch(Kestrel::CPacket&) {}
void StateZone::OnSniperAttack(Kestrel::CPacket&) {}
void StateZone::OnPlayerHide(Kestrel::CPacket&) {}
void StateZone::OnNearBattle(Kestrel::CPacket&) {}
void StateZone::OnBattleStart(Kestrel::CPacket&) {}
std::string StateZone::GetDirectionString(GameStruct::Point, GameStruct::Point, const std::string&) { return {}; }
std::string StateZone::GetBattleNearString(GameStruct::Point) { return {}; }
std::string StateZone::GetPointString(GameStruct::Point) { return {}; }
std::shared_ptr<GameStruct::Item> StateZone::PopZoneItem(Kestrel::CPacket&) { return {}; }

void StateZone::on_recv(Kestrel::CPacket&) {}

}  // namespace Protocol
