/*
 * Hands the message handlers' tutorial calls to the Tutorial component on its own node; until one
 * is there, ShowTutorial and PlayerDid do nothing and AwaitedStep gives 0.
 */
#include "ui/tutorial/TutorialPort.h"

#include "engine/Node.h"
#include "ui/tutorial/Tutorial.h"

namespace UI {

Tutorial* TutorialPort::Overlay() const { return node().GetComponent<Tutorial>(); }

bool TutorialPort::Open(Progress sendProgress, Progress reportProgress) {
  Tutorial* overlay = BuildTutorialOverlay(node());
  // Open may get back an existing overlay, so a callback already set stays and the new one is
  // dropped.
  if (!overlay->sendProgress) overlay->sendProgress = std::move(sendProgress);
  if (!overlay->reportProgress) overlay->reportProgress = std::move(reportProgress);
  return true;
}

void TutorialPort::ShowTutorial(int32_t index) {
  if (Tutorial* overlay = Overlay()) overlay->ShowTutorial(index);
}

int32_t TutorialPort::AwaitedStep() const {
  const Tutorial* overlay = Overlay();
  return overlay ? overlay->AwaitedStep() : 0;
}

void TutorialPort::PlayerDid(int32_t step) {
  if (Tutorial* overlay = Overlay()) overlay->PlayerDid(step);
}

}  // namespace UI
