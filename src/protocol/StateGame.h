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
  void OnSkillUse(Kestrel::CPacket& msg);
  void OnSkillEffect(Kestrel::CPacket& msg);

  // --- match events ---
  void OnStartItem(Kestrel::CPacket& msg);
  void OnRemainingPlayer(Kestrel::CPacket& msg);
  void OnTeamSelect(Kestrel::CPacket& msg);
  void OnTeamZone(Kestrel::CPacket& msg);
  void OnVehicleDestroy(Kestrel::CPacket& msg);
  void OnGameWin(Kestrel::CPacket& msg);
  void OnDeath(Kestrel::CPacket& msg);

  // --- hazards ---
  void OnRedZoneReduce(Kestrel::CPacket& msg);
  void OnRedZoneDamage(Kestrel::CPacket& msg);
  void OnAerialWarning(Kestrel::CPacket& msg);
  void OnAerialMinimapNotify(Kestrel::CPacket& msg);
  void OnAerialDamage(Kestrel::CPacket& msg);
  void OnAerialMiss(Kestrel::CPacket& msg);
  void OnRainDrop(Kestrel::CPacket& msg);
  void OnRainStop(Kestrel::CPacket& msg);
  void OnVirusAlert(Kestrel::CPacket& msg);
  void OnVirusStart(Kestrel::CPacket& msg);
  void OnSupply(Kestrel::CPacket& msg);
  void OnVaccineAlert(Kestrel::CPacket& msg);
  void OnSniper(Kestrel::CPacket& msg);

  // A float as its shortest decimal text ("12.5", "30").
  std::string FloatText(float value);

  void on_recv(Kestrel::CPacket& msg) override;

 private:
  Redzone::Session& session_;
};

}  // namespace Protocol
