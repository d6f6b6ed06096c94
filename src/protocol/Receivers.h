#pragma once
// The handler registry: one handler per player state, the state-independent
// StateGame and the tutorial's StateTutorial. Each handler of the client is
// created here, so a new one joins with one line in Receivers.cpp.
namespace Protocol {

class NetworkManager;

void RegisterReceivers(NetworkManager& manager);

}  // namespace Protocol
