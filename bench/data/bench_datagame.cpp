// Start-up cost of the static data: loading every shipped table into DataGame,
// next to pugixml alone parsing the same files, so the loader's own share shows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "data/DataGame.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDataDir = fs::path(REDZONE_SOURCE_DIR) / "assets" / "Data";

// The files DataGame reads (the localization tables belong to the text holder).
std::vector<fs::path> TableFiles() {
  std::vector<fs::path> files;
  for (const char* name : {"armor", "bullet", "parts", "vehicle", "weapon", "desc_group", "consumable", "class",
                           "npc", "npc_desc", "insult", "level"})
    files.push_back(kDataDir / (std::string(name) + ".xml"));
  for (const int32_t g : Data::DataGame::kGroups) {
    files.push_back(kDataDir / "Zone" / std::to_string(g) / "zone.xml");
    files.push_back(kDataDir / "Zone" / std::to_string(g) / "map.xml");
  }
  return files;
}

void BM_LoadAllTables(benchmark::State& state) {
  for (auto _ : state) {
    Data::DataGame data(kDataDir);
    benchmark::DoNotOptimize(data.weaponData.size());
  }
}
BENCHMARK(BM_LoadAllTables)->Unit(benchmark::kMicrosecond);

void BM_PugixmlParseOnly(benchmark::State& state) {
  const auto files = TableFiles();
  for (auto _ : state) {
    for (const fs::path& f : files) {
      pugi::xml_document doc;
      benchmark::DoNotOptimize(doc.load_file(f.c_str()));
    }
  }
}
BENCHMARK(BM_PugixmlParseOnly)->Unit(benchmark::kMicrosecond);

void BM_GetDescGroup(benchmark::State& state) {
  Data::DataGame data(kDataDir);
  data.SeedRandom(1);
  const std::string group = data.GetWeapon(30).NormalAlias;
  for (auto _ : state) benchmark::DoNotOptimize(data.GetDescGroup(group));
}
BENCHMARK(BM_GetDescGroup);

}  // namespace
