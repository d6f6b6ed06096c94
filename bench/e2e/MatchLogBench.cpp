// How far the game log trails a whole practice match: the scene "Main"
// stepped headless with a fixed frame time against the real server with its
// match engine and bots, in the normal profile. The match shard is stepped
// by the same clock as the scene, so a match of many minutes runs in
// seconds. For every row of the game log the time it was queued and the
// time its last character was typed are kept; the figures are the lag
// (p50, p95, maximum, in seconds of match time), the same for the rows that
// never waited while a progress bar (a move, mostly) held the queue, the
// share of awareness lines (who is near, who moves, fighting nearby) that
// repeat the line before, and how long the player's match lasted.
// REDZONE_BENCH_ROWS=1 prints every row with its lag, the bars, the moves
// and the queue on each arrival.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "data/DataText.h"
#include "data/KeyValueStore.h"
#include "data/KeyValueStoreLanguage.h"
#include "engine/Headless.h"
#include "protocol/NetworkManager.h"
#include "server/GameServer.h"
#include "server/ServerMatchEngine.h"
#include "server/ServerTables.h"
#include "server/match/MatchSettings.h"
#include "server/match/WorldFromData.h"
#include "session/Session.h"
#include "ui/game/CanvasGame.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/scene/MainScene.h"

#include <spdlog/spdlog.h>

namespace {

using engine::Key;
using GameStruct::GameMode;
using GameStruct::PlayerState;

std::filesystem::path DataDir() { return std::filesystem::path(REDZONE_SOURCE_DIR) / "assets" / "Data"; }
const char* English(const char* name) { return std::string_view(name) == "LANG" ? "en_US.UTF-8" : nullptr; }

Data::DataGame& Game() {
  static Data::DataGame game(DataDir());
  return game;
}

struct Figures {
  std::vector<double> lags;
  // Rows that waited while a progress bar held the queue, and the others.
  std::vector<double> heldLags, freeLags;
  int awareness = 0;
  int repeats = 0;
  double matchSeconds = 0;
  bool died = false;
  bool ended = false;
};

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

class PracticeMatch {
 public:
  PracticeMatch(GameMode mode, uint64_t seed) : mode_(mode), seed_(seed) {
    spdlog::set_level(spdlog::level::warn);
    std::filesystem::create_directories(dir_);
    RedzoneServer::ServerSettings settings;
    settings.bind = "127.0.0.1";
    settings.port = 0;
    settings.lookupPort = 0;
    settings.db = dir_ / "server.db";
    settings.match.seed = seed;
    auto engine = std::make_unique<RedzoneMatch::ServerMatchEngine>(
        RedzoneMatch::WorldFromData(Game()), RedzoneMatch::MatchSettings::Normal(), seed, false);
    engine_ = engine.get();
    tick_ = engine_->Settings().tickSeconds;
    std::shared_ptr<const Data::DataGame> tables(&Game(), [](const Data::DataGame*) {});
    server_ = std::make_unique<RedzoneServer::GameServer>(settings, RedzoneServer::MakeLobbyTables(tables),
                                                          std::move(engine));
    server_->Start();

    store_ = std::make_unique<Data::KeyValueStore>(dir_ / "save.db");
    language_ = std::make_unique<Data::KeyValueStoreLanguage>(*store_);
    text_ = std::make_unique<Data::DataText>(*language_, DataDir(), English);
    UI::MainSceneConfig config;
    config.store = store_.get();
    config.game = &Game();
    config.text = text_.get();
    config.network.NODEJS_PORT = server_->LookupPort();
    config.network.lookupTimeout = std::chrono::milliseconds(2000);
    UI::RegisterMainScene(stage_.stage(), std::move(config));
    stage_.stage().LoadScene("Main");
    Frame();
  }


