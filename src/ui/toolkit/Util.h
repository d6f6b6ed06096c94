#pragma once
#include <string>

namespace UI {

struct Util {
  // "45s" below a minute, "62m 5s" above; no hour unit.
  static std::string TimeToString(int sec);
};

}  // namespace UI
