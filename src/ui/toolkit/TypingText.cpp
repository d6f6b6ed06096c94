/*
 * Types text by moving it from remainingText to resultText and showing the latter. AddText queues
 * the text, Update takes steps as time passes, and Write or Finish push it on by hand. All of them
 * end in isDone, which also stops the request for frames.
 */
#include "ui/toolkit/TypingText.h"

#include <algorithm>

#include "engine/Unicode.h"
#include "ui/toolkit/Theme.h"

namespace UI {

std::size_t RichTagLength(std::string_view s, std::size_t i) {
  if (i >= s.size() || s[i] != '<') return 0;
  std::size_t close = s.find('>', i);
  if (close == std::string_view::npos) return 0;
  std::string_view tag = s.substr(i, close - i + 1);
  static constexpr std::string_view kFixed[] = {"</color>", "<b>", "</b>", "<i>", "</i>", "<noparse>", "</noparse>"};
  for (std::string_view f : kFixed)
    if (tag == f) return tag.size();
  // "<color=" and ">" make 8 characters, so more than 8 means a value is present. A second '<'
  // inside means the first one was plain text.
  if (tag.starts_with("<color=") && tag.size() > 8 && tag.find('<', 1) == std::string_view::npos) return tag.size();
  return 0;
}

void TypingText::Awake() {
  if (!contentText) contentText = GetComponent<engine::Text>();
}

void TypingText::Show() {
  if (contentText) contentText->SetText(resultText);
}

void TypingText::AddText(const std::string& content, int space, std::optional<engine::Color> color) {
  if (content.empty()) return;
  if (contentText) contentText->color = color ? *color : DefaultTextColor();
  if (!remainingText.empty()) {
    resultText += remainingText;
    remainingText.clear();
    Show();
  }
  // Line breaks are typed like characters: space 2 with "Hi" gives "\n\nHi", four single steps. A
  // negative space counts as 0.
  remainingText.assign(static_cast<std::size_t>(space > 0 ? space : 0), '\n');
  remainingText += content;
  isDone = false;
}

void TypingText::Clear() {
  remainingText.clear();
  resultText.clear();
  Show();
}

void TypingText::TakeOne() {
  bool rich = !contentText || contentText->richText;
  std::size_t i = 0;
  if (rich)
    while (std::size_t n = RichTagLength(remainingText, i)) i += n;
  // Moves i past one code point. With "<b>A</b>B" the tag takes i to 3, the letter to 4 and the
  // closing tag to 8, leaving "B" for the next step.
  if (i < remainingText.size()) engine::DecodeUtf8(remainingText, i);
  // Closing tags right after the character go with it.
  if (rich)
    while (i < remainingText.size() && remainingText.compare(i, 2, "</") == 0) {
      std::size_t n = RichTagLength(remainingText, i);
      if (n == 0) break;
      i += n;
    }
  resultText.append(remainingText, 0, i);
  remainingText.erase(0, i);
}

void TypingText::Write() {
  // Done is set by the call after the one that took the last character.
  if (remainingText.empty()) {
    isDone = true;
    return;
  }
  TakeOne();
  if (isFast && !remainingText.empty()) TakeOne();
  Show();
}

void TypingText::Finish() {
  resultText += remainingText;
  remainingText.clear();
  Show();
  isDone = true;
}

void TypingText::Update(float dt) {
  // A pace below 1 counts as 1, so it can only speed typing up: pace 3 turns 0.03 into 0.01.
  const float interval = (isFast ? FAST_STEP : STEP) / std::max(1.f, pace);
  if (elapse >= interval && !isDone) {
    // Many steps in one frame while catching up: the text is set once.
    while (elapse >= interval && !remainingText.empty()) {
      TakeOne();
      if (isFast && !remainingText.empty()) TakeOne();
      elapse -= interval;
    }
    Show();
    // Time is left over here only if the text ran out, so the line is done one interval after its
    // last character.
    if (elapse >= interval) {
      isDone = remainingText.empty();
      elapse -= interval;
    }
  }
  while (elapse >= interval) elapse -= interval;
  elapse += dt;
}

}  // namespace UI