  Figures Play() {
    Figures f;
    auto& profile = Redzone::Session::Current().Profile();
    auto& match = Redzone::Session::Current().Match();
    profile.record.Tutorial = true;
    if (!Until([] {
    auto* network = Redzone::Find(&Redzone::Session::network);
    return network && network->connect;
  },
               60))
      throw std::runtime_error("no connection");
    Act([&] { stage_.PressChar(U'x'); });
    Act([&] { stage_.Type("Walker"); });
    Act([&] { stage_.Press(Key::Enter); });
    if (!Until([&] { return match.player->State == PlayerState::LOBBY && match.player->ID > 0; }, 60))
      throw std::runtime_error("no login");
    Act([&] { stage_.PressChar(U'p'); });
    Act([&] { stage_.PressChar(static_cast<char32_t>(U'1' + static_cast<int>(mode_))); });
    Frame();
    Act([&] { stage_.PressChar(U's'); });
    if (!Until([&] { return match.player->State == PlayerState::ZONE; }, 60)) throw std::runtime_error("no match");

    UI::ScrollCtrl* log = Redzone::Session::Current().Log(PlayerState::ZONE);
    std::string previous;
    const bool verbose = std::getenv("REDZONE_BENCH_ROWS") != nullptr;
    // Progress bars (travel, mostly) as they ran, by the log's clock: they
    // hold the queue whatever its pace.
    std::vector<std::pair<double, double>> bars;
    log->onShown = [&](const UI::ScrollData& e) {
      if (e.queuedAt < 0) return;
      const double lag = log->clock - e.queuedAt;
      f.lags.push_back(lag);
      const bool held = std::any_of(bars.begin(), bars.end(), [&](const auto& b) {
        return b.first < log->clock && b.second > e.queuedAt;
      });
      (held ? f.heldLags : f.freeLags).push_back(lag);
      if (verbose)
        std::fprintf(stderr, "%8.2f lag %6.2f %s%d %s\n", log->clock, log->clock - e.queuedAt, e.awareness ? "A" : " ",
                     static_cast<int>(e.type), e.text.c_str());
      if (e.type != UI::ScrollType::TEXT) return;
      if (e.awareness) {
        ++f.awareness;
        if (e.text == previous) ++f.repeats;
      }
      previous = e.text;
    };

    // A player who reads what the log has to say, looks at it for a few
    // seconds more and then walks on; the fights, the red zone and the
    // bombing come by themselves.
    std::mt19937 rng(static_cast<unsigned>(seed_) * 7 + static_cast<unsigned>(mode_));
    const Key keys[] = {Key::Left, Key::Right, Key::Up, Key::Down};
    const double start = stage_.stage().time();
    double readUntil = -1;
    double lastMove = start;
    bool barShown = false;
    int32_t zoneShown = 0;
    // The match is over for the player, and what the log still held is typed.
    Until(
        [&] {
          f.died = f.died || match.isDeath;
          if (!f.ended && match.isEnd) {
            f.ended = true;
            f.matchSeconds = match.playTime;
          }
          const double now = stage_.stage().time();
          const bool idle = log->Remaining() == 0 && !log->progressText;
          const bool canMove = !match.isEnd && match.player->State == PlayerState::ZONE && !log->progressText;
          if (!canMove || !idle) {
            readUntil = -1;
          } else if (readUntil < 0) {
            readUntil = now + 2 + static_cast<double>(rng() % 40) / 10;
          }
          // Not forever: after a while in one place the player moves on, read or not.
          const bool bar = static_cast<bool>(log->progressText);
          if (bar && !barShown) bars.push_back({log->clock, 1e300});
          if (!bar && barShown) bars.back().second = log->clock;
          if (verbose && bar != barShown) std::fprintf(stderr, "%8.2f bar %s\n", log->clock, bar ? "on" : "off");
          barShown = bar;
          if (verbose) {
            if (match.player->ZoneID != zoneShown)
            {
              std::fprintf(stderr, "%8.2f zone %d (queue %d)\n", log->clock, match.player->ZoneID, log->Remaining());
              for (const auto& d : log->remainList)
                std::fprintf(stderr, "      q %d %d %.2f %s\n", static_cast<int>(d.type), d.awareness, d.queuedAt, d.text.c_str());
            }
            zoneShown = match.player->ZoneID;
          }
          if (canMove && ((readUntil >= 0 && now >= readUntil) || now - lastMove > 20)) {
            if (verbose) std::fprintf(stderr, "%8.2f move (queue %d)\n", log->clock, log->Remaining());
            stage_.Press(keys[rng() % 4]);
            readUntil = -1;
            lastMove = now;
          }
          return f.ended && (log->Remaining() == 0 || match.player->State == PlayerState::LOBBY);
        },
        2400);
    if (!f.ended) f.matchSeconds = stage_.stage().time() - start;
    log->onShown = nullptr;
    return f;
  }

