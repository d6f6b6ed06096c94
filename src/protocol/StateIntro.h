#pragma once
// The handler of the INTRO state: the login. CONNECT_REQ carries the name,
// the saved identifier and the interface language; CONNECT_RES brings back
// the player's identity, the server's version, the chat channel and the
// experience, and says whether the client is current and the name accepted.
#include <string>

#include "protocol/IMessageReceiver.h"

namespace Protocol {

class StateIntro : public IMessageReceiver {
 public:
  // Builds and sends CONNECT_REQ, then saves "name" at once.
  static void SendConnect(const std::string& name);
  static void OnConnect(Kestrel::CPacket& msg);

  void on_recv(Kestrel::CPacket& msg) override;
};

}  // namespace Protocol
