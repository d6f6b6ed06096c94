// Decoding an object<T> from its deflated bytes, inflate included: what the
// client pays per received Item or NearZone.

#include <benchmark/benchmark.h>

#include "nrbf/Deflate.h"
#include "nrbf/GameRecords.h"

namespace {

std::vector<std::uint8_t> DeflatedItem() {
  GameStruct::Item item;
  item.Index = 4242;
  item.Type = GameStruct::ItemType::WEAPON;
  item.BulletID = 3;
  item.ID = 17;
  item.Count = 1;
  item.Durability = 12.5f;
  item.Weight = 3.25f;
  item.IsSupply = true;
  return Nrbf::Compress(Nrbf::EncodeItem(item));
}

std::vector<std::uint8_t> DeflatedZone() {
  GameStruct::NearZone zone;
  zone.Near = {{GameStruct::Direction::LEFT, 101},
               {GameStruct::Direction::RIGHT, 103},
               {GameStruct::Direction::UP, 3},
               {GameStruct::Direction::DOWN, 205}};
  return Nrbf::Compress(Nrbf::EncodeNearZone(zone));
}

void BM_DecodeItem(benchmark::State& state) {
  const auto bytes = DeflatedItem();
  for (auto _ : state) {
    GameStruct::Item item;
    if (!Nrbf::DecodeDeflatedItem(bytes, item)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(item.Index);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeItem);

void BM_DecodeNearZone4(benchmark::State& state) {
  const auto bytes = DeflatedZone();
  for (auto _ : state) {
    GameStruct::NearZone zone;
    if (!Nrbf::DecodeDeflatedNearZone(bytes, zone)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(zone.Near.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeNearZone4);

// The same without the inflate, to see where the time goes.
void BM_DecodeNearZone4Inflated(benchmark::State& state) {
  std::vector<std::uint8_t> record;
  Nrbf::Decompress(DeflatedZone(), record);
  for (auto _ : state) {
    GameStruct::NearZone zone;
    if (!Nrbf::DecodeNearZone(record, zone)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(zone.Near.size());
  }
}
BENCHMARK(BM_DecodeNearZone4Inflated);

// The server side: build and compress one record.
void BM_EncodeNearZone4(benchmark::State& state) {
  GameStruct::NearZone zone;
  zone.Near = {{GameStruct::Direction::LEFT, 101},
               {GameStruct::Direction::RIGHT, 103},
               {GameStruct::Direction::UP, 3},
               {GameStruct::Direction::DOWN, 205}};
  for (auto _ : state) benchmark::DoNotOptimize(Nrbf::Compress(Nrbf::EncodeNearZone(zone)));
}
BENCHMARK(BM_EncodeNearZone4);

}  // namespace
