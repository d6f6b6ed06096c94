#include "protocol/Receivers.h"

#include <memory>

#include "protocol/NetworkManager.h"
#include "protocol/StateBattle.h"
#include "protocol/StateGame.h"
#include "protocol/StateIntro.h"
#include "protocol/StateLobby.h"
#include "protocol/StateTutorial.h"
#include "protocol/StateZone.h"

namespace Protocol {

void RegisterReceivers(NetworkManager& manager) {
  using GameStruct::PlayerState;
  manager.message_receiver.clear();
  manager.message_receiver[PlayerState::INTRO] = std::make_unique<StateIntro>();
  manager.message_receiver[PlayerState::LOBBY] = std::make_unique<StateLobby>();
  manager.message_receiver[PlayerState::BATTLE] = std::make_unique<StateBattle>();
  manager.game_receiver = std::make_unique<StateGame>();
  manager.message_receiver[PlayerState::ZONE] = std::make_unique<StateZone>();
  manager.tutorial_receiver = std::make_unique<StateTutorial>();
}

}  // namespace Protocol
