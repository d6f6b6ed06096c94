#pragma once
// The handler of the BATTLE state: narrates each exchange of a fight, ends
// it by its result and asks the server for escapes. It keeps no state of its
// own; once the local player is dead it reads nothing.
#include <cstdint>
#include <string>

#include "engine/Color.h"
#include "messages/Messages.h"
#include "model/Enums.h"
#include "protocol/IMessageReceiver.h"

namespace Redzone {
class Session;
}

namespace Protocol {

// The colours of a fight's lines; the light theme's are white minus the
// dark theme's.
struct BattleColors {
  engine::Color normal, critical, miss, smash, healthOwn, healthOther;
  static BattleColors For(bool dark);
};

class StateBattle : public IMessageReceiver {
 public:
  explicit StateBattle(Redzone::Session& session) : session_(session) {}

  // BATTLE_ESCAPE_REQ, only with escapes left and while in battle.
  void SendEscape();

  void OnInfo(const Messages::BattleInfoNotify& m);
  void OnResult(const Messages::BattleResultNotify& m);
  void OnEscape(const Messages::BattleEscapeRes& m);

  // A fighter as the log names it: id 0 is a creature whose name is a text
  // key; in the tutorial every other player is the tutorial's bot.
  std::string DisplayName(const std::string& name, int32_t id);

  void on_recv(Kestrel::CPacket& msg) override;

 private:
  Redzone::Session& session_;
};

}  // namespace Protocol
