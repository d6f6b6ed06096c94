/*
 * Formats seconds with localized units, without padding: 125 gives 2 minutes 5 seconds, 60 gives 1
 * and 0.
 */
#include "ui/toolkit/Util.h"

#include "ui/toolkit/Theme.h"

namespace UI {

std::string Util::TimeToString(int sec) {
  if (sec < 60) return std::to_string(sec) + Localize("CODE_SECOND");
  return std::to_string(sec / 60) + Localize("CODE_MINUTE") + " " + std::to_string(sec % 60) + Localize("CODE_SECOND");
}

}  // namespace UI
