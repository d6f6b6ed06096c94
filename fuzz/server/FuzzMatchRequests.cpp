// One person and a few bots in a fast match; the person's requests come from
// the input. Input: [setup] then frames until the input ends:
//   0x00-0x3f  raw request: [id lo][id hi][length][payload]
//   0x40-0x7f  request built from the match: [id choice][field count]
//              [field choice]..., each field an int32 taken from what the
//              match holds now (zone ids, item indexes, creature and player
//              ids, sniper targets), so deep states are reached quickly
//   0x80-0xef  (op & 0x3f) + 1 ticks
//   0xf0-0xf7  the person leaves the match (as on a disconnect)
//   0xf8-0xff  the person is detached (started a new match elsewhere)
// setup: bits 0-1 mode (SURVIVAL, TEAM, ZOMBIE, tutorial), bits 2-3 class,
// bits 4-6 the number of players (2 to 9).
// Nothing may throw out of the match, every message it sends must be a whole
// frame, and each request that shows the client's loading overlay must be
// answered at once while the person is still listening.

#include <spdlog/spdlog.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "data/DataGame.h"
#include "server/match/MatchShard.h"
#include "server/match/WorldFromData.h"

namespace {

using namespace RedzoneMatch;
using Kestrel::CPacket;

constexpr int32_t kMe = 4242;
constexpr int64_t kMatch = 77;
constexpr size_t kMaxFrames = 400;
constexpr int kMaxTicks = 1500;  // 150 s of match time: fast matches end well before

constexpr std::array kRequests = {
    PROTOCOL::ZONE_PLAYER_MOVE_REQ,   PROTOCOL::ZONE_DATA_REQ,         PROTOCOL::ZONE_PICKUP_ITEM_REQ,
    PROTOCOL::ZONE_DROP_ITEM_REQ,     PROTOCOL::ZONE_MAP_REQ,          PROTOCOL::ZONE_NPC_BATTLE_REQ,
    PROTOCOL::ZONE_SNIPER_SEARCH_REQ, PROTOCOL::ZONE_SNIPER_ATTACK_REQ, PROTOCOL::ZONE_PLAYER_EQUIP_REQ,
    PROTOCOL::ZONE_PLAYER_STOP_REQ,   PROTOCOL::ZONE_PLAYER_HIDE_REQ,  PROTOCOL::BATTLE_ESCAPE_REQ,
    PROTOCOL::SKILL_USE_REQ,          PROTOCOL::SKILL_BOX_REQ,         PROTOCOL::TUTORIAL_PROGRESS_REQ,
    PROTOCOL::TUTORIAL_START_REQ,     PROTOCOL::LOBBY_CHAT_REQ,
};

// The requests the client waits for with its loading overlay up.
bool MustAnswerAtOnce(PROTOCOL id) {
  switch (id) {
    case PROTOCOL::ZONE_PICKUP_ITEM_REQ:
    case PROTOCOL::ZONE_DROP_ITEM_REQ:
    case PROTOCOL::ZONE_MAP_REQ:
    case PROTOCOL::ZONE_NPC_BATTLE_REQ:
    case PROTOCOL::ZONE_SNIPER_ATTACK_REQ:
    case PROTOCOL::ZONE_PLAYER_EQUIP_REQ:
    case PROTOCOL::ZONE_PLAYER_STOP_REQ:
    case PROTOCOL::ZONE_PLAYER_HIDE_REQ:
    case PROTOCOL::BATTLE_ESCAPE_REQ:
    case PROTOCOL::SKILL_BOX_REQ:
    case PROTOCOL::TUTORIAL_START_REQ:
      return true;
    default:
      return false;
  }
}

const WorldPtr& World() {
  static const WorldPtr world = [] {
    Data::DataGame data(REDZONE_SOURCE_DIR "/assets/Data");
    return WorldFromData(data);
  }();
  return world;
}

[[noreturn]] void Fault(const char* what, int id) {
  std::fprintf(stderr, "match fault: %s (protocol %d)\n", what, id);
  std::abort();
}

struct Output final : IMatchOutput {
  std::vector<int16_t> sentToMe;
  void Send(int32_t playerId, CPacket packet) override {
    packet.record_size();
    CPacket::Bytes bytes(packet.buffer().begin(), packet.buffer().begin() + packet.position);
    try {
      CPacket frame(std::move(bytes), nullptr);
      if (playerId == kMe) sentToMe.push_back(frame.protocol_id);
    } catch (const Kestrel::PacketError&) {
      Fault("a message that is no whole frame", packet.protocol_id);
    }
  }
  void PlayerFinished(int64_t, const PlayerResult&) override {}
  void MatchEnded(const MatchSummary&) override {}
};

// The values a request field can sensibly hold right now.
std::vector<int32_t> Pool(const Match& match) {
  std::vector<int32_t> pool = {0, 1, 2, 3, -1};
  const auto& members = match.Members();
  const int32_t mi = match.MemberIndex(kMe);
  if (mi < 0) return pool;
  const auto& me = members[static_cast<size_t>(mi)];
  const auto& zones = match.Map().zones;
  if (me.slot >= 0 && static_cast<size_t>(me.slot) < zones.size()) {
    const auto& cell = zones[static_cast<size_t>(me.slot)];
    pool.push_back(cell.id);
    for (const int32_t near : cell.near)
      if (near >= 0) pool.push_back(zones[static_cast<size_t>(near)].id);
    for (const auto& item : match.ZoneItems(me.slot)) pool.push_back(item->Index);
  }
  for (const auto& item : me.body->Inventory->ItemList) pool.push_back(item->Index);
  for (const auto& t : me.sniperTargets) {
    pool.push_back(t.ID);
    pool.push_back(t.SubID);
    pool.push_back(t.Zone);
  }
  for (const auto& c : match.Creatures())
    if (c.slot == me.slot) pool.push_back(c.npcId);
  for (const auto& o : members) {
    pool.push_back(o.body->ID);
    if (o.slot >= 0 && static_cast<size_t>(o.slot) < zones.size()) pool.push_back(zones[static_cast<size_t>(o.slot)].id);
  }
  return pool;
}

CPacket Received(int16_t id, const uint8_t* payload, size_t n) {
  std::vector<uint8_t> frame(6 + n);
  const auto total = static_cast<uint32_t>(frame.size());
  frame[0] = static_cast<uint8_t>(total);
  frame[1] = static_cast<uint8_t>(total >> 8);
  frame[4] = static_cast<uint8_t>(id);
  frame[5] = static_cast<uint8_t>(static_cast<uint16_t>(id) >> 8);
  for (size_t i = 0; i < n; ++i) frame[6 + i] = payload[i];
  return CPacket(std::move(frame), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (spdlog::set_level(spdlog::level::off), true);
  (void)quiet;
  if (size < 1) return 0;
  const uint8_t setup = data[0];

  MatchDescription d;
  d.matchId = kMatch;
  d.practice = true;
  d.seed = 1;
  const int mode = setup & 3;
  d.tutorial = mode == 3;
  d.mode = mode == 3 ? GameStruct::GameMode::SURVIVAL : static_cast<GameStruct::GameMode>(mode);
  d.layout.startUsers = 2 + ((setup >> 4) & 7);
  const auto cls = static_cast<GameStruct::PlayerClassType>((setup >> 2) & 3);
  d.players.push_back({kMe, "Tester", cls, GameStruct::TeamType::RED, true});

  MatchSettings settings = MatchSettings::Fast();
  MatchShard shard(World(), settings);
  Output out;
  shard.Create(std::move(d), out);

  size_t at = 1;
  size_t frames = 0;
  int ticks = 0;
  auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  while (at < size && frames++ < kMaxFrames) {
    Match* match = shard.Find(kMatch);
    if (!match) break;  // over
    const uint8_t op = byte();
    if (op >= 0x80 && op < 0xf0) {
      for (int n = (op & 0x3f) + 1; n > 0 && ticks < kMaxTicks; --n, ++ticks) {
        shard.Step();
        if (!shard.Find(kMatch)) break;
      }
      continue;
    }
    if (op >= 0xf0) {
      if (op < 0xf8) match->Leave(kMe);
      else match->Detach(kMe);
      continue;
    }
    CPacket packet;
    if (op < 0x40) {
      const auto id = static_cast<int16_t>(byte() | (byte() << 8));
      const size_t n = std::min<size_t>(byte(), size - at);
      packet = Received(id, data + at, n);
      at += n;
    } else {
      const auto id = kRequests[byte() % kRequests.size()];
      const auto pool = Pool(*match);
      std::vector<uint8_t> payload;
      for (int n = byte() % 5; n > 0; --n) {
        const auto v = static_cast<uint32_t>(pool[byte() % pool.size()]);
        for (int b = 0; b < 4; ++b) payload.push_back(static_cast<uint8_t>(v >> (8 * b)));
      }
      packet = Received(static_cast<int16_t>(id), payload.data(), payload.size());
    }
    const auto id = static_cast<PROTOCOL>(packet.protocol_id);
    const int32_t mi = match->MemberIndex(kMe);
    const bool listening = mi >= 0 && !match->Members()[static_cast<size_t>(mi)].detached;
    out.sentToMe.clear();
    try {
      shard.Request(kMatch, kMe, packet);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      Fault("a request threw", static_cast<int>(id));
    }
    if (listening && MustAnswerAtOnce(id)) {
      const auto answer = FailureAnswer(id);
      bool answered = false;
      for (const int16_t sent : out.sentToMe) answered = answered || (answer && sent == answer->protocol_id);
      if (!answered) Fault("a request left without its answer", static_cast<int>(id));
    }
  }
  return 0;
}