 private:
  // One frame of the scene, then the shard up to the same time, then a
  // moment for the loopback to carry what either side sent.
  void Frame() {
    stage_.Step();
    Sync();
  }
  void Sync() {
    while (serverClock_ + tick_ <= stage_.stage().time()) {
      engine_->Step();
      serverClock_ += tick_;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  template <class F>
  void Act(F&& f) {
    f();
    Sync();
  }
  // Frames until pred holds or `seconds` of match time have passed.
  template <class P>
  bool Until(P&& pred, double seconds) {
    const double end = stage_.stage().time() + seconds;
    while (!pred()) {
      if (stage_.stage().time() > end) return false;
      Frame();
    }
    return true;
  }

  // Removed last, once the stores in it are closed.
  struct Folder : std::filesystem::path {
    Folder()
        : std::filesystem::path(std::filesystem::temp_directory_path() /
                                ("redzone-bench-match-" + std::to_string(std::random_device{}()))) {}
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(*this, ec);
    }
  };
  Folder dir_;
  GameMode mode_;
  uint64_t seed_;
  RedzoneMatch::ServerMatchEngine* engine_ = nullptr;
  double tick_ = 0.1;
  double serverClock_ = 0;
  std::unique_ptr<RedzoneServer::GameServer> server_;
  std::unique_ptr<Data::KeyValueStore> store_;
  std::unique_ptr<Data::KeyValueStoreLanguage> language_;
  std::unique_ptr<Data::DataText> text_;
  engine::HeadlessStage stage_{100, 32, 1.f / 32.f};
};

// Args: mode (0 SURVIVAL, 1 TEAM, 2 ZOMBIE), seed.
void BM_PracticeMatchLog(benchmark::State& state) {
  const auto mode = static_cast<GameMode>(state.range(0));
  const auto seed = static_cast<uint64_t>(state.range(1));
  Figures f;
  for (auto _ : state) {
    PracticeMatch match(mode, seed);
    f = match.Play();
  }
  state.SetLabel(std::string(GameStruct::EnumName(mode)) + (f.ended ? (f.died ? " death" : " victory") : " unfinished"));
  state.counters["rows"] = static_cast<double>(f.lags.size());
  state.counters["lag_p50"] = Quantile(f.lags, 0.5);
  state.counters["lag_p95"] = Quantile(f.lags, 0.95);
  state.counters["lag_max"] = f.lags.empty() ? 0 : *std::max_element(f.lags.begin(), f.lags.end());
  state.counters["held"] = static_cast<double>(f.heldLags.size());
  state.counters["free_p95"] = Quantile(f.freeLags, 0.95);
  state.counters["free_max"] = f.freeLags.empty() ? 0 : *std::max_element(f.freeLags.begin(), f.freeLags.end());
  state.counters["aware"] = f.awareness;
  state.counters["repeat%"] = f.awareness ? 100.0 * f.repeats / f.awareness : 0;
  state.counters["match_s"] = f.matchSeconds;
}
BENCHMARK(BM_PracticeMatchLog)
    ->ArgsProduct({{0, 1, 2}, {1, 2, 3}})
    ->ArgNames({"mode", "seed"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
