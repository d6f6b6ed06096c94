/*
 * Applies hits to the local player, counts play time and runs the skill cool-down, with class
 * values looked up by the player's current class. Play time grows in Update and the cool-down
 * falls in a coroutine, so both depend on the scene driving this component.
 */
#include "data/MatchState.h"

#include "data/DataText.h"

namespace Data {

using GameStruct::GameMode;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;

MatchState::MatchState(const DataGame& game) : game_(game) {
  player = std::make_shared<GameStruct::Player>();
  coolTimeRemaining = 0;
  zoneData = std::make_shared<GameStruct::ZoneData>();
  deactiveZone.clear();
}

bool MatchState::Damage(int32_t damage, bool direct) {
  if (damage <= 0) return false;
  int32_t vehicleArmor = 0;
  if (player->Class == PlayerClassType::MECHANIC)
    vehicleArmor = static_cast<int32_t>(game_.GetClass(PlayerClassType::MECHANIC).Value3);
  return player->Damage(damage, direct, vehicleArmor);
}

void MatchState::CoolTime() {
  // The old countdown must stop first: two running together would take two off each second.
  if (coolTimeRoutine_) StopCoroutine(coolTimeRoutine_);
  // The cast drops the fraction, so a CoolTime of 7.9 starts at 7.
  coolTimeRemaining = static_cast<int32_t>(game_.GetClass(player->Class).CoolTime);
  coolTimeRoutine_ = StartCoroutine(CoolTimeCountdown());
}

engine::Routine MatchState::CoolTimeCountdown() {
  while (coolTimeRemaining > 0) {
    co_await engine::WaitForSeconds{1};
    --coolTimeRemaining;
  }
}

void MatchState::Update(float dt) {
  // NeedsFrames tests the same two states; change them together.
  if (player->State == PlayerState::ZONE || player->State == PlayerState::BATTLE) playTime += dt;
}

// Play time is counted frame by frame, so a match keeps the frames coming;
// the lobby and the title can sleep.
bool MatchState::NeedsFrames() const {
  return player->State == PlayerState::ZONE || player->State == PlayerState::BATTLE;
}

std::string_view MatchState::ModeNameKey(GameMode mode) {
  switch (mode) {
    case GameMode::TEAM:
      return "UI_NATION_TOKYO_NAME";
    case GameMode::ZOMBIE:
      return "UI_NATION_NEWYORK_NAME";
    case GameMode::SURVIVAL:
      // Values outside the enum also end at the Seoul key.
      break;
  }
  return "UI_NATION_SEOUL_NAME";
}

std::string MatchState::GetModeName(const DataText& text) const { return text.GetText(ModeNameKey(player->Mode)); }

}  // namespace Data
