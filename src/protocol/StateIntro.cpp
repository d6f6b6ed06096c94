#include "protocol/StateIntro.h"

#include <spdlog/spdlog.h>

#include <memory>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "data/DataText.h"
#include "model/Protocol.h"
#include "protocol/NetworkManager.h"
#include "session/Session.h"
#include "transport/LogText.h"

namespace Protocol {

using Data::DataText;
namespace SaveKey = Data::SaveKey;

void StateIntro::SendConnect(const std::string& name) {
  auto& profile = Redzone::Session::Current().Profile();
  auto& store = profile.Store();
  std::string guid;
  if (store.HasKey(SaveKey::GUID)) guid = store.GetString(SaveKey::GUID).value_or("");

  auto msg = Kestrel::CPacket::create(static_cast<int16_t>(PROTOCOL::CONNECT_REQ));
  msg.push(name);
  msg.push(guid);
  msg.push(static_cast<int16_t>(Redzone::Session::Current().Texts().lang));
  Redzone::Session::Current().Network().Send(std::move(msg));

  try {
    store.SetString(SaveKey::NAME, name);
  } catch (const Data::StoreError& e) {
    spdlog::error("login: cannot save the name: {}", e.what());
  }
}

void StateIntro::on_recv(Kestrel::CPacket& msg) {
  if (msg.protocol_id == static_cast<int16_t>(PROTOCOL::CONNECT_RES)) OnConnect(msg);
}

void StateIntro::OnConnect(Kestrel::CPacket& msg) {
  auto& profile = Redzone::Session::Current().Profile();
  auto& match = Redzone::Session::Current().Match();
  const std::string name = msg.pop_string();
  const int32_t id = msg.pop_int32();
  if (match.player) match.player->Dispose();
  match.player = std::make_shared<GameStruct::Player>(name, id);

  const std::string version = msg.pop_string();
  match.chatChannel = msg.pop_int32();
  match.player->Guid = msg.pop_string();
  profile.record.Exp = msg.pop_int32();
  try {
    profile.Store().SetString(SaveKey::GUID, match.player->Guid);
  } catch (const Data::StoreError& e) {
    spdlog::error("login: cannot save the identifier: {}", e.what());
  }

  IClientScreens* screens = Redzone::Find(&Redzone::Session::network) ? Redzone::Session::Current().Network().screens : nullptr;
  const auto& text = Redzone::Session::Current().Texts();
  if (version != Data::DataGame::VERSION) {
    spdlog::warn("login: the server speaks version '{}', this client {}", Kestrel::log_text(version),
                 Data::DataGame::VERSION);
    if (screens)
      screens->ShowPopup(text.GetText("CODE_POPUP_UPDATE"), [screens] {
        screens->OpenStorePage();
        screens->QuitApplication();
      });
    return;
  }
  if (id >= 1) {
    if (screens) screens->ShowPageMenu();
    return;
  }
  if (screens) {
    screens->Rename();
    screens->ShowPopup(text.GetText("CODE_NAME_REWRITE"));
  }
}

}  // namespace Protocol
