#pragma once
// The handler registry: one handler per player state, the state-independent
// StateGame and the tutorial's StateTutorial, all holding the session. Each
// handler of the client is created here, so a new one joins with a member
// and a line in Receivers.cpp.
#include "protocol/StateBattle.h"
#include "protocol/StateGame.h"
#include "protocol/StateIntro.h"
#include "protocol/StateLobby.h"
#include "protocol/StateTutorial.h"
#include "protocol/StateZone.h"

namespace Protocol {

class NetworkManager;

struct Handlers {
  explicit Handlers(Redzone::Session& session)
      : intro(session),
        lobby(session),
        zone(session),
        battle(session),
        game(session),
        tutorial(session) {}
  StateIntro intro;
  StateLobby lobby;
  StateZone zone;
  StateBattle battle;
  StateGame game;
  StateTutorial tutorial;
};

// Points the manager's routes at `handlers`.
void RegisterReceivers(NetworkManager& manager, Handlers& handlers);

}  // namespace Protocol
