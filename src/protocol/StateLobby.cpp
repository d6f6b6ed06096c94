#include "protocol/StateLobby.h"

#include "model/Protocol.h"
#include "protocol/NetworkManager.h"

namespace Protocol {

void StateLobby::SendGetChat() {
  auto msg = Kestrel::CPacket::create(static_cast<int16_t>(PROTOCOL::LOBBY_CHAT_REQ));
  msg.push(int32_t{1});
  NetworkManager::Instance().Send(std::move(msg));
}

}  // namespace Protocol
