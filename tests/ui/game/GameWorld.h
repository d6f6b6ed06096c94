/*
 * Builds a complete screen in the constructor, then lets a test change the match, run frames and
 * read back what the player would see. The constructor ends by creating a player, so player() and
 * inv() work at once. NewPlayer() and Add() only change data; Show() or the test's own update and
 * step brings it to the screen. What the screen asks for lands in requests, and what it reports is
 * read through the log helpers. The handler side stays unconnected until Register() is called.
 */
#pragma once
// The game screen on a headless stage at 64 frames a second: the shipped
// tables, texts of one language and sprites, a profile holder on a save store
// in a temp folder, the game log mounted as the scene mounts it, and a
// recorder in place of the message handlers' requests.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/SessionSupport.h"
#include "support/TempDir.h"
#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "data/DataText.h"
#include "data/KeyValueStore.h"
#include "engine/Headless.h"
#include "engine/RichText.h"
#include "model/Item.h"
#include "model/Player.h"
#include "ui/game/CanvasGame.h"
#include "ui/game/GameScreen.h"
#include "ui/game/GameScreenPort.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/scene/Templates.h"
#include "ui/toolkit/ButtonCtrl.h"

// Every request the screen sent, as "Name(arg,arg)".
struct RequestLog : Redzone::IGameRequests {
  // Kept in sending order, so a test can compare the whole sequence as well as single entries.
  std::vector<std::string> calls;
  void SendStop() override { calls.push_back("Stop()"); }
  void SendHide() override { calls.push_back("Hide()"); }
  void SendMap() override { calls.push_back("Map()"); }
  void SendSniperSearch() override { calls.push_back("SniperSearch()"); }
  void SendSniperAttack(int32_t id, int32_t subId, int32_t zone) override {
    calls.push_back("SniperAttack(" + std::to_string(id) + "," + std::to_string(subId) + "," + std::to_string(zone) + ")");
  }
  void SendPlayerEquip(int32_t index, int32_t slot, bool equip) override {
    // Equipping index 3 in slot 1 gives "PlayerEquip(3,1,true)".
    calls.push_back("PlayerEquip(" + std::to_string(index) + "," + std::to_string(slot) + "," + (equip ? "true" : "false") + ")");
  }
  void SendDropItem(int32_t zoneId, int32_t itemIdx) override {
    calls.push_back("DropItem(" + std::to_string(zoneId) + "," + std::to_string(itemIdx) + ")");
  }
  void SendNPCBattle(int32_t id) override { calls.push_back("NPCBattle(" + std::to_string(id) + ")"); }
  void SendPickupItem(int32_t zoneId, const std::shared_ptr<GameStruct::Item>& item) override {
    // A null item is written as index 0.
    calls.push_back("PickupItem(" + std::to_string(zoneId) + "," + std::to_string(item ? item->Index : 0) + ")");
  }
  void SendEscape() override { calls.push_back("Escape()"); }
  void SendSkillUse(int32_t type, int32_t index) override {
    calls.push_back("SkillUse(" + std::to_string(type) + "," + std::to_string(index) + ")");
  }
  void SendBoxUse() override { calls.push_back("BoxUse()"); }
  void SendLeaveMatch() override { calls.push_back("LeaveMatch()"); }
};

class GameWorld {
 public:
  // A power of two, so it is exact in a float and 64 steps add up to one second without rounding.
  static constexpr float kFrame = 1.f / 64.f;
  static std::filesystem::path DataDir() { return std::filesystem::path(REDZONE_SOURCE_DIR) / "assets/Data"; }
  // Loaded on the first call and then shared by every world in the process, so a change made
  // through this reference would carry over into later tests.
  static Data::DataGame& Game() {
    static Data::DataGame game(DataDir());
    return game;
  }

  explicit GameWorld(GameStruct::Language lang = GameStruct::Language::ENGLISH, int width = 80, int height = 24,
                     const UI::GameKeyMap& keys = UI::GameKeyMap())
      : text_(lang, DataDir()),
        store_(std::make_unique<Data::KeyValueStore>(dir_.path() / "save.db")),
        h_(width, height, kFrame) {
    Game();
    std::string error;
    // A manifest that does not load stops the construction with the loader's own message.
    if (!h_.stage().resources().LoadSpriteManifest(REDZONE_SOURCE_DIR "/assets/sprites.json", &error))
      throw std::runtime_error(error);
    UI::RegisterTemplates(h_.stage().resources());
    session_ = &AttachSession(h_.root(), &Game(), &text_, store_.get());
    // The profile gets a fixed time, so results that depend on the date are the same on each run.
    profile_ = h_.root().AddChild("Profile")->AddComponent<Data::Profile>(*store_, [] {
      return Data::MakeDateTime(2021, 3, 2, 15, 4, 5);
    });
    match_ = h_.root().AddChild("Match")->AddComponent<Data::MatchState>(Game());
    session_->profile = profile_;
    session_->match = match_;
    lobby_ = h_.root().AddChild("Lobby");
    canvas_ = UI::BuildGameScreen(h_.root(), keys);
    session_->pad = canvas_->node().GetComponentInChildren<UI::ButtonCtrl>(true);
    log_ = UI::CreateLogView(UI::GameLogArea(*canvas_), "Log");
    UI::AttachGameLog(*canvas_, log_);
    canvas_->requests = &requests;
    canvas_->canvasLobby = lobby_;
    NewPlayer();
  }

