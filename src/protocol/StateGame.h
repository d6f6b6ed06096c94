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

#include "protocol/IMessageReceiver.h"

namespace Protocol {

class StateGame : public IMessageReceiver {
 public:
  // --- skills ---
  // SKILL_USE_REQ: type 1 a consumable by its Index, type 0 the class skill (index 0).
  static void SendSkillUse(int32_t type, int32_t index);
  // SKILL_BOX_REQ: leave the large box.
  static void SendBoxUse();
  static void OnSkillUse(Kestrel::CPacket& msg);
  static void OnSkillEffect(Kestrel::CPacket& msg);

  // --- match events ---
  static void OnStartItem(Kestrel::CPacket& msg);
  static void OnRemainingPlayer(Kestrel::CPacket& msg);
  static void OnTeamSelect(Kestrel::CPacket& msg);
  static void OnTeamZone(Kestrel::CPacket& msg);
  static void OnVehicleDestroy(Kestrel::CPacket& msg);
  static void OnGameWin(Kestrel::CPacket& msg);
  static void OnDeath(Kestrel::CPacket& msg);

  // --- hazards ---
  static void OnRedZoneReduce(Kestrel::CPacket& msg);
  static void OnRedZoneDamage(Kestrel::CPacket& msg);
  static void OnAerialWarning(Kestrel::CPacket& msg);
  static void OnAerialMinimapNotify(Kestrel::CPacket& msg);
  static void OnAerialDamage(Kestrel::CPacket& msg);
  static void OnAerialMiss(Kestrel::CPacket& msg);
  static void OnRainDrop(Kestrel::CPacket& msg);
  static void OnRainStop(Kestrel::CPacket& msg);
  static void OnVirusAlert(Kestrel::CPacket& msg);
  static void OnVirusStart(Kestrel::CPacket& msg);
  static void OnSupply(Kestrel::CPacket& msg);
  static void OnVaccineAlert(Kestrel::CPacket& msg);
  static void OnSniper(Kestrel::CPacket& msg);

  // A float as its shortest decimal text ("12.5", "30").
  static std::string FloatText(float value);

  void on_recv(Kestrel::CPacket& msg) override;
};

}  // namespace Protocol
