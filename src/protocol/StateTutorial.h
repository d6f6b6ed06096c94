#pragma once
// The tutorial's handler, read in every state. For now it starts the
// tutorial match; the tutorial's own messages join it with its overlay.
#include "protocol/IMessageReceiver.h"

namespace Protocol {

class StateTutorial : public IMessageReceiver {
 public:
  // The tutorial is played as a SNIPER; TUTORIAL_START_REQ has no payload.
  static void SendStartTutorial();

  void on_recv(Kestrel::CPacket&) override {}
};

}  // namespace Protocol
