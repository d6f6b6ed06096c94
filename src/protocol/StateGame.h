#pragma once
// The state-independent handler: called for every message in every player
// state, after the state's own handler. It forwards the chat and the zone
// messages that matter whatever the player is doing, and reads the match as
// a whole: skills and their effects, starting items, the remaining players,
// teams, lost equipment, victory and death, and the hazards of the match
// (red zone, bombing, rain, the zombie virus, supply drops, sniper fire).
// It keeps running after the local player's death.
#include <cstdint>
#include <string>

#include "messages/Messages.h"
#include "protocol/IMessageReceiver.h"

namespace Redzone {
class Session;
}

namespace Protocol {

class StateGame : public IMessageReceiver {
 public:
  explicit StateGame(Redzone::Session& session) : session_(session) {}

  // --- skills ---
  // SKILL_USE_REQ: type 1 a consumable by its Index, type 0 the class skill (index 0).
  void SendSkillUse(int32_t type, int32_t index);
  // SKILL_BOX_REQ: leave the large box.
  void SendBoxUse();
  void OnSkillUse(const Messages::SkillUseRes& m);
  void OnSkillEffect(const Messages::SkillEffectNotify& m);

  // --- match events ---
  void OnStartItem(const Messages::GameStartItemNotify& m);
  void OnRemainingPlayer(const Messages::GameRemainingPlayer& m);
  void OnTeamSelect(const Messages::GameTeamSelectNotify& m);
  void OnTeamZone(const Messages::GameTeamZoneNotify& m);
  void OnVehicleDestroy(const Messages::GameVehicleDestroyNotify& m);
  void OnGameWin(const Messages::GameWinNotify& m);
  void OnDeath(const Messages::GameDeathNotify& m);

  // --- hazards ---
  void OnRedZoneReduce(const Messages::RedzoneReduceNotify& m);
  void OnRedZoneDamage(const Messages::RedzoneDamageNotify& m);
  void OnAerialWarning(const Messages::AerialWarningNotify& m);
  void OnAerialMinimapNotify(const Messages::AerialMinimapNotify& m);
  void OnAerialDamage(const Messages::AerialDamageNotify& m);
  void OnAerialMiss(const Messages::AerialMissNotify& m);
  void OnRainDrop(const Messages::RainDropNotify& m);
  void OnRainStop(const Messages::RainStopNotify& m);
  void OnVirusAlert(const Messages::GameZombieVirusAlertNotify& m);
  void OnVirusStart(const Messages::GameZombieVirusStartNotify& m);
  void OnSupply(const Messages::GameZombieSupplyNotify& m);
  void OnVaccineAlert(const Messages::GameZombieVaccineAlertNotify& m);
  void OnSniper(const Messages::GameSniperNotify& m);

  // A float as its shortest decimal text ("12.5", "30").
  std::string FloatText(float value);

  void on_recv(Kestrel::CPacket& msg) override;

 private:
  Redzone::Session& session_;
};

}  // namespace Protocol
