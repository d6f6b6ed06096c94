// A whole practice match end to end: the scene "Main" stepped headless, the
// real server with its match engine and bots in this process on loopback, and
// a scripted player who logs in on the title page, picks a practice match,
// its city and class in the lobby, walks the city with the direction pad's
// keys until the match is over for it, watches the result and is back in the
// lobby with the match in its record.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "../protocol/ProtocolSupport.h"
#include "data/KeyValueStoreLanguage.h"
#include "engine/Stage.h"
#include "model/Protocol.h"
#include "protocol/NetworkManager.h"
#include "server/GameServer.h"
#include "server/ServerMatchEngine.h"
#include "server/ServerTables.h"
#include "server/match/WorldFromData.h"
#include "session/Session.h"
#include "ui/game/CanvasGame.h"
#include "ui/game/GameScreen.h"
#include "ui/scene/MainScene.h"
#include "ui/toolkit/Popup.h"

namespace {

using namespace protocol_test;
using engine::Key;
using GameStruct::GameMode;
using GameStruct::PlayerState;
using Protocol::NetworkManager;

std::shared_ptr<const Data::DataGame> Tables() {
  static std::shared_ptr<const Data::DataGame> game(&SharedGame(), [](const Data::DataGame*) {});
  return game;
}

const char* EnglishLocale(const char* name) { return std::string_view(name) == "LANG" ? "en_US.UTF-8" : nullptr; }

class WholeMatch : public ::testing::TestWithParam<GameMode> {
 protected:
  void SetUp() override {
    RedzoneServer::ServerSettings settings;
    settings.bind = "127.0.0.1";
    settings.port = 0;
    settings.lookupPort = 0;
    settings.db = dir.path() / "server.db";
    settings.match.fast = true;
    settings.match.matchSize = 4;
    settings.match.botWait = 1;
    settings.match.seed = 11;
    // The fast profile with its red zone closing early, so that the match is
    // over within CI's budget whoever survives the fights.
    auto figures = RedzoneMatch::MatchSettingsOf(settings.match);
    figures.redZoneStart = 4;
    figures.redZoneAllRed = 20;
    auto engine = std::make_unique<RedzoneMatch::ServerMatchEngine>(RedzoneMatch::WorldFromData(SharedGame()),
                                                                     figures, *settings.match.seed);
    server = std::make_unique<RedzoneServer::GameServer>(settings, RedzoneServer::MakeLobbyTables(Tables()),
                                                         std::move(engine));
    server->Start();

    store = std::make_unique<Data::KeyValueStore>(dir.path() / "save.db");
    language = std::make_unique<Data::KeyValueStoreLanguage>(*store);
    text = std::make_unique<Data::DataText>(*language, ShippedData(), EnglishLocale);
    UI::MainSceneConfig config;
    config.store = store.get();
    config.game = &SharedGame();
    config.text = text.get();
    config.network.NODEJS_PORT = server->LookupPort();
    config.network.lookupTimeout = std::chrono::milliseconds(1000);
    config.matchRecordDir = dir.path() / "matches";
    // The shipped pictures, as the client loads them.
    std::string error;
    if (!stage.stage().resources().LoadSpriteManifest(REDZONE_SOURCE_DIR "/assets/sprites.json",
                                                      &error))
      throw std::runtime_error(error);
    UI::RegisterMainScene(stage.stage(), std::move(config));
    stage.stage().LoadScene("Main");
    stage.Step();
  }

  bool StepUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      stage.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  Data::Profile& profile() { return Redzone::Session::Current().Profile(); }
  Data::MatchState& match() { return Redzone::Session::Current().Match(); }
  bool Active(const char* path) {
    engine::Node* n = stage.root().Find(path);
    return n && n->activeInHierarchy();
  }

