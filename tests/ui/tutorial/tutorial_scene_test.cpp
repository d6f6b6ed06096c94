// The scene "Main" stepped headless against the real server started in this
// process: a first-time player takes the lobby's tutorial prompt and plays
// the tutorial through by the steps' continue buttons, to the result screen
// and back to the lobby.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "../../protocol/ProtocolSupport.h"
#include "data/KeyValueStoreLanguage.h"
#include "engine/Stage.h"
#include "server/GameServer.h"
#include "server/ServerTables.h"
#include "server/match/Tutorial.h"
#include "ui/game/CanvasGame.h"
#include "ui/lobby/CanvasLobby.h"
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
    config.network.NODEJS_PORT = server->LookupPort();
    config.network.lookupTimeout = 1000ms;
    UI::RegisterMainScene(stage.stage(), std::move(config));
    stage.stage().LoadScene("Main");
    stage.Step();
    // The lobby shows the game screen it is given; until the scene hands it
    // over itself, the test does.
    if (auto* lobby = UI::CanvasLobby::Instance(); lobby && !lobby->gameCanvas)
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
  Data::DataPlay& play() { return Data::DataPlay::Instance(); }
  UI::CanvasGame* game() { return play().GetCanvas<UI::CanvasGame>(); }
  UI::Tutorial* overlay() {
    engine::Node* panel = play().TutorialOverlay();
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

  TempDir dir;
  RedzoneServer::ServerSettings settings;
  std::unique_ptr<RedzoneServer::GameServer> server;
  Data::KeyValueStore store;
  Data::KeyValueStoreLanguage language;
  Data::DataText text;
  // Coarse frames: the log types out whole sentences in few of them.
  engine::HeadlessStage stage{80, 24, 1.f / 16.f};
};

TEST_F(TutorialScene, AFirstPlayerTakesThePromptPlaysEveryStepByItsButtonAndReturnsToTheLobby) {
  ASSERT_TRUE(StepUntil([] { return Protocol::NetworkManager::HasInstance() && Protocol::NetworkManager::Instance().connect; }));
  play().record.Tutorial = false;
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
  EXPECT_TRUE(play().isTutorial);
  EXPECT_EQ(play().player->Class, GameStruct::PlayerClassType::SNIPER);

  std::vector<int32_t> shown;
  bool result = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (Active("Main/Game")) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "stuck after step " << (shown.empty() ? 0 : shown.back());
    if (const int32_t step = ShownStep()) {
      if (shown.empty() || shown.back() != step) shown.push_back(step);
      // Every step but the last is shown on a held screen.
      EXPECT_TRUE(overlay()->TakesTouches()) << step;
      stage.Press(Key::Enter);
    }
    result = result || Active("Main/Game/Panels/Result");
    stage.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  std::vector<int32_t> script;
  for (const auto& s : RedzoneMatch::TutorialScript()) script.push_back(s.step);
  EXPECT_EQ(shown, script);
  EXPECT_TRUE(result) << "the result screen was never shown";
  ASSERT_TRUE(StepUntil([&] { return Active("Main/Lobby/Pages/Menu"); }));
  EXPECT_TRUE(play().record.Tutorial);
  int played = 0;
  for (const auto& [mode, n] : play().record.ModePlay) played += n;
  EXPECT_EQ(played, 0) << "the tutorial is not a match of the record";
}

}  // namespace
