#pragma once
// The tutorial's handler, read in every state: the tutorial's start, and the
// steps the server sends, queued on the game screen's overlay. A step's tap
// carries out the step's scripted action for the player and reports it.
#include <cstdint>

#include "messages/Messages.h"
#include "protocol/IMessageReceiver.h"

namespace Redzone {
class Session;
}

namespace Protocol {

class ITutorialOverlay;

class StateTutorial : public IMessageReceiver {
 public:
  explicit StateTutorial(Redzone::Session& session) : session_(session) {}

  // The tutorial is played as a SNIPER; TUTORIAL_START_REQ has no payload.
  void SendStartTutorial();
  // The step's action, then TUTORIAL_PROGRESS_REQ with the step.
  void SendTutorialProgress(int32_t progress);
  // What the player does at a step. A step whose "first" item, creature or
  // inventory item is not there does nothing (and is still reported).
  void StepAction(int32_t step);
  // TUTORIAL_PROGRESS_REQ alone: the player carried the step out.
  void ReportProgress(int32_t progress);
  // Whether `request`, sent by the client, is what `step` asks the player to
  // do (a pickup of the step's kind, the move to its zone, the fight, the use
  // of its item or the skill, the equip of the other weapon).
  bool RequestDoesStep(int32_t step, const Kestrel::CPacket& request);
  // Reports the awaited step when the player's own request carries it out.
  void WatchRequest(const Kestrel::CPacket& request);

  void OnTutorialStart(const Messages::TutorialStartRes& m);
  void OnTutorialProgress(const Messages::TutorialProgressRes& m);

  // The overlay on the game screen's tutorial panel, built there at first
  // use; nullptr without a game screen.
  ITutorialOverlay* Overlay();

  void on_recv(Kestrel::CPacket& msg) override;

 private:
  Redzone::Session& session_;
};

}  // namespace Protocol