  TempDir dir;
  std::unique_ptr<RedzoneServer::GameServer> server;
  std::unique_ptr<Data::KeyValueStore> store;
  std::unique_ptr<Data::KeyValueStoreLanguage> language;
  std::unique_ptr<Data::DataText> text;
  engine::HeadlessStage stage{100, 32, 1.f / 32.f};
};

TEST_P(WholeMatch, APracticeMatchAgainstBotsEndsInTheResultAndBackInTheLobby) {
  const GameMode mode = GetParam();
  using namespace std::chrono_literals;

  // The title page, then a name for a first start.
  profile().record.Tutorial = true;
  ASSERT_TRUE(StepUntil([] {
    auto* network = Redzone::Find(&Redzone::Session::network);
    return network && network->connect;
  }, 5s));
  stage.PressChar(U'x');
  ASSERT_TRUE(Active("Main/Lobby/Pages/NewGame"));
  stage.Type("Walker");
  stage.Press(Key::Enter);
  ASSERT_TRUE(StepUntil([&] { return match().player->State == PlayerState::LOBBY && match().player->ID > 0; }, 5s));

  const Data::Record before = profile().record;

  // The menu's practice entry, the city, then the class popup's start.
  ASSERT_TRUE(Active("Main/Lobby/Pages/Menu"));
  stage.PressChar(U'p');
  ASSERT_TRUE(Active("Main/Lobby/Pages/Nation"));
  stage.PressChar(static_cast<char32_t>(U'1' + static_cast<int>(mode)));
  stage.Step();
  ASSERT_TRUE(Active("Main/Lobby/Pages/PopupClass"));
  stage.PressChar(U's');
  ASSERT_TRUE(StepUntil([&] { return match().player->State == PlayerState::ZONE; }, 10s)) << "no match";
  EXPECT_TRUE(match().isPractice);
  EXPECT_EQ(match().player->Mode, mode);
  EXPECT_EQ(match().tempStartUser, 4) << "bots fill the match";
  auto* game = Redzone::Session::Current().gameScreen.get();
  ASSERT_TRUE(game && game->node().activeInHierarchy());

  // Walk: every so often a direction key, whatever the pad allows; fights,
  // the red zone and the bombing come by themselves.
  std::mt19937 rng(static_cast<unsigned>(mode) + 3);
  const Key keys[] = {Key::Left, Key::Right, Key::Up, Key::Down};
  int frames = 0;
  bool resultShown = false;
  bool ended = false;
  bool died = false;
  std::set<int32_t> zones;
  const bool over = StepUntil(
      [&] {
        ended = ended || match().isEnd;
        died = died || match().isDeath;
        zones.insert(match().player->ZoneID);
        resultShown = resultShown || (game->result().resultPanel &&
                                      game->result().resultPanel->activeInHierarchy());
        if (++frames % 48 == 0) {
          // Walking while the match runs; then, like an impatient player,
          // asking the log to type the rest quickly.
          if (!match().isEnd && match().player->State == PlayerState::ZONE) stage.Press(keys[rng() % 4]);
          if (match().isEnd && game->node().activeInHierarchy()) stage.PressChar(UI::GameKeys::FAST);
        }
        return ended && match().player->State == PlayerState::LOBBY;
      },
      100s);
  ASSERT_TRUE(ended) << "the match did not end for the player";
  ASSERT_TRUE(over) << "the result did not lead back to the lobby";
  EXPECT_TRUE(resultShown);
  RecordProperty("outcome", died ? "death" : "victory");
  EXPECT_GE(zones.size(), 2u) << "the player walked";
  RecordProperty("zones", static_cast<int>(zones.size()));
  EXPECT_TRUE(Active(UI::ScenePath::LOBBY));
  EXPECT_FALSE(game->node().activeInHierarchy());

  // The record holds the match, in memory and in the save store.
  const auto& record = profile().record;
  EXPECT_EQ(record.ModePlay.at(mode), before.ModePlay.at(mode) + 1);
  ASSERT_EQ(record.ModeSurvivalTimes.at(mode).size(), before.ModeSurvivalTimes.at(mode).size() + 1);
  EXPECT_GT(record.ModeSurvivalTimes.at(mode).back(), 0.f);
  EXPECT_EQ(record.ModeLiveProb.at(mode).size(), before.ModeLiveProb.at(mode).size() + 1);
  EXPECT_EQ(record.ModeWin.at(mode), before.ModeWin.at(mode) + (died ? 0 : 1));
  if (!died) {
    EXPECT_FLOAT_EQ(record.ModeLiveProb.at(mode).rbegin()->second, 100.f);
  }
  const auto stored = store->GetRecord("record");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->ModePlay.at(mode), record.ModePlay.at(mode));
  EXPECT_EQ(stored->ModeSurvivalTimes.at(mode), record.ModeSurvivalTimes.at(mode));
}

