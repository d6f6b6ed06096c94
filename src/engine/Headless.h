#pragma once
// A stage without a terminal, for tests: build a tree under root(), step
// frames with a fixed frame time, paint, read the surface as text, send keys
// and clicks (each input helper queues the event and steps one frame).
#include <string>
#include <string_view>

#include "engine/Painter.h"
#include "engine/Stage.h"
#include "engine/Surface.h"

namespace engine {

class HeadlessStage {
 public:
  explicit HeadlessStage(int width = 80, int height = 24, float frameTime = 1.f / 64.f);

  Stage& stage() { return stage_; }
  Node& root() { return stage_.root(); }
  float frameTime() const { return frameTime_; }

  void Step(int frames = 1);
  // Steps whole frames until at least `seconds` of stage time have passed.
  void StepSeconds(double seconds);
  void Resize(int width, int height);

  const Surface& Paint();
  std::string Screen() { return Paint().ToString(); }
  std::string Line(int y) { return Paint().Line(y); }

  void Press(const KeyEvent& e);
  void Press(Key k) { Press(KeyEvent::Of(k)); }
  void PressChar(char32_t c) { Press(KeyEvent::Char(c)); }
  // Each code point as a key event, all in one frame.
  void Type(std::string_view utf8);
  void Click(int x, int y);
  void Wheel(int x, int y, bool up);
  // Clicks the middle of the node's rect.
  void ClickOn(const Node& n);

 private:
  Stage stage_;
  Surface surface_;
  Painter painter_;
  float frameTime_;
};

}  // namespace engine
