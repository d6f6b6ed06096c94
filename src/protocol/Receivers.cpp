#include "protocol/Receivers.h"

#include <memory>

#include "protocol/NetworkManager.h"
#include "protocol/StateIntro.h"

namespace Protocol {

void RegisterReceivers(NetworkManager& manager) {
  using GameStruct::PlayerState;
  manager.message_receiver.clear();
  manager.message_receiver[PlayerState::INTRO] = std::make_unique<StateIntro>();
  // LOBBY, ZONE and BATTLE map to StateLobby, StateZone and StateBattle;
  // game_receiver is StateGame and tutorial_receiver StateTutorial.
}

}  // namespace Protocol
