// A whole practice match end to end: the scene "Main" stepped headless, the
// real server with its match engine and bots in this process on loopback, and
// a scripted player who logs in on the title page, asks for a match, walks the
// city with the direction pad's keys until the match is over for it, watches
// the result and is back in the lobby with the match in its record.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <set>

#include "../protocol/ProtocolSupport.h"
#include "data/KeyValueStoreLanguage.h"
#include "engine/Stage.h"
#include "model/Protocol.h"
#include "protocol/NetworkManager.h"
#include "server/GameServer.h"
#include "server/ServerMatchEngine.h"
#include "server/ServerTables.h"
#include "server/match/WorldFromData.h"
#include "ui/game/CanvasGame.h"
#include "ui/scene/MainScene.h"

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

// Until the lobby takes the match up itself, the scripted player steps into
// it as the lobby will: the match's figures into the profile, the game screen
// shown, the player fresh for the match. It stands aside once the lobby's own
// handler has moved the player out of the lobby.
class MatchEntry : public Protocol::IMessageReceiver {
 public:
  explicit MatchEntry(std::unique_ptr<IMessageReceiver> lobby) : lobby_(std::move(lobby)) {}
  void on_recv(Kestrel::CPacket& msg) override {
    Kestrel::CPacket copy = msg;
    if (lobby_) lobby_->on_recv(msg);
    if (msg.protocol_id != static_cast<int16_t>(PROTOCOL::LOBBY_MATCH_SUCCESS_NOTIFY)) return;
    auto& play = Data::DataPlay::Instance();
    if (play.player->State != PlayerState::LOBBY) return;
    ++entered;
    play.tempStartUser = copy.pop_int32();
    play.roomOffset.X = copy.pop_int32();
    play.roomOffset.Y = copy.pop_int32();
    play.currentZone.Group = copy.pop_int32();
    play.deactiveZone.clear();
    for (int32_t n = copy.pop_int32(); n > 0; --n) {
      const int32_t x = copy.pop_int32();
      play.deactiveZone.emplace_back(x, copy.pop_int32());
    }
    play.player->State = PlayerState::ZONE;
    if (auto* lobby = engine::Stage::Current()->root().Find(UI::ScenePath::LOBBY)) lobby->SetActive(false);
    play.playTime = 0;
    if (auto* game = play.GetCanvas<UI::CanvasGame>()) game->node().SetActive(true);
    auto& p = *play.player;
    play.isDeath = play.isEnd = false;
    p.IsHide = p.IsStop = p.IsCoolTime = false;
    p.EscapeCount = 3;
    p.MaxHealth = p.Health = 100;
    p.DisposeInit();
  }
  int entered = 0;

 private:
  std::unique_ptr<IMessageReceiver> lobby_;
};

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
    config.network.NODEJS_PORT = server->LookupPort();
    config.network.lookupTimeout = std::chrono::milliseconds(1000);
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
  Data::DataPlay& play() { return Data::DataPlay::Instance(); }
  bool Active(const char* path) {
    engine::Node* n = stage.root().Find(path);
    return n && n->activeInHierarchy();
  }

  TempDir dir;
  std::unique_ptr<RedzoneServer::GameServer> server;
  std::unique_ptr<Data::KeyValueStore> store;
  std::unique_ptr<Data::KeyValueStoreLanguage> language;
  std::unique_ptr<Data::DataText> text;
  engine::HeadlessStage stage{100, 32};
};

TEST_P(WholeMatch, APracticeMatchAgainstBotsEndsInTheResultAndBackInTheLobby) {
  const GameMode mode = GetParam();
  using namespace std::chrono_literals;

  // The title page, then a name for a first start.
  play().record.Tutorial = true;
  ASSERT_TRUE(StepUntil([] { return NetworkManager::HasInstance() && NetworkManager::Instance().connect; }, 5s));
  stage.PressChar(U'x');
  ASSERT_TRUE(Active("Main/Lobby/Pages/NewGame"));
  stage.Type("Walker");
  stage.Press(Key::Enter);
  ASSERT_TRUE(StepUntil([&] { return play().player->State == PlayerState::LOBBY && play().player->ID > 0; }, 5s));

  const Data::Record before = play().record;
  auto& manager = NetworkManager::Instance();
  auto entry = std::make_unique<MatchEntry>(std::move(manager.message_receiver[PlayerState::LOBBY]));
  MatchEntry* entryView = entry.get();
  manager.message_receiver[PlayerState::LOBBY] = std::move(entry);

  // The match request as the lobby's city page sends it: a practice match.
  play().player->Mode = mode;
  play().isPractice = true;
  auto req = Kestrel::CPacket::create(static_cast<int16_t>(PROTOCOL::LOBBY_MATCH_START_REQ));
  req.push(int32_t{0});
  req.push(static_cast<int16_t>(play().player->Class));
  req.push(static_cast<int16_t>(mode));
  req.push(int32_t{0});
  req.push(static_cast<int16_t>(play().player->TeamType));
  req.push(int32_t{1});
  manager.Send(std::move(req));
  ASSERT_TRUE(StepUntil([&] { return play().player->State == PlayerState::ZONE; }, 10s)) << "no match";
  EXPECT_LE(entryView->entered, 1);
  EXPECT_EQ(play().tempStartUser, 4) << "bots fill the match";
  auto* game = play().GetCanvas<UI::CanvasGame>();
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
        ended = ended || play().isEnd;
        died = died || play().isDeath;
        zones.insert(play().player->ZoneID);
        resultShown = resultShown || (game->resultPanel && game->resultPanel->activeInHierarchy());
        if (!play().isEnd && play().player->State == PlayerState::ZONE && ++frames % 48 == 0)
          stage.Press(keys[rng() % 4]);
        return ended && play().player->State == PlayerState::LOBBY;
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
  const auto& record = play().record;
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

INSTANTIATE_TEST_SUITE_P(EveryMode, WholeMatch, ::testing::Values(GameMode::SURVIVAL, GameMode::TEAM, GameMode::ZOMBIE),
                         [](const auto& info) { return std::string(GameStruct::EnumName(info.param)); });

}  // namespace
