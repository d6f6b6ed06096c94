// What an object<T> costs, each beside the floor it is measured against in
// the same run:
//  - decode (inflate included) of a received Item or NearZone, against a
//    bare inflate of the same bytes on a reused stream;
//  - the server's write and compress of one NearZone, against a bare
//    deflate of the same record bytes on a reused stream.
// Each side runs alone (with the allocations it makes), then both in
// alternating batches; the summary after the runs gives each row's figures
// and ratio from those paired runs. CPU time is compared: it is steadier
// than wall time on a shared machine.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CountingNew.h"
#include "nrbf/Deflate.h"
#include "nrbf/GameRecords.h"
#include "nrbf/Reader.h"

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
  const std::uint64_t before = NrbfBench::NewCalls();
  for (auto _ : state) body(state);
  const double news = static_cast<double>(NrbfBench::NewCalls() - before);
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

using Op = std::function<bool()>;  // one operation; false when it failed

Op BareInflate(const Bytes& deflated) {
  auto z = std::make_shared<Inflater>();
  return [z, &deflated] {
    std::uint8_t out[4096];
    inflateReset(&z->zs);
    z->zs.next_in = const_cast<Bytef*>(deflated.data());
    z->zs.avail_in = static_cast<uInt>(deflated.size());
    z->zs.next_out = out;
    z->zs.avail_out = sizeof out;
    const bool ok = inflate(&z->zs, Z_FINISH) == Z_STREAM_END;
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    return ok;
  };
}

Op BareDeflate(const Bytes& record) {
  auto z = std::make_shared<Deflater>();
  auto out = std::make_shared<Bytes>(deflateBound(&z->zs, static_cast<uLong>(record.size())));
  return [z, out, &record] {
    deflateReset(&z->zs);
    z->zs.next_in = const_cast<Bytef*>(record.data());
    z->zs.avail_in = static_cast<uInt>(record.size());
    z->zs.next_out = out->data();
    z->zs.avail_out = static_cast<uInt>(out->size());
    const bool ok = deflate(&z->zs, Z_FINISH) == Z_STREAM_END;
    benchmark::DoNotOptimize(out->data());
    benchmark::ClobberMemory();
    return ok;
  };
}

void Single(benchmark::State& state, const Op& op) {
  Counted(state, [&](benchmark::State& s) {
    if (!op()) s.SkipWithError("operation failed");
  });
}

double ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Ours and the anchor in alternating batches, so a change in the machine's
// load hits both alike: per-op CPU time of each and the median of the
// batches' ratios.
void Paired(benchmark::State& state, const Op& ours, const Op& anchor) {
  constexpr int kBatch = 16;
  std::vector<double> ratios;
  double oursNs = 0, anchorNs = 0;
  bool flip = false;
  for (auto _ : state) {
    double took[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
      const bool isOurs = (side == 0) != flip;
      const Op& op = isOurs ? ours : anchor;
      const double start = ThreadCpuNs();
      for (int i = 0; i < kBatch; ++i)
        if (!op()) state.SkipWithError("operation failed");
      took[isOurs ? 0 : 1] = ThreadCpuNs() - start;
    }
    flip = !flip;
    oursNs += took[0];
    anchorNs += took[1];
    if (took[1] > 0) ratios.push_back(took[0] / took[1]);
  }
  if (ratios.empty()) return;
  std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2),
                   ratios.end());
  const double ops = static_cast<double>(state.iterations()) * kBatch;
  state.counters["ours_ns"] = oursNs / ops;
  state.counters["anchor_ns"] = anchorNs / ops;
  state.counters["ratio"] = ratios[ratios.size() / 2];
}

// Reports every run and keeps the paired rows' counters for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || !r.counters.count("ratio")) continue;
      rows_[r.benchmark_name()] = {r.counters.at("ours_ns").value, r.counters.at("anchor_ns").value,
                                   r.counters.at("ratio").value};
    }
  }
  // One line per row; with --benchmark_repetitions the median run stands.
  void Summary(const std::vector<std::string>& names) const {
    std::printf("\n%-50s %10s %10s %7s\n", "row (CPU ns per op, same run)", "ours", "anchor",
                "ratio");
    for (const std::string& name : names) {
      const Figures* f = Find(name);
      if (!f) continue;  // filtered out
      std::printf("%-50s %10.0f %10.0f %6.2fx\n", name.c_str(), f->ours, f->anchor, f->ratio);
    }
  }

 private:
  struct Figures {
    double ours = 0, anchor = 0, ratio = 0;
  };
  const Figures* Find(const std::string& name) const {
    for (const std::string& key : {name + "_median", name}) {
      const auto it = rows_.find(key);
      if (it != rows_.end()) return &it->second;
    }
    return nullptr;
  }

  std::map<std::string, Figures> rows_;
};

// Registers ours and the anchor alone (with their allocations) and the pair.
void Register(std::vector<std::string>& rows, const std::string& ours, const std::string& anchor,
              const std::string& row, Op oursOp, Op anchorOp) {
  benchmark::RegisterBenchmark(ours.c_str(), [oursOp](benchmark::State& s) { Single(s, oursOp); });
  benchmark::RegisterBenchmark(anchor.c_str(),
                               [anchorOp](benchmark::State& s) { Single(s, anchorOp); });
  const std::string pair = "Pair/" + row;
  benchmark::RegisterBenchmark(
      pair.c_str(), [oursOp, anchorOp](benchmark::State& s) { Paired(s, oursOp, anchorOp); });
  rows.push_back(pair);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> rows;
  // Static: the operations keep references to these.
  static const std::vector<Received> zones = NearZones(), items = Items();

  for (const Received& r : zones) {
    Register(
        rows, "Decode/NearZone/" + r.name, "Inflate/NearZone/" + r.name,
        "decode NearZone " + r.name,
        [&r] {
          GameStruct::NearZone zone;
          const bool ok = Nrbf::DecodeDeflatedNearZone(r.deflated, zone);
          benchmark::DoNotOptimize(zone.Near.size());
          return ok;
        },
        BareInflate(r.deflated));
  }
  for (const Received& r : items) {
    Register(
        rows, "Decode/Item/" + r.name, "Inflate/Item/" + r.name, "decode Item " + r.name,
        [&r] {
          GameStruct::Item item;
          const bool ok = Nrbf::DecodeDeflatedItem(r.deflated, item);
          benchmark::DoNotOptimize(item.Index);
          return ok;
        },
        BareInflate(r.deflated));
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
    const GameStruct::NearZone* zone = &sent[i].second;
    Register(
        rows, "Encode/NearZone/" + sent[i].first, "Deflate/NearZone/" + sent[i].first,
        "write+compress NearZone, " + sent[i].first + " neighbours",
        [zone] {
          const Bytes out = Nrbf::CompressNearZone(*zone);
          benchmark::DoNotOptimize(out.data());
          return !out.empty();
        },
        BareDeflate(records[i]));
  }

  // Where the time went before the direct reader: the general reader alone.
  static Bytes inflated;
  Nrbf::Decompress(zones.back().deflated, inflated);
  benchmark::RegisterBenchmark(
      "GeneralReader/NearZone/server_inner_4", [](benchmark::State& state) {
        Single(state, [] {
          GameStruct::NearZone zone;
          Nrbf::Document doc;
          return Nrbf::TryParse(inflated, doc) && Nrbf::ReadNearZone(doc, zone);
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
