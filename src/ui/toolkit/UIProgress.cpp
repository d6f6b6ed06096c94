/*
 * Draws a timed bar: Init sets the duration and symbols, then Update redraws it until it is full
 * or stopped.
 */
#include "ui/toolkit/UIProgress.h"

#include <algorithm>
#include <cmath>

#include "ui/toolkit/Theme.h"

namespace UI {

void UIProgress::Init(float total, const std::string& empty, const std::string& fill) {
  duration = total;
  emptySymbol = empty;
  fillSymbol = fill;
  if (barText) barText->color = DefaultTextColor();
  // Update returns at once for such a duration, so the full bar must be drawn here.
  if (duration <= 0) Draw(SYMBOL_COUNT);
}

int UIProgress::FilledCount(float ratio) {
  int filled = static_cast<int>(std::floor(ratio * SYMBOL_COUNT));
  // The symbol in progress counts as filled: 0 gives 1, 0.25 gives 3.
  if (ratio < 1) ++filled;
  return std::clamp(filled, 0, SYMBOL_COUNT);
}

void UIProgress::Draw(int filled) {
  builder.clear();
  for (int i = 0; i < filled; ++i) builder += fillSymbol;
  for (int i = filled; i < SYMBOL_COUNT; ++i) builder += emptySymbol;
  if (barText) barText->SetText(builder);
}

void UIProgress::Update(float dt) {
  if (elapse >= duration || stop) return;
  elapse += dt;
  Draw(FilledCount(elapse / duration));
}

}  // namespace UI
