#include "protocol/StateLobby.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/DataPlay.h"
#include "model/Protocol.h"
#include "protocol/NetworkManager.h"
#include "ui/log/ScrollCtrl.h"

namespace Protocol {

void StateLobby::SendGetChat() {
  auto msg = Kestrel::CPacket::create(static_cast<int16_t>(PROTOCOL::LOBBY_CHAT_REQ));
  msg.push(int32_t{1});
  NetworkManager::Instance().Send(std::move(msg));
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
  auto& play = Data::DataPlay::Instance();
  UI::ScrollCtrl* log = play.GetScroll(GameStruct::PlayerState::LOBBY);
  if (!log) return;
  const auto& reported = play.chatReportList;
  for (const Line& line : lines) {
    if (line.kind != 0) continue;
    const std::string text = line.name + " : " + line.message;
    if (play.player && line.guid == play.player->Guid)
      log->AddTextRChat(text);
    else if (std::find(reported.begin(), reported.end(), line.name) == reported.end())
      log->AddTextLChat(text, line.name);
  }
}

}  // namespace Protocol
