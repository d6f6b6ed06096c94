#include "platform/Vibration.h"

#include "data/DataPlay.h"
#include "engine/Stage.h"

namespace Platform {

void Vibration::Vibrate(long milliseconds) {
  if (milliseconds <= 0) return;
  // Without a profile the option has its default, on.
  if (Data::DataPlay::HasInstance() && !Data::DataPlay::Instance().optVibration) return;
  engine::Handheld::Vibrate();
}

}  // namespace Platform
