#pragma once

// A stand-in for the client's side of a match: every message is read field
// by field as the client's handlers read it, only in the player state whose
// handler reads it, and applied to a local player with the client's rules, so
// tests can compare that player with the server's.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "messages/Messages.h"
#include "model/GameStruct.h"
#include "server/match/MatchWorld.h"
#include "transport/CPacket.h"

namespace RedzoneTest {

class ClientMirror {
 public:
  ClientMirror(const RedzoneMatch::MatchWorld& world, GameStruct::GameMode mode, std::string name, int32_t id,
               GameStruct::PlayerClassType cls);

  // One message as the server sent it (its write cursor at the end).
  void Receive(const Kestrel::CPacket& sent);
  // One message as it came off a socket (its read cursor at the payload).
  void ReceiveFrame(Kestrel::CPacket received);

  GameStruct::Player player;
  GameStruct::GameMode mode;
  bool isDeath = false;
  bool isEnd = false;
  bool won = false;
  GameStruct::DeathType deathType = GameStruct::DeathType::OTHER;
  int32_t remaining = 0;
  bool redZone = false;
  GameStruct::NearZone near;
  std::vector<std::shared_ptr<GameStruct::Item>> zoneItems;
  std::vector<GameStruct::Item> startItems;  // as the start notice gave them
  std::vector<int32_t> zoneCreatures;
  std::vector<GameStruct::SniperTarget> targets;
  bool arrived = false;       // a move success came; the client asks for the zone
  bool moveAnswered = false;  // success or cancel
  bool searchAnswered = false;
  bool battleWon = false;     // a WIN result came; the client asks for the zone
  bool isTutorial = false;
  std::vector<int32_t> tutorialSteps;  // every TUTORIAL_PROGRESS_RES index, in order
  std::map<PROTOCOL, int32_t> refused;  // answers with a failure result (or a move cancel)
  std::map<PROTOCOL, int32_t> counts;
  std::vector<std::string> errors;
  // The presence, movement and fight-nearby sentences the client would log,
  // and how many of them repeat the one before.
  int32_t awarenessLines = 0;
  int32_t repeatedLines = 0;
  std::map<std::string, int32_t> awarenessByKind;  // "presence", "move", "fight"

 private:
  void Heard(const char* kind, const std::string& sentence);
  GameStruct::Point Where(int32_t zoneId) const;
  std::string lastAwareness_;
  void Read(PROTOCOL id, Kestrel::CPacket& p);
  void Damage(float amount, bool direct);
  std::shared_ptr<GameStruct::Item> ZoneItem(const Messages::ZoneItem& record);
  template <class M> bool Take(Kestrel::CPacket& p, M& m);
  const RedzoneMatch::MatchWorld& world_;
};

// The bytes of a built packet as they would arrive: a whole received frame.
Kestrel::CPacket AsReceived(const Kestrel::CPacket& sent);

}  // namespace RedzoneTest
