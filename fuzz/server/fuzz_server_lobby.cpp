// Input: records of [client 0-3][u16 length][length bytes: int16 id, payload],
// each delivered to the lobby as one frame from that client; a client id with
// the top bit set disconnects it instead. The lobby must answer or drop, never
// crash.

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "HoldingMatchEngine.h"
#include "server/Lobby.h"
#include "server/SqliteStorage.h"

namespace {

class NullLink final : public RedzoneServer::ILobbyLink {
 public:
  void Send(RedzoneServer::ClientId, Kestrel::CPacket) override {}
  void Drop(RedzoneServer::ClientId, const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (spdlog::set_level(spdlog::level::off), true);
  (void)quiet;
  RedzoneServer::SqliteStorage storage(":memory:");
  NullLink link;
  RedzoneServer::HoldingMatchEngine engine(1);
  RedzoneServer::LobbySettings settings;
  settings.matchSizeSurvival = 2;
  RedzoneServer::Lobby lobby(storage, link, engine, {}, settings);
  auto now = RedzoneServer::Clock::time_point{};

  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t who = data[at];
    const size_t len = data[at + 1] | (size_t{data[at + 2]} << 8);
    at += 3;
    if (who & 0x80) {
      lobby.OnDisconnected(who & 3);
      continue;
    }
    if (len < 2 || at + len > size) break;
    std::vector<uint8_t> frame(4 + len);
    const auto total = static_cast<uint32_t>(frame.size());
    frame[0] = static_cast<uint8_t>(total);
    frame[1] = static_cast<uint8_t>(total >> 8);
    for (size_t i = 0; i < len; ++i) frame[4 + i] = data[at + i];
    at += len;
    Kestrel::CPacket packet(std::move(frame), nullptr);
    lobby.OnMessage(who & 3, packet, now);
    now += std::chrono::milliseconds(700);
    lobby.Tick(now);
  }
  return 0;
}
