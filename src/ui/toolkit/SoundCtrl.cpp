#include "ui/toolkit/SoundCtrl.h"

#include <stdexcept>

namespace UI {

namespace {
SoundCtrl* g_instance = nullptr;
}

SoundCtrl::SoundCtrl() { g_instance = this; }
SoundCtrl::~SoundCtrl() {
  if (g_instance == this) g_instance = nullptr;
}
SoundCtrl& SoundCtrl::Instance() {
  if (!g_instance) throw std::logic_error("SoundCtrl: no sound controller in this scene");
  return *g_instance;
}
bool SoundCtrl::HasInstance() { return g_instance != nullptr; }

}  // namespace UI
