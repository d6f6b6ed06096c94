#pragma once
// The handler of the INTRO state: the login. CONNECT_REQ carries the name,
// the saved identifier and the interface language; CONNECT_RES brings back
// the player's identity, the server's version, the chat channel and the
// experience, and says whether the client is current and the name accepted.
#include <string>

#include "messages/Messages.h"
#include "protocol/IMessageReceiver.h"

namespace Redzone {
class Session;
}

namespace Protocol {

class StateIntro : public IMessageReceiver {
 public:
  explicit StateIntro(Redzone::Session& session) : session_(session) {}

  // Builds and sends CONNECT_REQ, then saves "name" at once.
  void SendConnect(const std::string& name);
  void OnConnect(const Messages::ConnectRes& m);

  void on_recv(Kestrel::CPacket& msg) override;

 private:
  Redzone::Session& session_;
};

}  // namespace Protocol
