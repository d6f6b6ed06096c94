// What an object<T> costs, each beside the floor it is measured against in
// the same run:
//  - decode (inflate included) of a received Item or NearZone, against a
//    bare inflate of the same bytes on a reused stream;
//  - the server's write and compress of one NearZone, against a bare
//    deflate of the same record bytes on a reused stream.
// A summary table with the ratios is printed after the runs. CPU time is
// compared: it is steadier than wall time on a shared machine.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "nrbf/Deflate.h"
#include "nrbf/GameRecords.h"
#include "nrbf/Reader.h"

// Heap allocations through operator new, to show what a decode allocates.
namespace {
std::atomic<std::uint64_t> gNews{0};
}
void* operator new(std::size_t n) {
  gNews.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using Bytes = std::vector<std::uint8_t>;
using GameStruct::Direction;

Bytes Fixture(const std::string& name) {
  const std::string path = std::string(REDZONE_FIXTURES_DIR) + "/nrbf/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

GameStruct::NearZone Zone(std::initializer_list<std::pair<const Direction, std::int32_t>> near) {
  GameStruct::NearZone zone;
  zone.Near = near;
  return zone;
}

GameStruct::Item Item(GameStruct::ItemType type, GameStruct::ConsumableType consumable,
                      std::int32_t id, std::int32_t count, float durability, float weight) {
  GameStruct::Item item;
  item.Index = 90001;
  item.Type = type;
  item.ConsumType = consumable;
  item.ID = id;
  item.Count = count;
  item.Durability = durability;
  item.Weight = weight;
  return item;
}

// Deflated records as they arrive: the runtime's own and our server's.
struct Received {
  std::string name;
  Bytes deflated;
};

std::vector<Received> NearZones() {
  return {{"nearzone_empty", Fixture("nearzone_empty.deflate")},
          {"nearzone_3", Fixture("nearzone_3.deflate")},
          {"server_corner_2",
           Nrbf::CompressNearZone(Zone({{Direction::RIGHT, 1002}, {Direction::DOWN, 1008}}))},
          {"server_inner_4", Nrbf::CompressNearZone(Zone({{Direction::LEFT, 1015},
                                                          {Direction::RIGHT, 1017},
                                                          {Direction::UP, 1009},
                                                          {Direction::DOWN, 1023}}))}};
}

std::vector<Received> Items() {
  using GameStruct::ConsumableType;
  using GameStruct::ItemType;
  return {
      {"item_weapon", Fixture("item_weapon.deflate")},
      {"server_medkit", Nrbf::CompressItem(Item(ItemType::CONSUMABLE, ConsumableType::MEDICAL_KIT,
                                                3, 2, 1.0f, 0.5f))},
      {"server_armour",
       Nrbf::CompressItem(Item(ItemType::ARMOR, ConsumableType::NONE, 4, 1, 87.5f, 6.0f))}};
}

// Runs `body` per iteration and reports the operator-new calls per iteration.
template <class Body>
void Counted(benchmark::State& state, Body body) {
  const std::uint64_t before = gNews.load(std::memory_order_relaxed);
  for (auto _ : state) body(state);
  const double news = static_cast<double>(gNews.load(std::memory_order_relaxed) - before);
  state.counters["allocs"] = news / static_cast<double>(state.iterations());
}

// The anchors' streams, set up once like the library's own.
struct Inflater {
  z_stream zs{};
  Inflater() {
    if (inflateInit2(&zs, -15) != Z_OK) throw std::runtime_error("inflateInit2");
  }
  ~Inflater() { inflateEnd(&zs); }
};

struct Deflater {
  z_stream zs{};
  Deflater() {
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("deflateInit2");
  }
  ~Deflater() { deflateEnd(&zs); }
};

void BareInflate(benchmark::State& state, const Bytes& deflated) {
  Inflater z;
  std::uint8_t out[4096];
  Counted(state, [&](benchmark::State& s) {
    inflateReset(&z.zs);
    z.zs.next_in = const_cast<Bytef*>(deflated.data());
    z.zs.avail_in = static_cast<uInt>(deflated.size());
    z.zs.next_out = out;
    z.zs.avail_out = sizeof out;
    if (inflate(&z.zs, Z_FINISH) != Z_STREAM_END) s.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  });
}

void BareDeflate(benchmark::State& state, const Bytes& record) {
  Deflater z;
  Bytes out(deflateBound(&z.zs, static_cast<uLong>(record.size())));
  Counted(state, [&](benchmark::State& s) {
    deflateReset(&z.zs);
    z.zs.next_in = const_cast<Bytef*>(record.data());
    z.zs.avail_in = static_cast<uInt>(record.size());
    z.zs.next_out = out.data();
    z.zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z.zs, Z_FINISH) != Z_STREAM_END) s.SkipWithError("deflate failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  });
}

struct Row {
  std::string label, ours, anchor;
};

// Keeps every run's CPU time per iteration for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With --benchmark_repetitions the median stands for the row.
    for (const Run& r : runs)
      if (!r.error_occurred) cpuNs_[r.benchmark_name()] = r.GetAdjustedCPUTime();
  }
  void Summary(const std::vector<Row>& rows) const {
    std::printf("\n%-44s %12s %12s %8s\n", "row (CPU ns per op)", "ours", "anchor", "ratio");
    for (const Row& row : rows) {
      const double* o = Find(row.ours);
      const double* a = Find(row.anchor);
      if (!o || !a) continue;  // filtered out
      std::printf("%-44s %12.0f %12.0f %7.2fx\n", row.label.c_str(), *o, *a, *o / *a);
    }
  }

 private:
  const double* Find(const std::string& name) const {
    for (const std::string& key : {name + "_median", name}) {
      const auto it = cpuNs_.find(key);
      if (it != cpuNs_.end()) return &it->second;
    }
    return nullptr;
  }

  std::map<std::string, double> cpuNs_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<Row> rows;
  // Registered here so the fixtures live as long as the runs.
  static const std::vector<Received> zones = NearZones(), items = Items();

  for (const Received& r : zones) {
    const std::string ours = "Decode/NearZone/" + r.name, anchor = "Inflate/NearZone/" + r.name;
    benchmark::RegisterBenchmark(ours.c_str(), [&r](benchmark::State& state) {
      Counted(state, [&](benchmark::State& s) {
        GameStruct::NearZone zone;
        if (!Nrbf::DecodeDeflatedNearZone(r.deflated, zone)) s.SkipWithError("decode failed");
        benchmark::DoNotOptimize(zone.Near.size());
      });
    });
    benchmark::RegisterBenchmark(anchor.c_str(),
                                 [&r](benchmark::State& state) { BareInflate(state, r.deflated); });
    rows.push_back({"decode NearZone " + r.name, ours, anchor});
  }
  for (const Received& r : items) {
    const std::string ours = "Decode/Item/" + r.name, anchor = "Inflate/Item/" + r.name;
    benchmark::RegisterBenchmark(ours.c_str(), [&r](benchmark::State& state) {
      Counted(state, [&](benchmark::State& s) {
        GameStruct::Item item;
        if (!Nrbf::DecodeDeflatedItem(r.deflated, item)) s.SkipWithError("decode failed");
        benchmark::DoNotOptimize(item.Index);
      });
    });
    benchmark::RegisterBenchmark(anchor.c_str(),
                                 [&r](benchmark::State& state) { BareInflate(state, r.deflated); });
    rows.push_back({"decode Item " + r.name, ours, anchor});
  }

  // The server's side: a zone record written and compressed from scratch
  // (what a match pays before its cache holds the zone).
  static const std::vector<std::pair<std::string, GameStruct::NearZone>> sent = {
      {"2", Zone({{Direction::RIGHT, 1002}, {Direction::DOWN, 1008}})},
      {"3", Zone({{Direction::LEFT, 1015}, {Direction::RIGHT, 1017}, {Direction::UP, 1009}})},
      {"4", Zone({{Direction::LEFT, 1015},
                  {Direction::RIGHT, 1017},
                  {Direction::UP, 1009},
                  {Direction::DOWN, 1023}})}};
  static std::vector<Bytes> records;
  for (const auto& [n, zone] : sent) records.push_back(Nrbf::EncodeNearZone(zone));
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const std::string ours = "Encode/NearZone/" + sent[i].first;
    const std::string anchor = "Deflate/NearZone/" + sent[i].first;
    const GameStruct::NearZone* zone = &sent[i].second;
    const Bytes* record = &records[i];
    benchmark::RegisterBenchmark(ours.c_str(), [zone](benchmark::State& state) {
      Counted(state,
              [&](benchmark::State&) { benchmark::DoNotOptimize(Nrbf::CompressNearZone(*zone)); });
    });
    benchmark::RegisterBenchmark(
        anchor.c_str(), [record](benchmark::State& state) { BareDeflate(state, *record); });
    rows.push_back({"write+compress NearZone, " + sent[i].first + " neighbours", ours, anchor});
  }

  // Where the time went before the direct reader: the general reader alone.
  static Bytes inflated;
  Nrbf::Decompress(zones.back().deflated, inflated);
  benchmark::RegisterBenchmark(
      "GeneralReader/NearZone/server_inner_4", [](benchmark::State& state) {
        Counted(state, [](benchmark::State& s) {
          GameStruct::NearZone zone;
          Nrbf::Document doc;
          if (!Nrbf::TryParse(inflated, doc) || !Nrbf::ReadNearZone(doc, zone))
            s.SkipWithError("decode failed");
          benchmark::DoNotOptimize(zone.Near.size());
        });
      });

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary(rows);
  benchmark::Shutdown();
  return 0;
}
