// Start-up of the client up to the painted title page, without a terminal:
// the tables, the texts, the save store, the scene "Main" and its first
// paint; next to it the tables alone. The lookup points at a closed port,
// so no server is involved.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "data/DataGame.h"
#include "data/DataText.h"
#include "data/KeyValueStore.h"
#include "data/KeyValueStoreLanguage.h"
#include "engine/Headless.h"
#include "ui/scene/MainScene.h"

namespace {

std::filesystem::path DataDir() { return std::filesystem::path(REDZONE_SOURCE_DIR) / "assets" / "Data"; }

const char* English(const char* name) { return std::string_view(name) == "LANG" ? "en_US.UTF-8" : nullptr; }

void BM_TablesAlone(benchmark::State& state) {
  for (auto _ : state) {
    Data::DataGame game(DataDir());
    benchmark::DoNotOptimize(game.weaponData);
  }
}
BENCHMARK(BM_TablesAlone)->Unit(benchmark::kMillisecond);

void BM_StartToTitlePainted(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("redzone-bench-" + std::to_string(std::random_device{}()));
  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    Data::DataGame game(DataDir());
    Data::KeyValueStore store(dir / "save.db");
    Data::KeyValueStoreLanguage language(store);
    Data::DataText text(language, DataDir(), English);
    engine::HeadlessStage stage(80, 24);
    UI::MainSceneConfig config;
    config.store = &store;
    config.game = &game;
    config.network.NODEJS_PORT = 1;  // nobody listens: the lookup fails at once
    UI::RegisterMainScene(stage.stage(), std::move(config));
    stage.stage().LoadScene("Main");
    stage.Step();
    benchmark::DoNotOptimize(stage.Paint());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartToTitlePainted)->Unit(benchmark::kMillisecond);

}  // namespace
