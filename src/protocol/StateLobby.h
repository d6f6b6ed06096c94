#pragma once
// The handler of the LOBBY state and the sender of every lobby request:
// matchmaking, custom rooms, rankings, chat and chat reports. The answers go
// to the lobby screen through the network manager's screens.
#include <string>

#include "messages/Messages.h"
#include "model/Enums.h"
#include "protocol/ClientScreens.h"
#include "protocol/IMessageReceiver.h"

namespace Redzone {
class Session;
}

namespace Protocol {

class StateLobby : public IMessageReceiver {
 public:
  explicit StateLobby(Redzone::Session& session) : session_(session) {}

  using LobbyPlayer = Protocol::LobbyPlayer;

  // LOBBY_MATCH_START_REQ with the player's class, mode and team and the
  // profile's practice flag as they are now.
  void SendMatchStart(bool reward, bool team);
  void SendMatchCancel();
  void SendRanking(GameStruct::GameMode mode, bool total);
  void SendCreateRoom(GameStruct::GameMode mode, const std::string& pwd, int32_t max);
  void SendJoinRoom(int32_t id, const std::string& password);
  void SendLeaveRoom();
  void SendStartRoom();
  // The player's current class.
  void SendChangeClassRoom();
  void SendChangeTeamRoom(GameStruct::TeamType type);
  // LOBBY_CHAT_REQ, add form.
  void SendAddChat(const std::string& message);
  // LOBBY_CHAT_REQ, fetch form: the channel's recent lines.
  void SendGetChat();
  void SendChatReport(const std::string& name);

  void on_recv(Kestrel::CPacket& msg) override;

  void OnLobbyRanking(const Messages::LobbyRankingRes& m);
  void OnMatchStart(const Messages::LobbyMatchStartRes& m);
  void OnMatchWait(const Messages::LobbyMatchWaitNotify& m);
  // The match begins: its figures into the profile, the game screen, a
  // fresh player, the start counted and saved (not for the tutorial).
  void OnMatchSuccess(const Messages::LobbyMatchSuccessNotify& m);
  void OnLobbyWin(const Messages::LobbyWinNotify& m);
  void OnRoomCreate(const Messages::LobbyRoomCreateRes& m);
  void OnRoomLeave(const Messages::LobbyRoomLeaveRes& m);
  void OnRoomJoin(const Messages::LobbyRoomJoinRes& m);
  void OnRoomTeam(const Messages::LobbyRoomTeamRes& m);
  void OnRoomStart(const Messages::LobbyRoomStartRes& m);
  void OnRoomStartNotify(const Messages::LobbyRoomStartNotify& m);
  void OnRoomUpdate(const Messages::LobbyRoomUpdateNotify& m);
  void OnRoomDestroy(const Messages::LobbyRoomDestroyNotify& m);
  // LOBBY_CHAT_RES, read in every state (StateGame forwards it): the lines
  // go to the lobby's log, the player's own on the right, reported names dropped.
  void OnChat(const Messages::LobbyChatRes& m);

  // The virus warning's countdown in seconds, written into the game log.
  static constexpr int VIRUS_WARNING_SECONDS = 60;

 private:
  Redzone::Session& session_;
};

}  // namespace Protocol
