#include "protocol/StateLobby.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/MatchState.h"
#include "data/Profile.h"
#include "data/DataText.h"
#include "engine/Color.h"
#include "model/Protocol.h"
#include "platform/Analytics.h"
#include "protocol/NetworkManager.h"
#include "session/Session.h"
#include "ui/log/ScrollCtrl.h"

namespace Protocol {

using GameStruct::GameMode;
using GameStruct::PlayerState;
using GameStruct::TeamType;

namespace {

Kestrel::CPacket Make(PROTOCOL id) { return Kestrel::CPacket::create(static_cast<int16_t>(id)); }

void Send(Kestrel::CPacket msg) { Redzone::Session::Current().Network().Send(std::move(msg)); }

IClientScreens* Screens() { return Redzone::Find(&Redzone::Session::network) ? Redzone::Session::Current().Network().screens : nullptr; }

std::string Text(const char* key) {
  return Redzone::Find(&Redzone::Session::text) ? Redzone::Session::Current().Texts().GetText(key) : std::string(key);
}

void RoomPopup(const char* key) {
  if (auto* screens = Screens()) screens->ShowPopup(Text(key), {}, {}, "CODE_POPUP_OK", "CODE_POPUP_CANCEL");
}

}  // namespace

// ---- requests ---------------------------------------------------------------

void StateLobby::SendMatchStart(bool reward, bool team) {
  auto& match = Redzone::Session::Current().Match();
  const auto& player = *match.player;
  auto msg = Make(PROTOCOL::LOBBY_MATCH_START_REQ);
  msg.push(int32_t{reward ? 1 : 0});
  msg.push(static_cast<int16_t>(player.Class));
  msg.push(static_cast<int16_t>(player.Mode));
  msg.push(int32_t{team ? 1 : 0});
  msg.push(static_cast<int16_t>(player.TeamType));
  msg.push(int32_t{match.isPractice ? 1 : 0});
  Send(std::move(msg));
}

void StateLobby::SendMatchCancel() { Send(Make(PROTOCOL::LOBBY_MATCH_CANCEL_REQ)); }

void StateLobby::SendRanking(GameMode mode, bool total) {
  auto msg = Make(PROTOCOL::LOBBY_RANKING_REQ);
  msg.push(static_cast<int16_t>(mode));
  msg.push(int32_t{total ? 1 : 0});
  Send(std::move(msg));
}

void StateLobby::SendCreateRoom(GameMode mode, const std::string& pwd, int32_t max) {
  auto msg = Make(PROTOCOL::LOBBY_ROOM_CREATE_REQ);
  msg.push(static_cast<int16_t>(mode));
  msg.push(pwd);
  msg.push(max);
  Send(std::move(msg));
}

void StateLobby::SendJoinRoom(int32_t id, const std::string& password) {
  auto msg = Make(PROTOCOL::LOBBY_ROOM_JOIN_REQ);
  msg.push(id);
  msg.push(password);
  Send(std::move(msg));
}

void StateLobby::SendLeaveRoom() { Send(Make(PROTOCOL::LOBBY_ROOM_LEAVE_REQ)); }

void StateLobby::SendStartRoom() { Send(Make(PROTOCOL::LOBBY_ROOM_START_REQ)); }

void StateLobby::SendChangeClassRoom() {
  auto msg = Make(PROTOCOL::LOBBY_ROOM_CLASS_REQ);
  msg.push(static_cast<int16_t>(Redzone::Session::Current().Match().player->Class));
  Send(std::move(msg));
}

void StateLobby::SendChangeTeamRoom(TeamType type) {
  auto msg = Make(PROTOCOL::LOBBY_ROOM_TEAM_REQ);
  msg.push(static_cast<int16_t>(type));
  Send(std::move(msg));
}

void StateLobby::SendAddChat(const std::string& message) {
  auto msg = Make(PROTOCOL::LOBBY_CHAT_REQ);
  msg.push(int32_t{0});
  msg.push(message);
  Send(std::move(msg));
}

void StateLobby::SendGetChat() {
  auto msg = Make(PROTOCOL::LOBBY_CHAT_REQ);
  msg.push(int32_t{1});
  Send(std::move(msg));
}

void StateLobby::SendChatReport(const std::string& name) {
  auto msg = Make(PROTOCOL::LOBBY_CHAT_REPORT_REQ);
  msg.push(name);
  Send(std::move(msg));
}

// ---- answers ----------------------------------------------------------------

void StateLobby::on_recv(Kestrel::CPacket& msg) {
  switch (static_cast<PROTOCOL>(msg.protocol_id)) {
    case PROTOCOL::LOBBY_RANKING_RES: OnLobbyRanking(msg); break;
    case PROTOCOL::LOBBY_MATCH_START_RES: OnMatchStart(msg); break;
    case PROTOCOL::LOBBY_MATCH_WAIT_NOTIFY: OnMatchWait(msg); break;
    case PROTOCOL::LOBBY_MATCH_SUCCESS_NOTIFY: OnMatchSuccess(msg); break;
    case PROTOCOL::LOBBY_WIN_NOTIFY: OnLobbyWin(msg); break;
    case PROTOCOL::LOBBY_ROOM_CREATE_RES: OnRoomCreate(msg); break;
    case PROTOCOL::LOBBY_ROOM_LEAVE_RES: OnRoomLeave(msg); break;
    case PROTOCOL::LOBBY_ROOM_JOIN_RES: OnRoomJoin(msg); break;
    case PROTOCOL::LOBBY_ROOM_TEAM_RES: OnRoomTeam(msg); break;
    case PROTOCOL::LOBBY_ROOM_START_RES: OnRoomStart(msg); break;
    case PROTOCOL::LOBBY_ROOM_START_NOTIFY: OnRoomStartNotify(msg); break;
    case PROTOCOL::LOBBY_ROOM_UPDATE_NOTIFY: OnRoomUpdate(msg); break;
    case PROTOCOL::LOBBY_ROOM_DESTROY_NOTIFY: OnRoomDestroy(msg); break;
    default: break;
  }
}

void StateLobby::OnLobbyRanking(Kestrel::CPacket& msg) {
  if (msg.pop_int32() != 1) return;
  const auto mode = static_cast<GameMode>(msg.pop_int16());
  const bool total = msg.pop_int32() == 1;
  const int32_t count = msg.pop_int32();
  // The whole list is read before anything is shown: a cut answer shows nothing.
  if (total) {
    std::vector<GameStruct::TotalRanking> list;
    for (int32_t i = 0; i < count; ++i) {
      GameStruct::TotalRanking entry;
      entry.Name = msg.pop_string();
      entry.Level = msg.pop_int32();
      list.push_back(std::move(entry));
    }
    if (auto* screens = Screens()) screens->ShowTotalRankingList(list);
  } else {
    std::vector<GameStruct::GameRanking> list;
    for (int32_t i = 0; i < count; ++i) {
      GameStruct::GameRanking entry;
      entry.Name = msg.pop_string();
      entry.WinCount = msg.pop_int32();
      entry.KillCount = msg.pop_int32();
      list.push_back(std::move(entry));
    }
    if (auto* screens = Screens()) screens->ShowRankingList(list, mode);
  }
}

void StateLobby::OnMatchStart(Kestrel::CPacket& msg) {
  if (msg.pop_int32() != 1) return;
  if (auto* screens = Screens()) screens->ShowWaitPopup();
  Redzone::Session::Current().Match().isTutorial = false;
}

void StateLobby::OnMatchWait(Kestrel::CPacket& msg) {
  const int32_t count = msg.pop_int32();
  if (auto* screens = Screens()) screens->ShowWaitPopupCount(count);
}

void StateLobby::OnMatchSuccess(Kestrel::CPacket& msg) {
  auto& profile = Redzone::Session::Current().Profile();
  auto& match = Redzone::Session::Current().Match();
  // Read in full first, so a cut notice leaves the profile as it was.
  const int32_t startUser = msg.pop_int32();
  GameStruct::Point offset;
  offset.X = msg.pop_int32();
  offset.Y = msg.pop_int32();
  const int32_t group = msg.pop_int32();
  const int32_t count = msg.pop_int32();
  std::vector<GameStruct::Point> closed;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = msg.pop_int32();
    const int32_t y = msg.pop_int32();
    closed.emplace_back(x, y);
  }
  match.tempStartUser = startUser;
  match.roomOffset = offset;
  match.currentZone.Group = group;
  match.deactiveZone = std::move(closed);

