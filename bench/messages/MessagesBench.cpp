// Writing and reading a zone's contents through the catalogue, against the
// same fields pushed and popped one by one.

#include <benchmark/benchmark.h>

#include "messages/Messages.h"
#include "messages/RoundTrip.h"

namespace {

using namespace Messages;

// A busy zone: twelve items, three creatures, one fight.
ZoneDataRes BusyZone() {
  ZoneDataRes m{.zoneId = 1203, .redZone = 0};
  // IDs run from 100 to 111 and indexes from 5000 to 5011. The values are positional, so they
  // depend on the member order of ZoneItem.
  for (int i = 0; i < 12; ++i)
    m.items.push_back({100 + i, 5000 + i, GameStruct::ItemType::WEAPON, GameStruct::ConsumableType::NONE, 1, 40.0f,
                       2.5f, 3, 0});
  m.npcKinds = {4, 4, 9};
  m.battles.push_back({"NPC_WOLF", 0, "Kim", 1});
  return m;
}

void BM_ZoneDataBuild(benchmark::State& state) {
  const ZoneDataRes m = BusyZone();
  for (auto _ : state) {
    auto p = m.Build();
    benchmark::DoNotOptimize(p.position);
  }
}
BENCHMARK(BM_ZoneDataBuild);

// The counterpart of BM_ZoneDataBuild, written field by field. BusyZone takes 120 pushes: 2 for
// the zone, 1 + 12 x 9 for the items, 1 + 3 for the creatures and 1 + 4 for the fight. A field
// added to the message has to be added here too, or the two no longer do the same work.
void BM_ZoneDataBuildByHand(benchmark::State& state) {
  const ZoneDataRes m = BusyZone();
  for (auto _ : state) {
    auto p = Kestrel::CPacket::create(static_cast<std::int16_t>(PROTOCOL::ZONE_DATA_RES));
    p.push(m.zoneId);
    p.push(m.redZone);
    // A list goes out as its length, then its elements; the hand-written reader has only this
    // count to tell where the list ends.
    p.push(static_cast<std::int32_t>(m.items.size()));
    for (const auto& i : m.items) {
      p.push(i.ID);
      p.push(i.Index);
      p.push(static_cast<std::int32_t>(i.Type));
      p.push(static_cast<std::int32_t>(i.ConsumType));
      p.push(i.Count);
      p.push_float(i.Durability);
      p.push_float(i.Weight);
      p.push(i.BulletID);
      p.push(i.IsSupply);
    }
    p.push(static_cast<std::int32_t>(m.npcKinds.size()));
    for (const auto k : m.npcKinds) p.push(k);
    p.push(static_cast<std::int32_t>(m.battles.size()));
    for (const auto& b : m.battles) {
      p.push(b.firstName);
      p.push(b.firstIsPlayer);
      p.push(b.secondName);
      p.push(b.secondIsPlayer);
    }
    benchmark::DoNotOptimize(p.position);
  }
}
BENCHMARK(BM_ZoneDataBuildByHand);

void BM_ZoneDataRead(benchmark::State& state) {
  const auto built = BusyZone().Build();
  const auto payload = Payload(built);
  const auto frame = ReceivedFrame(static_cast<std::int16_t>(PROTOCOL::ZONE_DATA_RES), payload);
  for (auto _ : state) {
    // Popping moves through the packet, so each pass starts from a fresh copy of the unread frame.
    // The hand-written reader copies too, which puts that cost on both sides.
    auto p = frame;
    ZoneDataRes m;
    benchmark::DoNotOptimize(m.Read(p).ok);
  }
}
BENCHMARK(BM_ZoneDataRead);

// Reads a frame made by Build(), not by the hand-written builder, so the pops must follow the
// catalogue's own field order and types.
void BM_ZoneDataReadByHand(benchmark::State& state) {
  const auto built = BusyZone().Build();
  const auto payload = Payload(built);
  const auto frame = ReceivedFrame(static_cast<std::int16_t>(PROTOCOL::ZONE_DATA_RES), payload);
  for (auto _ : state) {
    auto p = frame;
    ZoneDataRes m;
    m.zoneId = p.pop_int32();
    m.redZone = p.pop_int32();
    // n is popped once, before the first item; a count of 0 leaves the list empty.
    for (std::int32_t i = 0, n = p.pop_int32(); i < n; ++i) {
      ZoneItem item;
      item.ID = p.pop_int32();
      item.Index = p.pop_int32();
      item.Type = static_cast<GameStruct::ItemType>(p.pop_int32());
      item.ConsumType = static_cast<GameStruct::ConsumableType>(p.pop_int32());
      item.Count = p.pop_int32();
      item.Durability = p.pop_float();
      item.Weight = p.pop_float();
      item.BulletID = p.pop_int32();
      item.IsSupply = p.pop_int32();
      m.items.push_back(item);
    }
    for (std::int32_t i = 0, n = p.pop_int32(); i < n; ++i) m.npcKinds.push_back(p.pop_int32());
    for (std::int32_t i = 0, n = p.pop_int32(); i < n; ++i) {
      ZoneBattle b;
      b.firstName = p.pop_string();
      b.firstIsPlayer = p.pop_int32();
      b.secondName = p.pop_string();
      b.secondIsPlayer = p.pop_int32();
      m.battles.push_back(b);
    }
    benchmark::DoNotOptimize(m.zoneId);
  }
}
BENCHMARK(BM_ZoneDataReadByHand);

}  // namespace
