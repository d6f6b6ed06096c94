#pragma once
// A progress bar of ten text symbols for timed actions.
#include <string>

#include "engine/Widgets.h"

namespace UI {

class UIProgress : public engine::Behaviour {
 public:
  static constexpr int SYMBOL_COUNT = 10;

  // A duration of 0 or less is done at once and shows a full bar, so such a
  // bar never holds the log.
  void Init(float duration, const std::string& empty, const std::string& fill);
  // Freezes the bar as drawn; a stopped bar counts as done.
  void Stop() { stop = true; }
  // Stopped, or run for its whole duration.
  bool IsDone() const { return stop || elapse >= duration; }

  // The fill count for a ratio of elapsed to total time.
  static int FilledCount(float ratio);

  engine::Handle<engine::Text> nameText;
  engine::Handle<engine::Text> barText;
  float duration = 0;
  float elapse = 0;
  std::string emptySymbol;
  std::string fillSymbol;
  bool stop = false;
  std::string builder;

 protected:
  void Update(float dt) override;
  bool NeedsFrames() const override { return !IsDone(); }

 private:
  void Draw(int filled);
};

}  // namespace UI
