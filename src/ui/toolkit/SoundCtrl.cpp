#include "ui/toolkit/SoundCtrl.h"

#include <stdexcept>

namespace UI {

}  // namespace UI
