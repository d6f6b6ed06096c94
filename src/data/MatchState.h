#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/DataGame.h"
#include "engine/Component.h"
#include "engine/Routine.h"
#include "model/Enums.h"
#include "model/Player.h"
#include "model/Point.h"
#include "model/Zone.h"

namespace Data {

class DataText;

// The local player and the running match: the current zone and its
// contents, the room, the chat channel and the per-match figures. A
// behaviour of the scene: its Update counts the play time, its routine the
// skill cool-down.
class MatchState : public engine::Behaviour {
 public:
  // The class table is read from `game`, which outlives the state.
  explicit MatchState(const DataGame& game);
  MatchState(const MatchState&) = delete;
  MatchState& operator=(const MatchState&) = delete;

  // A hit on the local player; nothing for damage <= 0. A MECHANIC's vehicle
  // takes less by its class's vehicle armour. True when the vehicle was wrecked.
  bool Damage(int32_t damage, bool direct);

  // (Re)starts the skill cool-down at the class's CoolTime in whole seconds,
  // counted down by one each second. Needs the state's node to be active.
  void CoolTime();

  // The localized city name of the player's mode.
  std::string GetModeName(const DataText& text) const;
  static std::string_view ModeNameKey(GameStruct::GameMode mode);

  std::shared_ptr<GameStruct::Player> player;
  GameStruct::Zone currentZone;
  std::shared_ptr<GameStruct::ZoneData> zoneData;
  GameStruct::Point roomOffset;
  std::vector<GameStruct::Point> deactiveZone;
  int32_t chatChannel = 0;

  int32_t tempMaxKill = 0;
  int32_t tempStartUser = 0;
  int32_t tempOrder = 0;
  int32_t tempRedRemain = 0;
  int32_t tempBlueRemain = 0;
  bool isTutorial = false;
  bool isPractice = false;

  int32_t coolTimeRemaining = 0;
  float playTime = 0;
  bool isDeath = false;
  bool isEnd = false;
  bool inRoom = false;

 protected:
  // Play time while in ZONE or BATTLE.
  void Update(float dt) override;
  bool NeedsFrames() const override;

 private:
  engine::Routine CoolTimeCountdown();

  const DataGame& game_;
  engine::Coroutine coolTimeRoutine_;
};

}  // namespace Data
