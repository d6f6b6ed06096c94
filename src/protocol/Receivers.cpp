/*
 * Fills the manager's routes with plain pointers into `handlers`, which must outlive their use.
 * Clearing the map drops earlier routes, so a caller's own receiver must be set after this call.
 */
#include "protocol/Receivers.h"

#include "protocol/NetworkManager.h"

namespace Protocol {

void RegisterReceivers(NetworkManager& manager, Handlers& handlers) {
  using GameStruct::PlayerState;
  manager.message_receiver.clear();
  manager.message_receiver[PlayerState::INTRO] = &handlers.intro;
  manager.message_receiver[PlayerState::LOBBY] = &handlers.lobby;
  manager.message_receiver[PlayerState::BATTLE] = &handlers.battle;
  manager.game_receiver = &handlers.game;
  manager.message_receiver[PlayerState::ZONE] = &handlers.zone;
  manager.tutorial_receiver = &handlers.tutorial;
}

}  // namespace Protocol
