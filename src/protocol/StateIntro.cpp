/*
 * Runs the login exchange: a request goes out with the name and any saved identifier, and the
 * answer builds the local player, stores the identifier for the next login and picks the next
 * screen. That answer ends in one of three ways: an update popup, the menu, or a prompt for
 * another name. A failure to save to the store is logged and does not stop the login.
 */
#include "protocol/StateIntro.h"

#include <spdlog/spdlog.h>

#include <memory>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "data/DataText.h"
#include "model/Protocol.h"
#include "protocol/NetworkManager.h"
#include "protocol/Read.h"
#include "session/Session.h"
#include "transport/LogText.h"

namespace Protocol {

using Data::DataText;
namespace SaveKey = Data::SaveKey;

void StateIntro::SendConnect(const std::string& name) {
  auto& profile = session_.Profile();
  auto& store = profile.Store();
  std::string guid;
  // Before a first login nothing is saved, so the identifier goes out empty.
  if (store.HasKey(SaveKey::GUID)) guid = store.GetString(SaveKey::GUID).value_or("");

  session_.Network().Send(Messages::ConnectReq{.name = name, .guid = guid, .language = session_.Texts().lang}.Build());

  try {
    store.SetString(SaveKey::NAME, name);
  } catch (const Data::StoreError& e) {
    spdlog::error("login: cannot save the name: {}", e.what());
  }
}

void StateIntro::on_recv(Kestrel::CPacket& msg) {
  if (msg.protocol_id == static_cast<int16_t>(PROTOCOL::CONNECT_RES))
    Handle<Messages::ConnectRes>(session_, msg, [this](const auto& m) { OnConnect(m); });
}

void StateIntro::OnConnect(const Messages::ConnectRes& m) {
  auto& profile = session_.Profile();
  auto& match = session_.Match();
  const int32_t id = m.id;
  // Disposed before it is replaced, since a repeated login finds the earlier player still here.
  if (match.player) match.player->Dispose();
  match.player = std::make_shared<GameStruct::Player>(m.name, id);

  const std::string& version = m.version;
  match.chatChannel = m.chatChannel;
  match.player->Guid = m.guid;
  profile.record.Exp = m.exp;
  try {
    profile.Store().SetString(SaveKey::GUID, match.player->Guid);
  } catch (const Data::StoreError& e) {
    spdlog::error("login: cannot save the identifier: {}", e.what());
  }

  IClientScreens* screens = session_.network.get() ? session_.Network().screens : nullptr;
  const auto& text = session_.Texts();
  // Checked before the id, so a version mismatch brings the update popup even when the name was
  // accepted; the identifier is already saved by then.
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
  // An id of 1 or more means the name was accepted; 0 or less asks for another.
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
