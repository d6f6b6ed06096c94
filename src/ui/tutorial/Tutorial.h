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
// Whether the step asks the player to act (pick up, move, look, fight, open
// or close the bag, equip, use, the skill) rather than only explaining.
bool TutorialStepActs(int32_t step);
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
  // The report alone, for a step the player carried out by their own keys.
  std::function<void(int32_t)> reportProgress;

  // Queues step index; it is shown once the game log is idle.
  void ShowTutorial(int32_t index);

  engine::Node* SpeechBox() const;
  // The object of step index in the current language's group; nullptr
  // when there is none.
  engine::Node* StepObject(int32_t index) const;
  bool TakesTouches() const;

  // The shown step that waits for the player's own action; 0 for none. While
  // one waits the game screen takes the keys, and the step's button still
  // carries the action out for the player.
  int32_t AwaitedStep() const;
  // The player did step's action themselves: the step is hidden and
  // reported (without its scripted action). Nothing unless it is awaited.
  void PlayerDid(int32_t step);
  // The steps the player carried out by their own keys, in order.
  const std::vector<int32_t>& PlayerSteps() const { return playerSteps_; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update(float dt) override;
  bool NeedsFrames() const override;
  bool OnKey(const engine::KeyEvent& e) override;

 private:
  void Show(int32_t index);
  // Hides the shown step and drops its button's action.
  void Close(int32_t index);
  // The awaited steps that open or close a panel, read off the screen.
  void WatchPanels();
  void SetTouches(bool on);
  void FitSpeechBox();
  ScrollCtrl* GameLog() const;
  engine::Node* Target(int32_t index) const;

  engine::Handle<engine::Modal> modal_;
  engine::Handle<TutorialDim> dim_;
  bool touches_ = false;
  int32_t awaited_ = 0;
  bool free_ = false;  // step 27 is done: the player plays freely
  // Whether a watched panel was already as the step wants when it showed.
  bool panelsAtShow_ = false;
  std::vector<int32_t> playerSteps_;
};

// Builds the overlay under the game screen's tutorial panel: the panel and
// its dimming, the speech box and, in each language group, one object per
// step with its look line and "continue" button. Returns the panel's
// existing overlay when it has one.
Tutorial* BuildTutorialOverlay(engine::Node& panel);

}  // namespace UI
