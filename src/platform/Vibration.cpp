#include "platform/Vibration.h"

#include "data/MatchState.h"
#include "data/Profile.h"
#include "engine/Stage.h"
#include "session/Session.h"

namespace Platform {

void Vibration::Vibrate(long milliseconds) {
  if (milliseconds <= 0) return;
  // Without a profile the option has its default, on.
  if (Redzone::Find(&Redzone::Session::profile) && !Redzone::Session::Current().Profile().optVibration) return;
  engine::Handheld::Vibrate();
}

}  // namespace Platform
