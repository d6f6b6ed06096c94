#pragma once
// The screens as the handlers see them, recording what they were asked to do;
// the menu and the new-game page move the player's state as the lobby does.
#include <functional>
#include <string>
#include <vector>

#include "data/MatchState.h"
#include "data/Profile.h"
#include "protocol/ClientScreens.h"
#include "session/Session.h"

namespace protocol_test {

struct RecordingScreens : Protocol::IClientScreens {
  struct Popup {
    std::string text;
    Action ok;
    Action cancel;
  };
  void ShowPopup(const std::string& text, Action ok, Action cancel, const std::string&, const std::string&) override {
    popups.push_back({text, std::move(ok), std::move(cancel)});
  }
  void ShowPageMenu() override {
    ++menus;
    Redzone::Session::Current().Match().player->State = GameStruct::PlayerState::LOBBY;
  }
  void Rename() override { ++renames; }
  void OpenStorePage() override { calls.push_back("store"); }
  void QuitApplication() override { calls.push_back("quit"); }
  void GameScreenUpdate() override { calls.push_back("ui"); }

  std::vector<Popup> popups;
  std::vector<std::string> calls;
  int menus = 0;
  int renames = 0;
};

}  // namespace protocol_test