  // A fresh player in a Seoul zone, in state ZONE, as a match start leaves it.
  GameStruct::Player& NewPlayer(GameStruct::PlayerClassType cls = GameStruct::PlayerClassType::SNIPER,
                                GameStruct::GameMode mode = GameStruct::GameMode::SURVIVAL) {
    // Replaces the previous player, so references taken earlier from player() or inv() must not be
    // used afterwards.
    match_->player = std::make_shared<GameStruct::Player>("Alpha", 7);
    auto& p = *match_->player;
    p.Class = cls;
    p.Mode = mode;
    p.State = GameStruct::PlayerState::ZONE;
    p.Health = 82;
    p.ZoneID = 1010;
    p.EscapeCount = 3;
    // Must name the same zone as ZoneID above, since the two are set separately.
    match_->currentZone = Game().GetZone(1000, 1010);
    return p;
  }

  // Puts an item into the current player's inventory and returns the pointer that was handed over.
  std::shared_ptr<GameStruct::Item> Add(GameStruct::ItemType type, int32_t index, int32_t id, int32_t count = 1,
                                        float durability = 0,
                                        GameStruct::ConsumableType consum = GameStruct::ConsumableType::NONE) {
    auto item = std::make_shared<GameStruct::Item>();
    item->Type = type;
    item->Index = index;
    item->ID = id;
    item->Count = count;
    item->Durability = durability;
    item->ConsumType = consum;
    // Bullets and vehicles take their weight from the tables, so their id must exist there. A
    // vehicle uses its Capacity for this; other types keep the default weight.
    if (type == GameStruct::ItemType::BULLET) item->BulletID = id;
    if (type == GameStruct::ItemType::VEHICLE) item->Weight = Game().GetVehicle(id).Capacity;
    if (type == GameStruct::ItemType::BULLET) item->Weight = Game().GetBullet(id).Weight;
    player().Inventory->AddItem(item, false);
    return item;
  }

  // Shows the screen as the lobby does when a match starts.
  void Show() {
    // Switching off first makes the next line a real activation even when the screen is already
    // showing.
    canvas_->node().SetActive(false);
    canvas_->node().SetActive(true);
    canvas_->ChangeMode(UI::UIMode::ZONE);
    canvas_->UIUpdate();
    h_.Step();
  }

  // The text of the node at path under the screen.
  std::string TextAt(const std::string& path) {
    engine::Node* n = canvas_->node().Find(path);
    auto* t = n ? n->GetComponent<engine::Text>() : nullptr;
    // A wrong path yields a text that names it, so a failed comparison shows what was missing.
    return t ? engine::StripRichText(t->text()) : "<missing " + path + ">";
  }
  // Like TextAt(), but with the rich text tags left in, for checks on markup.
  std::string RawTextAt(const std::string& path) {
    engine::Node* n = canvas_->node().Find(path);
    auto* t = n ? n->GetComponent<engine::Text>() : nullptr;
    return t ? t->text() : "<missing " + path + ">";
  }
  engine::Button* ButtonAt(const std::string& path) {
    engine::Node* n = canvas_->node().Find(path);
    return n ? n->GetComponent<engine::Button>() : nullptr;
  }

  // Every text the log has queued or shown, in order.
  std::vector<std::string> LogTexts() {
    std::vector<std::string> out;
    for (engine::Node* row : log_->node().children()) {
      // Rows about to be destroyed are still among the children, but no longer belong to the log.
      if (row->pendingDestroy()) continue;
      if (auto* typing = row->GetComponentInChildren<UI::TypingText>(true))
        out.push_back(engine::StripRichText(typing->resultText + typing->remainingText));
    }
    // Entries still waiting for a row follow the rows, with their markup left in.
    for (const auto& e : log_->remainList) out.push_back(e.text);
    return out;
  }
  // Looks for the text of key in the world's language anywhere within a line.
  bool Logged(const char* key) {
    const std::string want = text_.GetText(key);
    for (const std::string& t : LogTexts())
      if (t.find(want) != std::string::npos) return true;
    return false;
  }
  // Lets the log type out everything queued.
  void DrainLog() {
    // Gives up after 64 * 60 = 3840 frames, one minute of stage time, so a log that never empties
    // cannot hang the test.
    for (int i = 0; i < 64 * 60 && log_->Remaining() > 0; ++i) h_.Step();
    h_.Step();
  }

  std::string Text(const char* key) const { return text_.GetText(key); }
  std::string TextValue(const char* key, const std::vector<std::string>& v) const { return text_.GetTextValue(key, v); }

  engine::HeadlessStage& h() { return h_; }
  Data::Profile& profile() { return *profile_; }
  Data::MatchState& match() { return *match_; }
  Redzone::Session& session() { return *session_; }
  // Hands the screen and its log to the handlers, as the scene does.
  void Register() {
    // Call it once per world: each call adds another GameScreenPort to the screen's node.
    session_->gameScreen = canvas_;
    session_->gameView.Set(canvas_->node().AddComponent<UI::GameScreenPort>());
    session_->gameLog = log_;
  }
  GameStruct::Player& player() { return *match_->player; }
  GameStruct::Inventory& inv() { return *match_->player->Inventory; }
  UI::CanvasGame& canvas() { return *canvas_; }
  UI::ScrollCtrl& log() { return *log_; }
  engine::Node& lobby() { return *lobby_; }

  // The screen keeps a pointer to this. As it is declared before the stage, it is destroyed after
  // it.
  RequestLog requests;

 private:
  // The order of these members matters: the store opens a file in this folder, so it is built
  // after it, and on the way out the stage goes first, then the store, then the folder.
  TempDir dir_;
  Data::DataText text_;
  std::unique_ptr<Data::KeyValueStore> store_;
  engine::HeadlessStage h_;
  Redzone::Session* session_ = nullptr;
  Data::Profile* profile_ = nullptr;
  Data::MatchState* match_ = nullptr;
  engine::Node* lobby_ = nullptr;
  UI::CanvasGame* canvas_ = nullptr;
  UI::ScrollCtrl* log_ = nullptr;
};
