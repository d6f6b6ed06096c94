#pragma once
// A headless stage at 64 frames a second with the shipped English texts, a
// profile holder on a save store in a temp folder, and the row and popup
// templates.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/TempDir.h"
#include "data/DataGame.h"
#include "data/DataPlay.h"
#include "data/DataText.h"
#include "data/KeyValueStore.h"
#include "engine/Headless.h"
#include "ui/scene/Templates.h"

class UiWorld {
 public:
  static constexpr float kFrame = 1.f / 64.f;

  static std::filesystem::path DataDir() { return std::filesystem::path(REDZONE_SOURCE_DIR) / "assets/Data"; }
  static const Data::DataGame& Game() {
    static const Data::DataGame game(DataDir());
    return game;
  }
  static const Data::DataText& Texts() {
    static const Data::DataText text(GameStruct::Language::ENGLISH, DataDir());
    return text;
  }

  // Without `templates` the store starts empty.
  explicit UiWorld(int width = 80, int height = 24, bool templates = true)
      : store_(std::make_unique<Data::KeyValueStore>(dir_.path() / "save.db")),
        h_(width, height, kFrame) {
    Texts();
    if (templates) UI::RegisterTemplates(h_.stage().resources());
    play_ = h_.root().AddChild("DataPlay")->AddComponent<Data::DataPlay>(*store_, Game());
  }

  engine::HeadlessStage& h() { return h_; }
  engine::Stage& stage() { return h_.stage(); }
  engine::Node& root() { return h_.root(); }
  Data::DataPlay& play() { return *play_; }
  void SetState(GameStruct::PlayerState s) { play_->player->State = s; }
  const std::filesystem::path& dir() const { return dir_.path(); }
  static std::string Text(const char* key) { return Texts().GetText(key); }

 private:
  TempDir dir_;
  std::unique_ptr<Data::KeyValueStore> store_;
  engine::HeadlessStage h_;
  Data::DataPlay* play_ = nullptr;
};
