// The scene "Main" stepped headless against the real server started in this
// process: a first-time player takes the lobby's tutorial prompt and plays
// the tutorial through, once by the steps' continue buttons and once by the
// game keys the steps name, to the result screen and, on a key, back to the
// lobby.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "../../protocol/ProtocolSupport.h"
#include "data/KeyValueStoreLanguage.h"
#include "engine/Stage.h"
#include "server/GameServer.h"
#include "server/ServerTables.h"
#include "server/match/Tutorial.h"
#include "session/Session.h"
#include "ui/game/CanvasGame.h"
#include "ui/game/GameWidgets.h"
#include "ui/lobby/CanvasLobby.h"
#include "ui/log/LogLists.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/scene/MainScene.h"
#include "ui/tutorial/Tutorial.h"

namespace {

using namespace protocol_test;
using engine::Key;

std::shared_ptr<const Data::DataGame> Tables() {
  static std::shared_ptr<const Data::DataGame> game(&SharedGame(), [](const Data::DataGame*) {});
  return game;
}

const char* EnglishLocale(const char* name) { return std::string_view(name) == "LANG" ? "en_US.UTF-8" : nullptr; }

struct TutorialScene : ::testing::Test {
  TutorialScene() : store(dir.path() / "save.db"), language(store), text(language, ShippedData(), EnglishLocale) {
    settings.bind = "127.0.0.1";
    settings.port = 0;
    settings.lookupPort = 0;
    settings.db = dir.path() / "server.db";
    settings.match.fast = true;
    settings.match.seed = 7;
    server = std::make_unique<RedzoneServer::GameServer>(settings, RedzoneServer::MakeLobbyTables(Tables()));
    server->Start();

    UI::MainSceneConfig config;
    config.store = &store;
    config.game = &SharedGame();
    config.text = &text;
    config.network.NODEJS_PORT = server->LookupPort();
    config.network.lookupTimeout = 1000ms;
    // The shipped pictures, as the client loads them.
    std::string error;
    if (!stage.stage().resources().LoadSpriteManifest(REDZONE_SOURCE_DIR "/assets/sprites.json",
                                                      &error))
      throw std::runtime_error(error);
    UI::RegisterMainScene(stage.stage(), std::move(config));
    stage.stage().LoadScene("Main");
    stage.Step();
    stage.Step();  // the screens behind the title
    // The lobby shows the game screen it is given; until the scene hands it
    // over itself, the test does.
    if (auto* lobby = Redzone::Find(&Redzone::Session::lobby); lobby && !lobby->gameCanvas)
      lobby->gameCanvas = &game()->node();
  }

  bool StepUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      stage.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool Active(const char* path) {
    engine::Node* n = stage.root().Find(path);
    return n && n->activeInHierarchy();
  }
  Data::Profile& profile() { return Redzone::Session::Current().Profile(); }
  Data::MatchState& match() { return Redzone::Session::Current().Match(); }
  UI::CanvasGame* game() { return Redzone::Session::Current().gameScreen.get(); }
  UI::Tutorial* overlay() {
    engine::Node* panel = Redzone::Session::Current().tutorialPanel.get();
    return panel ? panel->GetComponent<UI::Tutorial>() : nullptr;
  }
  // The step the overlay shows, 0 for none.
  int32_t ShownStep() {
    UI::Tutorial* o = overlay();
    if (!o || !o->SpeechBox() || !o->SpeechBox()->activeInHierarchy()) return 0;
    for (int32_t step : UI::TutorialSteps())
      if (engine::Node* n = o->StepObject(step); n && n->activeInHierarchy()) return step;
    return 0;
  }

  // Logs a first player in, takes the prompt and plays until the lobby is
  // back; `act` plays each shown step that asks for an action.
  void Play(const std::function<bool(TutorialScene&, int32_t)>& act, std::vector<int32_t>& shown, bool& result);
  void ExpectPlayedThrough(const std::vector<int32_t>& shown, bool result);
  static std::vector<int32_t> Script();

