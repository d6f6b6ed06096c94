#pragma once
// The tutorial's overlay on the game screen's tutorial panel. The server
// names the step to show; the overlay waits until the game log has typed
// everything, shows the step's object of the current language with the
// speech box, and its "continue" button hands the step back (`sendProgress`
// carries out the step's action and reports it). While the panel takes
// touches the rest of the screen is dimmed and only the overlay gets input.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Widgets.h"

namespace UI {

class ScrollCtrl;

// The explanation key of a step; nullptr for a step that keeps the text
// shown before it (16, 101, 901) and for numbers the overlay has no step for.
const char* TutorialTextKey(int32_t step);
// The steps the overlay has an object for, in the order they are played.
const std::vector<int32_t>& TutorialSteps();

// Dims every cell of the screen drawn before it except `highlight`'s rect.
class TutorialDim : public engine::Graphic {
 public:
  engine::Handle<engine::Node> highlight;

 protected:
  void OnPaint(engine::PaintContext& ctx) override;
};

class Tutorial : public engine::Behaviour {
 public:
  // Language groups by Language value.
  static constexpr std::array<const char*, 5> GROUPS = {"Korean", "English", "Japanese", "Chinese Traditional",
                                                        "Chinese Simplified"};
  // The step whose tap lets the player play freely.
  static constexpr int32_t FREE_STEP = 27;

  engine::Handle<engine::Text> explainText;  // its parent is the speech box
  engine::Handle<engine::Image> panelImage;
  bool wait = false;
  int32_t tutorialIndex = 0;

  // The step's action and its report, called once per tap.
  std::function<void(int32_t)> sendProgress;

  // Queues step index; it is shown once the game log is idle.
  void ShowTutorial(int32_t index);

  engine::Node* SpeechBox() const;
  // The object of step index in the current language's group; nullptr
  // when there is none.
  engine::Node* StepObject(int32_t index) const;
  bool TakesTouches() const;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update(float dt) override;
  bool NeedsFrames() const override;

 private:
  void Show(int32_t index);
  void SetTouches(bool on);
  void FitSpeechBox();
  ScrollCtrl* GameLog() const;
  engine::Node* Target(int32_t index) const;

  engine::Handle<engine::Modal> modal_;
  engine::Handle<TutorialDim> dim_;
  bool touches_ = false;
};

// Builds the overlay under the game screen's tutorial panel: the panel and
// its dimming, the speech box and, in each language group, one object per
// step with its look line and "continue" button. Returns the panel's
// existing overlay when it has one.
Tutorial* BuildTutorialOverlay(engine::Node& panel);

}  // namespace UI
