#pragma once
// The handler of the LOBBY state. The lobby's messages are read here as the
// lobby screens that show them arrive; for now it sends the chat fetch.
#include "protocol/IMessageReceiver.h"

namespace Protocol {

class StateLobby : public IMessageReceiver {
 public:
  // LOBBY_CHAT_REQ, fetch form: the channel's recent lines.
  static void SendGetChat();
  // LOBBY_CHAT_RES, read in every state (StateGame forwards it): the lines
  // go to the lobby's log, the player's own on the right, reported names dropped.
  static void OnChat(Kestrel::CPacket& msg);

  void on_recv(Kestrel::CPacket&) override {}
};

}  // namespace Protocol
