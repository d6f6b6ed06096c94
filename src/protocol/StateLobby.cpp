/*
 * Turns lobby actions into request messages and applies the server's answers to the match state,
 * the profile and the screens. A request only sends; the state changes when the answer arrives and
 * on_recv passes it to its handler. Room updates and team answers set the player's mode and team,
 * which SendMatchStart later reads back into the match request. The match success notice then
 * closes the lobby phase: it stores the match figures, opens the game and resets the player.
 * Handlers work without screens, in which case the state is still updated and nothing is shown.
 */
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
#include "protocol/Read.h"
#include "session/Session.h"
#include "ui/log/ScrollCtrl.h"

namespace Protocol {

using GameStruct::GameMode;
using GameStruct::PlayerState;
using GameStruct::TeamType;

namespace {

// Works for any message type that has a Build method; the network manager must exist, as it is not
// checked here.
template <class M> void Send(Redzone::Session& s, const M& m) { s.Network().Send(m.Build()); }

// Null when there is no network manager or it has no screens, so callers test the result before
// showing anything.
IClientScreens* Screens(Redzone::Session& s) {
  return s.network.get() ? s.Network().screens : nullptr;
}

// Without a text table the key itself is returned, so a popup still has something to show.
std::string Text(Redzone::Session& s, const char* key) {
  return s.text ? s.Texts().GetText(key) : std::string(key);
}

// The empty braces leave both button callbacks unset: the popup informs and triggers nothing here.
void RoomPopup(Redzone::Session& s, const char* key) {
  if (auto* screens = Screens(s))
    screens->ShowPopup(Text(s, key), {}, {}, "CODE_POPUP_OK", "CODE_POPUP_CANCEL");
}

}  // namespace

// ---- requests ---------------------------------------------------------------

void StateLobby::SendMatchStart(bool reward, bool team) {
  // The player must already exist, so this cannot run before the login answer has created it.
  // Class, mode and team type are read at the moment of sending, so later changes do not reach
  // this request. The flags travel as 1 or 0.
  auto& match = session_.Match();
  const auto& player = *match.player;
  Send(session_, Messages::LobbyMatchStartReq{.reward = reward ? 1 : 0,
                                               .playerClass = player.Class,
                                               .mode = player.Mode,
                                               .team = team ? 1 : 0,
                                               .teamType = player.TeamType,
                                               .practice = match.isPractice ? 1 : 0});
}

void StateLobby::SendMatchCancel() { Send(session_, Messages::LobbyMatchCancelReq{}); }

void StateLobby::SendRanking(GameMode mode, bool total) {
  Send(session_, Messages::LobbyRankingReq{.mode = mode, .total = total ? 1 : 0});
}

void StateLobby::SendCreateRoom(GameMode mode, const std::string& pwd, int32_t max) {
  Send(session_, Messages::LobbyRoomCreateReq{.mode = mode, .password = pwd, .max = max});
}

void StateLobby::SendJoinRoom(int32_t id, const std::string& password) {
  Send(session_, Messages::LobbyRoomJoinReq{.roomId = id, .password = password});
}

void StateLobby::SendLeaveRoom() { Send(session_, Messages::LobbyRoomLeaveReq{}); }

void StateLobby::SendStartRoom() { Send(session_, Messages::LobbyRoomStartReq{}); }

void StateLobby::SendChangeClassRoom() {
  Send(session_, Messages::LobbyRoomClassReq{.playerClass = session_.Match().player->Class});
}

void StateLobby::SendChangeTeamRoom(TeamType type) { Send(session_, Messages::LobbyRoomTeamReq{.team = type}); }

void StateLobby::SendAddChat(const std::string& message) {
  Send(session_, Messages::LobbyChatReq{.form = 0, .message = message});
}

void StateLobby::SendGetChat() { Send(session_, Messages::LobbyChatReq{.form = 1}); }

void StateLobby::SendChatReport(const std::string& name) { Send(session_, Messages::LobbyChatReportReq{.name = name}); }

// ---- answers ----------------------------------------------------------------

void StateLobby::on_recv(Kestrel::CPacket& msg) {
  // The message type M is deduced from the handler's parameter, so a case names only the handler
  // and cannot pair it with the wrong type. Handle reads the packet as an M and hands it on. A new
  // answer needs a handler taking a const reference and one more case.
  const auto on = [&]<class M>(void (StateLobby::*handler)(const M&)) {
    Handle<M>(session_, msg, [&](const M& m) { (this->*handler)(m); });
  };
  switch (static_cast<PROTOCOL>(msg.protocol_id)) {
    case PROTOCOL::LOBBY_RANKING_RES: on(&StateLobby::OnLobbyRanking); break;
    case PROTOCOL::LOBBY_MATCH_START_RES: on(&StateLobby::OnMatchStart); break;
    case PROTOCOL::LOBBY_MATCH_WAIT_NOTIFY: on(&StateLobby::OnMatchWait); break;
    case PROTOCOL::LOBBY_MATCH_SUCCESS_NOTIFY: on(&StateLobby::OnMatchSuccess); break;
    // Without the notification option the notice is left unread.
    case PROTOCOL::LOBBY_WIN_NOTIFY:
      if (session_.Profile().optNotify) on(&StateLobby::OnLobbyWin);
      break;
    // These two answers act on their arrival alone: whatever they carry is not read.
    case PROTOCOL::LOBBY_ROOM_CREATE_RES: OnRoomCreate({}); break;
    case PROTOCOL::LOBBY_ROOM_LEAVE_RES: OnRoomLeave({}); break;
    case PROTOCOL::LOBBY_ROOM_JOIN_RES: on(&StateLobby::OnRoomJoin); break;
    case PROTOCOL::LOBBY_ROOM_TEAM_RES: on(&StateLobby::OnRoomTeam); break;
    case PROTOCOL::LOBBY_ROOM_START_RES: on(&StateLobby::OnRoomStart); break;
    case PROTOCOL::LOBBY_ROOM_START_NOTIFY: on(&StateLobby::OnRoomStartNotify); break;
    case PROTOCOL::LOBBY_ROOM_UPDATE_NOTIFY: on(&StateLobby::OnRoomUpdate); break;
    case PROTOCOL::LOBBY_ROOM_DESTROY_NOTIFY: on(&StateLobby::OnRoomDestroy); break;
    default: break;
  }
}

void StateLobby::OnLobbyRanking(const Messages::LobbyRankingRes& m) {
  // Any result but 1 leaves the ranking on screen as it was.
  if (m.result != 1) return;
  // The answer itself says which table it holds: total 1 fills the list of names and levels, any
  // other value the per-mode list of wins and kills.
  if (m.total == 1) {
    std::vector<GameStruct::TotalRanking> list;
    for (const auto& entry : m.levels) list.push_back({entry.name, entry.level});
    if (auto* screens = Screens(session_)) screens->ShowTotalRankingList(list);
  } else {
    std::vector<GameStruct::GameRanking> list;
    for (const auto& entry : m.modes) list.push_back({entry.name, entry.wins, entry.kills});
    if (auto* screens = Screens(session_)) screens->ShowRankingList(list, m.mode);
  }
}

void StateLobby::OnMatchStart(const Messages::LobbyMatchStartRes& m) {
  if (m.result != 1) return;
  if (auto* screens = Screens(session_)) screens->ShowWaitPopup();
  // Clears the flag a tutorial may have left set; otherwise OnMatchSuccess would skip counting and
  // saving this match.
  session_.Match().isTutorial = false;
}

void StateLobby::OnMatchWait(const Messages::LobbyMatchWaitNotify& m) {
  if (auto* screens = Screens(session_)) screens->ShowWaitPopupCount(m.count);
}

void StateLobby::OnMatchSuccess(const Messages::LobbyMatchSuccessNotify& m) {
  auto& profile = session_.Profile();
  auto& match = session_.Match();
  // The zones are gathered in a local list and moved into the match, which replaces the previous
  // match's closed zones instead of adding to them.
  std::vector<GameStruct::Point> closed;
  for (const auto& zone : m.deactiveZones) closed.emplace_back(zone.x, zone.y);
  match.tempStartUser = m.startUsers;
  match.roomOffset.X = m.offsetX;
  match.roomOffset.Y = m.offsetY;
  match.currentZone.Group = m.mapGroup;
  match.deactiveZone = std::move(closed);

  // The figures above are stored before the game screen opens. With no screens to make the switch,
  // the player's state is set to ZONE directly.
  if (auto* screens = Screens(session_))
    screens->ToGame();
  else
    match.player->State = PlayerState::ZONE;

  // The same player object serves match after match, so whatever the last one left must be reset
  // here: death and end flags, hiding, stopping, cooldown, escapes and health.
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

  // A tutorial is neither reported to analytics nor counted in the record.
  if (!match.isTutorial) {
    const auto lang = session_.text ? session_.Texts().lang : GameStruct::Language::ENGLISH;
    Platform::AnalyticsService::Log(Platform::AnalyticsEvent::GAME_START,
                                    Platform::AnalyticsService::GameStartParams(player.Mode, lang));
    // Counted per mode and class, and saved at once so the count does not depend on the match
    // being finished.
    profile.record.ModeClassCount[player.Mode][player.Class] += 1;
    profile.Save();
  }

  if (player.Mode == GameMode::ZOMBIE) {
    // The log may be absent, and then the warning is skipped. The blank line after it sets it
    // apart from what follows.
    if (UI::ScrollCtrl* log = session_.Log()) {
      const std::string warning =
          session_.text ? session_.Texts().GetTextValue("CODE_VIRUS_WARNING",
                                                        {std::to_string(VIRUS_WARNING_SECONDS)})
                        : std::string("CODE_VIRUS_WARNING");
      log->AddText(warning, 0, UI::ScrollTag::NONE, engine::Color{1.f, 0.5f, 0.5f, 1.f});
      log->AddText(" ");
    }
  }
}

void StateLobby::OnLobbyWin(const Messages::LobbyWinNotify& m) {
  // Checked again although on_recv already does, so that a direct call respects the option as
  // well.
  if (!session_.Profile().optNotify) return;
  const int16_t kind = m.kind;
  const std::string& name = m.name;
  // Kinds 0, 1 and 2 each have their own text; any other kind gives a null key and the notice is
  // dropped.
  const char* key = kind == 0 ? "CODE_LOBBY_WINNER"
                    : kind == 1 ? "CODE_LOBBY_TEAM_WINNER"
                    : kind == 2 ? "CODE_LOBBY_VIRUS_WINNER"
                                : nullptr;
  if (!key) return;
  const std::string text =
      session_.text ? session_.Texts().GetTextValue(key, {name}) : std::string(key);
  if (auto* screens = Screens(session_)) screens->ShowWinNotify(text);
}

void StateLobby::OnRoomCreate(const Messages::LobbyRoomCreateRes&) {
  if (auto* screens = Screens(session_)) screens->ShowRoomLobby();
  session_.Match().inRoom = true;
}

void StateLobby::OnRoomLeave(const Messages::LobbyRoomLeaveRes&) {
  session_.Match().inRoom = false;
}

void StateLobby::OnRoomJoin(const Messages::LobbyRoomJoinRes& m) {
  switch (m.result) {
    case 0: {
      auto& match = session_.Match();
      // Any team other than RED is taken as BLUE, so the player always enters the room on one of
      // the two sides.
      match.player->TeamType = m.team == TeamType::RED ? TeamType::RED : TeamType::BLUE;
      if (auto* screens = Screens(session_)) screens->ShowRoomLobby();
      match.inRoom = true;
      break;
    }
    case 1: RoomPopup(session_, "CODE_POPUP_ROOM_FAIL_FIND"); break;
    case 2: RoomPopup(session_, "CODE_POPUP_ROOM_FAIL_PASSWORD"); break;
    case 3: RoomPopup(session_, "CODE_POPUP_ROOM_FAIL_COUNT"); break;
    default: break;
  }
}

void StateLobby::OnRoomTeam(const Messages::LobbyRoomTeamRes& m) {
  // Here 0 means success, unlike the ranking and match start answers, where it is 1. A refusal
  // keeps the present team.
  if (m.result != 0) return;
  session_.Match().player->TeamType = m.team;
}

void StateLobby::OnRoomStart(const Messages::LobbyRoomStartRes& m) {
  switch (m.result) {
    case 0: session_.Match().inRoom = false; break;
    case 1: RoomPopup(session_, "CODE_POPUP_ROOM_START_SINGLE"); break;
    case 2: RoomPopup(session_, "CODE_POPUP_ROOM_OWNER"); break;
    default: break;
  }
}

void StateLobby::OnRoomStartNotify(const Messages::LobbyRoomStartNotify&) {
  // The room's start becomes an ordinary match request for each member who gets this notice, sent
  // with the reward and team flags set. The mode is the one the last OnRoomUpdate stored.
  SendMatchStart(true, true);
  session_.Match().inRoom = false;
}

void StateLobby::OnRoomUpdate(const Messages::LobbyRoomUpdateNotify& m) {
  std::vector<LobbyPlayer> members;
  for (const auto& member : m.members) members.push_back({member.ID, member.Name, member.Class, member.Team});
  // Stored even without screens, because SendMatchStart takes the mode from the player.
  session_.Match().player->Mode = m.mode;
  if (auto* screens = Screens(session_))
    screens->UpdateRoomLobby(m.roomId, m.ownerId, m.mode, m.max, members);
}

void StateLobby::OnRoomDestroy(const Messages::LobbyRoomDestroyNotify&) {
  if (auto* screens = Screens(session_)) screens->ShowPageMenu();
  session_.Match().inRoom = false;
}

void StateLobby::OnChat(const Messages::LobbyChatRes& m) {
  auto& profile = session_.Profile();
  auto& match = session_.Match();
  // Asks for the lobby's log explicitly, as this can be called while the player is in another
  // state.
  UI::ScrollCtrl* log = session_.Log(PlayerState::LOBBY);
  if (!log) return;
  const auto& reported = profile.chatReportList;
  for (const Messages::ChatEntry& line : m.entries) {
    if (line.kind != 0) continue;
    const std::string text = line.senderName + " : " + line.message;
    // Own lines are recognised by identifier, not by name, and are tested first, so they are shown
    // even if the same name is on the reported list.
    if (match.player && line.senderGuid == match.player->Guid)
      log->AddTextRChat(text);
    else if (std::find(reported.begin(), reported.end(), line.senderName) == reported.end())
      log->AddTextLChat(text, line.senderName);
  }
}

}  // namespace Protocol
