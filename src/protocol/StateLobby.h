#pragma once
// The handler of the LOBBY state and the sender of every lobby request:
// matchmaking, custom rooms, rankings, chat and chat reports. The answers go
// to the lobby screen through the network manager's screens.
#include <string>

#include "model/Enums.h"
#include "protocol/ClientScreens.h"
#include "protocol/IMessageReceiver.h"

namespace Protocol {

class StateLobby : public IMessageReceiver {
 public:
  using LobbyPlayer = Protocol::LobbyPlayer;

  // LOBBY_MATCH_START_REQ with the player's class, mode and team and the
  // profile's practice flag as they are now.
  static void SendMatchStart(bool reward, bool team);
  static void SendMatchCancel();
  static void SendRanking(GameStruct::GameMode mode, bool total);
  static void SendCreateRoom(GameStruct::GameMode mode, const std::string& pwd, int32_t max);
  static void SendJoinRoom(int32_t id, const std::string& password);
  static void SendLeaveRoom();
  static void SendStartRoom();
  // The player's current class.
  static void SendChangeClassRoom();
  static void SendChangeTeamRoom(GameStruct::TeamType type);
  // LOBBY_CHAT_REQ, add form.
  static void SendAddChat(const std::string& message);
  // LOBBY_CHAT_REQ, fetch form: the channel's recent lines.
  static void SendGetChat();
  static void SendChatReport(const std::string& name);

  void on_recv(Kestrel::CPacket& msg) override;

  static void OnLobbyRanking(Kestrel::CPacket& msg);
  static void OnMatchStart(Kestrel::CPacket& msg);
  static void OnMatchWait(Kestrel::CPacket& msg);
  // The match begins: its figures into the profile, the game screen, a
  // fresh player, the start counted and saved (not for the tutorial).
  static void OnMatchSuccess(Kestrel::CPacket& msg);
  static void OnLobbyWin(Kestrel::CPacket& msg);
  static void OnRoomCreate(Kestrel::CPacket& msg);
  static void OnRoomLeave(Kestrel::CPacket& msg);
  static void OnRoomJoin(Kestrel::CPacket& msg);
  static void OnRoomTeam(Kestrel::CPacket& msg);
  static void OnRoomStart(Kestrel::CPacket& msg);
  static void OnRoomStartNotify(Kestrel::CPacket& msg);
  static void OnRoomUpdate(Kestrel::CPacket& msg);
  static void OnRoomDestroy(Kestrel::CPacket& msg);
  // LOBBY_CHAT_RES, read in every state (StateGame forwards it): the lines
  // go to the lobby's log, the player's own on the right, reported names dropped.
  static void OnChat(Kestrel::CPacket& msg);

  // The virus warning's countdown in seconds, written into the game log.
  static constexpr int VIRUS_WARNING_SECONDS = 60;
};

}  // namespace Protocol