// Leaving mid-match by the back key: the same connection goes on in the
// lobby, the record counts the match, and the server lets the player start
// another one at once.
class LeaveMatch : public WholeMatch {};

TEST_P(LeaveMatch, EscapeAndYesLeaveForTheLobbyAndTheMatchCounts) {
  using namespace std::chrono_literals;
  const GameMode mode = GetParam();
  profile().record.Tutorial = true;
  ASSERT_TRUE(StepUntil([] {
    auto* network = Redzone::Find(&Redzone::Session::network);
    return network && network->connect;
  }, 5s));
  stage.PressChar(U'x');
  stage.Type("Leaver");
  stage.Press(Key::Enter);
  ASSERT_TRUE(StepUntil([&] { return match().player->State == PlayerState::LOBBY && match().player->ID > 0; }, 5s));
  Data::Profile* before = &profile();
  const int played = profile().record.ModePlay.at(mode);
  auto startPractice = [&] {
    stage.PressChar(U'p');
    stage.PressChar(static_cast<char32_t>(U'1' + static_cast<int>(mode)));
    stage.Step();
    stage.PressChar(U's');
    return StepUntil([&] { return match().player->State == PlayerState::ZONE; }, 10s);
  };
  ASSERT_TRUE(startPractice()) << "no match";
  auto* game = Redzone::Session::Current().gameScreen.get();
  ASSERT_TRUE(game && game->node().activeInHierarchy());
  stage.Step(8);

  stage.Press(Key::Escape);
  engine::Node* global = stage.root().Find(UI::GlobalLayer::NODE_NAME);
  ASSERT_TRUE(global && global->Find(text->GetText("UI_POPUP_LEAVE_MATCH"))) << "the question";
  stage.Press(Key::Enter);
  ASSERT_TRUE(StepUntil([&] { return Active(UI::ScenePath::LOBBY) && match().player->State == PlayerState::LOBBY; }, 5s));
  EXPECT_FALSE(game->node().activeInHierarchy());
  EXPECT_EQ(&profile(), before) << "no reload of the scene";
  EXPECT_TRUE(Redzone::Session::Current().Network().IsConnected());
  EXPECT_EQ(profile().record.ModePlay.at(mode), played + 1);
  EXPECT_EQ(store->GetRecord("record")->ModePlay.at(mode), played + 1);
  // The match's own file says it was left.
  ASSERT_FALSE(game->lastMatchRecord.empty());
  std::ifstream file(game->lastMatchRecord);
  std::stringstream content;
  content << file.rdbuf();
  EXPECT_NE(content.str().find(text->GetText("UI_RESULT_LEFT")), std::string::npos) << content.str();
  stage.Step(8);

  // The server has the player back in its lobby: a new match starts.
  ASSERT_TRUE(Active("Main/Lobby/Pages/Menu"));
  ASSERT_TRUE(startPractice()) << "the server still holds the player in the match it left";
}

INSTANTIATE_TEST_SUITE_P(Survival, LeaveMatch, ::testing::Values(GameMode::SURVIVAL),
                         [](const auto& info) { return std::string(GameStruct::EnumName(info.param)); });

INSTANTIATE_TEST_SUITE_P(EveryMode, WholeMatch, ::testing::Values(GameMode::SURVIVAL, GameMode::TEAM, GameMode::ZOMBIE),
                         [](const auto& info) { return std::string(GameStruct::EnumName(info.param)); });

}  // namespace
