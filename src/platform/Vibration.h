#pragma once
// Alarms the player feels: in a terminal, a screen flash or the bell (the
// frontend's vibrate handler decides which). Only while the option is on.
namespace Platform {

class Vibration {
 public:
  // Does nothing while Profile::optVibration is off. A terminal cannot
  // shape an alarm by length, so every call gives one flash (or bell).
  static void Vibrate(long milliseconds);
};

}  // namespace Platform