  TempDir dir;
  RedzoneServer::ServerSettings settings;
  std::unique_ptr<RedzoneServer::GameServer> server;
  Data::KeyValueStore store;
  Data::KeyValueStoreLanguage language;
  Data::DataText text;
  // Coarse frames: the log types out whole sentences in few of them.
  engine::HeadlessStage stage{80, 24, 1.f / 16.f};
};


// What the scripted player presses at a shown step, by the keys its text
// names; false when it does nothing (the step then waits for more frames).
using Player = std::function<bool(TutorialScene&, int32_t step)>;

void TutorialScene::Play(const Player& act, std::vector<int32_t>& shown, bool& result) {
  ASSERT_TRUE(StepUntil([] {
    auto* network = Redzone::Find(&Redzone::Session::network);
    return network && network->connect;
  }));
  profile().record.Tutorial = false;
  stage.PressChar(U'x');
  ASSERT_TRUE(Active("Main/Lobby/Pages/NewGame"));
  stage.Type("Rookie");
  stage.Press(Key::Enter);
  // The prompt: a popup holding the keys, over the menu.
  ASSERT_TRUE(StepUntil([&] {
    return Active("Main/Lobby/Pages/Menu") && !stage.root().GetComponentsInChildren<engine::Modal>().empty();
  }));
  EXPECT_NE(stage.Screen().find("tutorial?"), std::string::npos) << stage.Screen();
  stage.Press(Key::Enter);

  ASSERT_TRUE(StepUntil([&] { return Active("Main/Game"); }));
  EXPECT_TRUE(match().isTutorial);
  EXPECT_EQ(match().player->Class, GameStruct::PlayerClassType::SNIPER);

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (Active("Main/Game")) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "stuck after step " << (shown.empty() ? 0 : shown.back());
    if (Active("Main/Game/Panels/Result")) {
      result = true;
      // The result waits for the player, also past the old few seconds.
      stage.Step(static_cast<int>(8 / stage.frameTime()));
      ASSERT_TRUE(Active("Main/Game/Panels/Result"));
      stage.PressChar(U'q');
      stage.Step();
      continue;
    }
    if (const int32_t step = ShownStep()) {
      if (shown.empty() || shown.back() != step) {
        shown.push_back(step);
        // A step that asks for an action leaves the keys to the player.
        EXPECT_EQ(overlay()->TakesTouches(), !UI::TutorialStepActs(step)) << step;
      }
      if (!UI::TutorialStepActs(step)) {
        stage.Press(Key::Enter);
      } else {
        act(*this, step);
      }
    }
    stage.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void TutorialScene::ExpectPlayedThrough(const std::vector<int32_t>& shown, bool result) {
  EXPECT_EQ(shown, Script());
  EXPECT_TRUE(result) << "the result screen was never shown";
  ASSERT_TRUE(StepUntil([&] { return Active("Main/Lobby/Pages/Menu"); }));
  EXPECT_TRUE(profile().record.Tutorial);
  int played = 0;
  for (const auto& [mode, n] : profile().record.ModePlay) played += n;
  EXPECT_EQ(played, 0) << "the tutorial is not a match of the record";
}

std::vector<int32_t> TutorialScene::Script() {
  std::vector<int32_t> script;
  for (const auto& s : RedzoneMatch::TutorialScript()) script.push_back(s.step);
  return script;
}

TEST_F(TutorialScene, AFirstPlayerTakesThePromptPlaysEveryStepByItsButtonAndReturnsToTheLobby) {
  std::vector<int32_t> shown;
  bool result = false;
  Play([](TutorialScene& t, int32_t) {
         t.stage.Press(Key::Enter);
         return true;
       },
       shown, result);
  ExpectPlayedThrough(shown, result);
}

using GameStruct::ConsumableType;
using GameStruct::Item;
using GameStruct::ItemType;

// The player's own keys, as the texts name them: an entry of the log's lists
// or the bag is reached with Tab and taken with Enter; moves are the arrows.
bool PressByKeys(TutorialScene& t, engine::Button* target) {
  if (!target || !target->IsInteractable()) return false;
  for (int i = 0; i < 400 && t.stage.stage().focused() != target; ++i) t.stage.Press(Key::Tab);
  if (t.stage.stage().focused() != target) return false;
  t.stage.Press(Key::Enter);
  return true;
}

engine::Button* ItemEntry(TutorialScene& t, bool (*kind)(const GameStruct::Item&)) {
  for (auto* e : t.game()->scroll->node().GetComponentsInChildren<UI::LogItemEntry>())
    if (e->item && kind(*e->item) && !e->node().pendingDestroy()) return e->node().GetComponent<engine::Button>();
  return nullptr;
}

engine::Button* CreatureButton(TutorialScene& t, const char* name) {
  for (auto* e : t.game()->scroll->node().GetComponentsInChildren<UI::LogNPCEntry>())
    if (engine::Node* b = e->node().Find(name)) return b->GetComponent<engine::Button>();
  return nullptr;
}

bool QuickSlotOf(TutorialScene& t, GameStruct::ConsumableType kind) {
  const auto& inv = *t.match().player->Inventory;
  for (int slot = 0; slot < 2; ++slot)
    if (auto item = inv.GetItem(inv.ConsumeIdx[slot]); item && item->ConsumType == kind) {
      t.stage.PressChar(slot == 0 ? U'1' : U'2');
      return true;
    }
  return false;
}

bool IsBullet(const Item& i) { return i.Type == ItemType::BULLET; }
bool IsVehicle(const Item& i) { return i.Type == ItemType::VEHICLE; }
bool IsWeapon(const Item& i) { return i.Type == ItemType::WEAPON; }
bool IsArmor(const Item& i) { return i.Type == ItemType::ARMOR; }
bool IsMedicalKit(const Item& i) { return i.ConsumType == ConsumableType::MEDICAL_KIT; }
bool IsGrenade(const Item& i) { return i.ConsumType == ConsumableType::GRENADE; }
bool Any(const Item&) { return true; }

bool OwnKeys(TutorialScene& t, int32_t step) {
  switch (step) {
    case 1: return PressByKeys(t, ItemEntry(t, IsBullet));
    case 5: return PressByKeys(t, ItemEntry(t, IsMedicalKit));
    case 901: return PressByKeys(t, ItemEntry(t, IsGrenade));
    case 8:
    case 12: return PressByKeys(t, ItemEntry(t, IsVehicle));
    case 9:
    case 101: return PressByKeys(t, ItemEntry(t, IsWeapon));
    case 13: return PressByKeys(t, ItemEntry(t, IsArmor));
    case 21: return PressByKeys(t, ItemEntry(t, Any));
    case 2:
    case 10: t.stage.Press(Key::Right); return true;
    case 14: t.stage.Press(Key::Down); return true;
    case 19:
    case 24: t.stage.Press(Key::Left); return true;
    case 3: return PressByKeys(t, CreatureButton(t, "View"));
    case 4:
      // Without a vehicle the fight is asked again: Y.
      if (t.Active("Main/Game/Panels/NPC Warning")) {
        t.stage.PressChar(U'y');
        return true;
      }
      return PressByKeys(t, CreatureButton(t, "Battle"));
    case 6: return QuickSlotOf(t, ConsumableType::MEDICAL_KIT);
    case 26: return QuickSlotOf(t, ConsumableType::GRENADE);
    case 17:
    case 22: t.stage.PressChar(U'w'); return true;
    case 18: t.stage.Press(Key::Escape); return true;
    case 23:
      // The bag is open on the weapons: the one not in the hands.
      for (engine::Node* entry : t.game()->inventory().itemList->children()) {
        engine::Node* inUse = UI::FindNamed(entry, "EquipText");
        if (entry->pendingDestroy() || (inUse && inUse->activeSelf())) continue;
        if (engine::Node* equip = UI::FindNamed(entry, "Equip")) return PressByKeys(t, equip->GetComponent<engine::Button>());
      }
      return false;
    case 27: t.stage.PressChar(U's'); return true;
    default: return false;
  }
}

TEST_F(TutorialScene, ThePlayersOwnKeysCarryOutEveryStepThatAsksForThem) {
  std::vector<int32_t> shown;
  bool result = false;
  std::vector<int32_t> pressed;
  Play(
      [&](TutorialScene& t, int32_t step) {
        // One press a step (the fight asks again, the loot is taken piece by
        // piece), then frames for the answer to arrive.
        if (!pressed.empty() && pressed.back() == step && step != 21 && step != 4) return false;
        engine::Handle<engine::Node> taken;
        if (step == 21)
          if (engine::Button* b = ItemEntry(t, Any)) taken = engine::Handle<engine::Node>(&b->node());
        if (!OwnKeys(t, step)) return false;
        pressed.push_back(step);
        if (taken)
          t.StepUntil([&] { return t.ShownStep() != step || !taken || taken->pendingDestroy() || !taken->activeInHierarchy(); });
        return true;
      },
      shown, result);
  ExpectPlayedThrough(shown, result);
  std::vector<int32_t> acting;
  for (int32_t step : Script())
    if (UI::TutorialStepActs(step)) acting.push_back(step);
  EXPECT_EQ(overlay() ? overlay()->PlayerSteps() : std::vector<int32_t>{}, acting)
      << "every acting step counted as the player's own, none done by its button";
}

}  // namespace
