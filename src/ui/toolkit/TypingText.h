#pragma once
// One line of the text log typed out step by step.
#include <optional>
#include <string>

#include "engine/Widgets.h"

namespace UI {

class TypingText : public engine::Behaviour {
 public:
  static constexpr float STEP = 0.03f;
  static constexpr float FAST_STEP = 0.015f;

  // Starts typing `content` after `space` line breaks; an empty content does
  // nothing. What is still untyped of an earlier text is shown at once.
  // Without a colour the text takes the theme's default colour.
  void AddText(const std::string& content, int space, std::optional<engine::Color> color = std::nullopt);
  // Empties the line.
  void Clear();
  // One typing step: one character, or two in fast mode. A character is one
  // code point, so a step never shows half of a character; a rich-text tag
  // goes out whole with the character after it.
  void Write();

  std::string remainingText;
  engine::Handle<engine::Text> contentText;
  std::string resultText;
  bool isDone = false;
  float elapse = 0;
  bool isFast = false;
  // Speed-up over the pace above (the log sets it while it catches up).
  float pace = 1;

  // Shows what is left at once.
  void Finish();

 protected:
  void Awake() override;
  void Update(float dt) override;
  bool NeedsFrames() const override { return !isDone; }

 private:
  void Show();
  // Moves one character (with any tags before it) from remainingText to resultText.
  void TakeOne();
};

// Length of the rich-text tag at s[i] (the whole "<color=...>", "</b>", ...),
// or 0 when no tag starts there.
std::size_t RichTagLength(std::string_view s, std::size_t i);

}  // namespace UI
