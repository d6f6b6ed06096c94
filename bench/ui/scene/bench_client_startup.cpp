// Start-up of the client up to the painted title page, without a terminal:
// the tables (on a worker, as the client reads them), the texts, a fresh save
// store, the scene "Main" and its first paint, in wall-clock time up to the
// paint (waits on the disk count, the tear-down does not); next to it the
// tables alone, and the anchor: pugixml parsing every table file under
// assets/Data and nothing else. The start-up also prints the anchor timed in
// the same run and the ratio to it. The lookup points at a closed port, so no
// server is involved. After the title, the first showing of the lobby's
// menu and of the game screen, from the painted title on (every frame in
// between counted), so work left for later frames shows up there.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <vector>

#include "data/DataGame.h"
#include "data/DataText.h"
#include "data/KeyValueStore.h"
#include "data/KeyValueStoreLanguage.h"
#include "engine/Headless.h"
#include "session/Session.h"
#include "ui/lobby/CanvasLobby.h"
#include "ui/scene/MainScene.h"

namespace {

std::filesystem::path DataDir() { return std::filesystem::path(REDZONE_SOURCE_DIR) / "assets" / "Data"; }

const char* English(const char* name) { return std::string_view(name) == "LANG" ? "en_US.UTF-8" : nullptr; }

using Clock = std::chrono::steady_clock;

std::vector<std::filesystem::path> TableFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(DataDir()))
    if (e.is_regular_file() && e.path().extension() == ".xml") files.push_back(e.path());
  return files;
}

void ParseEveryTable(const std::vector<std::filesystem::path>& files) {
  for (const auto& f : files) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_file(f.c_str()));
  }
}

// Seconds per bare parse of every table, as the median of a few rounds.
double AnchorSeconds(const std::vector<std::filesystem::path>& files) {
  std::vector<double> rounds;
  for (int i = 0; i < 21; ++i) {
    const auto start = Clock::now();
    ParseEveryTable(files);
    rounds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::nth_element(rounds.begin(), rounds.begin() + 10, rounds.end());
  return rounds[10];
}

void BM_BareParseOfEveryTable(benchmark::State& state) {
  const auto files = TableFiles();
  for (auto _ : state) ParseEveryTable(files);
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_BareParseOfEveryTable)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TablesAlone(benchmark::State& state) {
  for (auto _ : state) {
    Data::DataGame game(DataDir());
    benchmark::DoNotOptimize(game.weaponData);
  }
}
BENCHMARK(BM_TablesAlone)->Unit(benchmark::kMillisecond);

// The client up to its painted title, as the client starts: the store, the
// tables and the localization files each come up on workers; the texts of
// the system's language are taken out on the workers too.
struct Client {
  explicit Client(const std::filesystem::path& dir) {
    auto opening = std::async(std::launch::async, [&dir] { return std::make_unique<Data::KeyValueStore>(dir / "save.db"); });
    auto tables = std::async(std::launch::async, [] { return std::make_unique<Data::DataGame>(DataDir()); });
    Data::LocalizationLoader localization(DataDir(), Data::SystemLanguage(English));
    store = opening.get();
    language = std::make_unique<Data::KeyValueStoreLanguage>(*store);
    text = std::make_unique<Data::DataText>(*language, localization, English);
    game = tables.get();
    stage = std::make_unique<engine::HeadlessStage>(80, 24);
    UI::MainSceneConfig config;
    config.store = store.get();
    config.game = game.get();
    config.text = text.get();
    config.network.NODEJS_PORT = 1;  // nobody listens: the lookup fails at once
    UI::RegisterMainScene(stage->stage(), std::move(config));
    stage->stage().LoadScene("Main");
    stage->Step();
    benchmark::DoNotOptimize(stage->Paint());
  }
  // Destroyed in reverse order: the scene before what it uses.
  std::unique_ptr<Data::DataGame> game;
  std::unique_ptr<Data::KeyValueStore> store;
  std::unique_ptr<Data::KeyValueStoreLanguage> language;
  std::unique_ptr<Data::DataText> text;
  std::unique_ptr<engine::HeadlessStage> stage;
};

std::filesystem::path BenchDir() {
  return std::filesystem::temp_directory_path() / ("redzone-bench-" + std::to_string(std::random_device{}()));
}

void BM_StartToTitlePainted(benchmark::State& state) {
  const auto dir = BenchDir();
  double total = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    const auto start = Clock::now();
    auto client = std::make_unique<Client>(dir);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  std::filesystem::remove_all(dir);
  const double anchor = AnchorSeconds(TableFiles());
  state.counters["anchor_ms"] = anchor * 1000;
  state.counters["x_anchor"] = total / static_cast<double>(state.iterations()) / anchor;
}
BENCHMARK(BM_StartToTitlePainted)->Unit(benchmark::kMillisecond)->UseManualTime();

// From the painted title to a painted screen: the frame after the title, then
// `show` and the frame that draws it.
template <typename Show>
void TitleTo(benchmark::State& state, Show show) {
  const auto dir = BenchDir();
  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    auto client = std::make_unique<Client>(dir);
    const auto start = Clock::now();
    client->stage->Step();
    show(Redzone::Session::Current());
    client->stage->Step();
    benchmark::DoNotOptimize(client->stage->Paint());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::filesystem::remove_all(dir);
}

void BM_TitleToLobbyMenuPainted(benchmark::State& state) {
  TitleTo(state, [](Redzone::Session& session) { session.lobby->ShowPageMenu(); });
}
BENCHMARK(BM_TitleToLobbyMenuPainted)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_TitleToGameScreenPainted(benchmark::State& state) {
  TitleTo(state, [](Redzone::Session& session) { session.lobby->ToGame(); });
}
BENCHMARK(BM_TitleToGameScreenPainted)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
