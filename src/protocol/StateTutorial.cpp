#include "protocol/StateTutorial.h"

#include "data/DataPlay.h"
#include "model/Protocol.h"
#include "protocol/NetworkManager.h"

namespace Protocol {

void StateTutorial::SendStartTutorial() {
  auto& play = Data::DataPlay::Instance();
  if (play.player) play.player->Class = GameStruct::PlayerClassType::SNIPER;
  NetworkManager::Instance().Send(Kestrel::CPacket::create(static_cast<int16_t>(PROTOCOL::TUTORIAL_START_REQ)));
}

}  // namespace Protocol
