/*
 * Builds a complete UI session on a headless stage, so that a test fixture can hold one as a
 * member. The constructor loads the texts, attaches a session to the root, then adds the profile
 * and match components and puts both in the session, where code under test can reach them. Game
 * tables and texts are function-local statics shared by the worlds of one process, while each
 * world has its own store and temp folder.
 */
#pragma once
// A headless stage at 64 frames a second with the shipped English texts, a
// profile holder on a save store in a temp folder, and the row and popup
// templates.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/SessionSupport.h"
#include "support/TempDir.h"
#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "data/DataText.h"
#include "data/KeyValueStore.h"
#include "engine/Headless.h"
#include "ui/scene/Templates.h"

class UiWorld {
 public:
  // A power of two, so frame times add up without rounding: 64 frames make exactly one second.
  static constexpr float kFrame = 1.f / 64.f;

  static std::filesystem::path DataDir() { return std::filesystem::path(REDZONE_SOURCE_DIR) / "assets/Data"; }
  static Data::DataGame& Game() {
    static Data::DataGame game(DataDir());
    return game;
  }
  static Data::DataText& Texts() {
    static Data::DataText text(GameStruct::Language::ENGLISH, DataDir());
    return text;
  }

  // Without `templates` the store starts empty.
  explicit UiWorld(int width = 80, int height = 24, bool templates = true)
      : store_(std::make_unique<Data::KeyValueStore>(dir_.path() / "save.db")),
        h_(width, height, kFrame) {
    Texts();
    if (templates) UI::RegisterTemplates(h_.stage().resources());
    session_ = &AttachSession(h_.root(), &Game(), &Texts(), store_.get());
    profile_ = h_.root().AddChild("Profile")->AddComponent<Data::Profile>(*store_);
    match_ = h_.root().AddChild("Match")->AddComponent<Data::MatchState>(Game());
    session_->profile = profile_;
    session_->match = match_;
  }

  engine::HeadlessStage& h() { return h_; }
  engine::Stage& stage() { return h_.stage(); }
  engine::Node& root() { return h_.root(); }
  Data::Profile& profile() { return *profile_; }
  Data::MatchState& match() { return *match_; }
  Redzone::Session& session() { return *session_; }
  void SetState(GameStruct::PlayerState s) { match_->player->State = s; }
  const std::filesystem::path& dir() const { return dir_.path(); }
  static std::string Text(const char* key) { return Texts().GetText(key); }

 private:
  // Members are destroyed in reverse order, so the stage with its profile goes first, then the
  // store, then the folder holding the store's file.
  TempDir dir_;
  std::unique_ptr<Data::KeyValueStore> store_;
  engine::HeadlessStage h_;
  Data::Profile* profile_ = nullptr;
  Data::MatchState* match_ = nullptr;
  Redzone::Session* session_ = nullptr;
};