  if (auto* screens = Screens())
    screens->ToGame();
  else
    match.player->State = PlayerState::ZONE;

  auto& player = *match.player;
  match.isDeath = false;
  match.isEnd = false;
  player.IsHide = false;
  player.IsStop = false;
  player.IsCoolTime = false;
  player.EscapeCount = 3;
  player.MaxHealth = 100;
  player.Health = 100;
  player.DisposeInit();

  if (!match.isTutorial) {
    const auto lang = Redzone::Find(&Redzone::Session::text) ? Redzone::Session::Current().Texts().lang : GameStruct::Language::ENGLISH;
    Platform::AnalyticsService::Log(Platform::AnalyticsEvent::GAME_START,
                                    Platform::AnalyticsService::GameStartParams(player.Mode, lang));
    profile.record.ModeClassCount[player.Mode][player.Class] += 1;
    profile.Save();
  }

  if (player.Mode == GameMode::ZOMBIE) {
    if (UI::ScrollCtrl* log = Redzone::Session::Current().Log()) {
      const std::string warning =
          Redzone::Find(&Redzone::Session::text)
              ? Redzone::Session::Current().Texts().GetTextValue("CODE_VIRUS_WARNING", {std::to_string(VIRUS_WARNING_SECONDS)})
              : std::string("CODE_VIRUS_WARNING");
      log->AddText(warning, 0, UI::ScrollTag::NONE, engine::Color{1.f, 0.5f, 0.5f, 1.f});
      log->AddText(" ");
    }
  }
}

