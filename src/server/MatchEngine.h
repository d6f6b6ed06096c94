#pragma once

// Where the lobby hands a formed match, and how a match talks back to the
// lobby. The lobby forms the match and announces it; everything after
// LOBBY_MATCH_SUCCESS_NOTIFY belongs to the engine.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/Enums.h"
#include "model/Point.h"
#include "server/Storage.h"
#include "transport/CPacket.h"

namespace RedzoneServer {

class Metrics;

struct MatchPlayer {
  int32_t accountId = 0;
  std::string name;
  GameStruct::PlayerClassType playerClass = GameStruct::PlayerClassType::SPECIAL_FORCES;
  GameStruct::TeamType team = GameStruct::TeamType::RED;
  bool reward = false;  // started with the start-item reward
  int32_t exp = 0;
};

struct MatchPlan {
  int64_t matchId = 0;
  GameStruct::GameMode mode = GameStruct::GameMode::SURVIVAL;
  bool practice = false;
  bool fromRoom = false;  // teams were chosen in a custom room
  bool tutorial = false;  // the scripted tutorial: one player, nothing recorded
  std::vector<MatchPlayer> players;
};

// What LOBBY_MATCH_SUCCESS_NOTIFY tells every player.
struct MatchSetup {
  int32_t startUsers = 0;
  GameStruct::Point roomOffset;
  int32_t mapGroup = 0;
  std::vector<GameStruct::Point> closedZones;
};

// The lobby side, offered to the engine. Thread-safe in the running server:
// calls are carried over to the lobby's thread.
class IMatchHost {
 public:
  virtual ~IMatchHost() = default;
  virtual void SendToPlayer(int32_t accountId, Kestrel::CPacket packet) = 0;
  // The player is back in the lobby (match over, or left it).
  virtual void ReturnToLobby(int32_t accountId) = 0;
  // Results go to the rankings and experience.
  virtual void RecordResults(std::vector<MatchRecord> records) = 0;
  // LOBBY_WIN_NOTIFY to everyone in the lobby. kind: 0 survival, 1 team, 2 virus.
  virtual void AnnounceWinner(int16_t kind, std::string name) = 0;
};

// Called on the lobby's thread; an engine that runs elsewhere posts onward.
class IMatchEngine {
 public:
  virtual ~IMatchEngine() = default;
  // Real players a match of this mode needs (fewer when bots fill it).
  virtual int MinimumPlayers(GameStruct::GameMode mode) const = 0;
  // Chooses map and start figures; nullopt refuses the match. Sends nothing.
  virtual std::optional<MatchSetup> Prepare(const MatchPlan& plan) = 0;
  // After every player has been sent the success notification.
  virtual void Start(const MatchPlan& plan, const MatchSetup& setup, IMatchHost& host) = 0;
  // A request of the match phase (zone, battle, skill, tutorial ids) from a
  // logged-in player, in a match or not; the engine answers it.
  virtual void OnRequest(int32_t accountId, Kestrel::CPacket& packet, IMatchHost& host) = 0;
  virtual void OnDisconnected(int32_t accountId) = 0;
  // Counters of matches, bots and tick times; called before the first match.
  virtual void SetMetrics(Metrics*) {}
};

}  // namespace RedzoneServer
