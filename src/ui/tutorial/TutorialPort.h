#pragma once
// The tutorial overlay as the message handlers see it.
#include "engine/Component.h"
#include "protocol/ClientScreens.h"

namespace UI {

class Tutorial;

// Added to the game screen's tutorial panel; builds the overlay there at the
// first Open.
class TutorialPort final : public engine::Component, public Protocol::ITutorialOverlay {
 public:
  bool Open(Progress sendProgress, Progress reportProgress) override;
  void ShowTutorial(int32_t index) override;
  int32_t AwaitedStep() const override;
  void PlayerDid(int32_t step) override;

 private:
  Tutorial* Overlay() const;
};

}  // namespace UI