void StateLobby::OnLobbyWin(Kestrel::CPacket& msg) {
  if (!Redzone::Session::Current().Profile().optNotify) return;
  const int16_t kind = msg.pop_int16();
  const std::string name = msg.pop_string();
  const char* key = kind == 0 ? "CODE_LOBBY_WINNER"
                    : kind == 1 ? "CODE_LOBBY_TEAM_WINNER"
                    : kind == 2 ? "CODE_LOBBY_VIRUS_WINNER"
                                : nullptr;
  if (!key) return;
  const std::string text =
      Redzone::Find(&Redzone::Session::text) ? Redzone::Session::Current().Texts().GetTextValue(key, {name}) : std::string(key);
  if (auto* screens = Screens()) screens->ShowWinNotify(text);
}

void StateLobby::OnRoomCreate(Kestrel::CPacket&) {
  if (auto* screens = Screens()) screens->ShowRoomLobby();
  Redzone::Session::Current().Match().inRoom = true;
}

void StateLobby::OnRoomLeave(Kestrel::CPacket&) {
  Redzone::Session::Current().Match().inRoom = false;
}

void StateLobby::OnRoomJoin(Kestrel::CPacket& msg) {
  switch (msg.pop_int32()) {
    case 0: {
      const int16_t team = msg.pop_int16();
      auto& match = Redzone::Session::Current().Match();
      match.player->TeamType = team == 0 ? TeamType::RED : TeamType::BLUE;
      if (auto* screens = Screens()) screens->ShowRoomLobby();
      match.inRoom = true;
      break;
    }
    case 1: RoomPopup("CODE_POPUP_ROOM_FAIL_FIND"); break;
    case 2: RoomPopup("CODE_POPUP_ROOM_FAIL_PASSWORD"); break;
    case 3: RoomPopup("CODE_POPUP_ROOM_FAIL_COUNT"); break;
    default: break;
  }
}

void StateLobby::OnRoomTeam(Kestrel::CPacket& msg) {
  if (msg.pop_int32() != 0) return;
  Redzone::Session::Current().Match().player->TeamType = static_cast<TeamType>(msg.pop_int16());
}

void StateLobby::OnRoomStart(Kestrel::CPacket& msg) {
  switch (msg.pop_int32()) {
    case 0: Redzone::Session::Current().Match().inRoom = false; break;
    case 1: RoomPopup("CODE_POPUP_ROOM_START_SINGLE"); break;
    case 2: RoomPopup("CODE_POPUP_ROOM_OWNER"); break;
    default: break;
  }
}

void StateLobby::OnRoomStartNotify(Kestrel::CPacket&) {
  SendMatchStart(true, true);
  Redzone::Session::Current().Match().inRoom = false;
}

void StateLobby::OnRoomUpdate(Kestrel::CPacket& msg) {
  const int32_t roomId = msg.pop_int32();
  const int32_t ownerId = msg.pop_int32();
  const auto mode = static_cast<GameMode>(msg.pop_int16());
  const int32_t maxUser = msg.pop_int32();
  const int32_t count = msg.pop_int32();
  std::vector<LobbyPlayer> members;
  for (int32_t i = 0; i < count; ++i) {
    LobbyPlayer member;
    member.ID = msg.pop_int32();
    member.Name = msg.pop_string();
    member.Class = static_cast<GameStruct::PlayerClassType>(msg.pop_int16());
    member.Team = static_cast<TeamType>(msg.pop_int16());
    members.push_back(std::move(member));
  }
  Redzone::Session::Current().Match().player->Mode = mode;
  if (auto* screens = Screens()) screens->UpdateRoomLobby(roomId, ownerId, mode, maxUser, members);
}

void StateLobby::OnRoomDestroy(Kestrel::CPacket&) {
  if (auto* screens = Screens()) screens->ShowPageMenu();
  Redzone::Session::Current().Match().inRoom = false;
}

void StateLobby::OnChat(Kestrel::CPacket& msg) {
  struct Line {
    int16_t kind;
    std::string guid, message, name;
  };
  const int32_t count = msg.pop_int32();
  std::vector<Line> lines;
  for (int32_t i = 0; i < count; ++i) {
    Line line;
    line.kind = msg.pop_int16();
    line.guid = msg.pop_string();
    line.message = msg.pop_string();
    line.name = msg.pop_string();
    lines.push_back(std::move(line));
  }
  auto& profile = Redzone::Session::Current().Profile();
  auto& match = Redzone::Session::Current().Match();
  UI::ScrollCtrl* log = Redzone::Session::Current().Log(PlayerState::LOBBY);
  if (!log) return;
  const auto& reported = profile.chatReportList;
  for (const Line& line : lines) {
    if (line.kind != 0) continue;
    const std::string text = line.name + " : " + line.message;
    if (match.player && line.guid == match.player->Guid)
      log->AddTextRChat(text);
    else if (std::find(reported.begin(), reported.end(), line.name) == reported.end())
      log->AddTextLChat(text, line.name);
  }
}

}  // namespace Protocol
