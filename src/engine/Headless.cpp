/*
 * Drives a stage with a fixed frame time and paints it into an in-memory surface. Input helpers
 * queue their events and then step, so the effects are there when they return. Stage and surface
 * must keep the same size, so the constructor and Resize set both and lay out at once.
 */
#include "engine/Headless.h"

#include <cmath>

#include "engine/Unicode.h"

namespace engine {

HeadlessStage::HeadlessStage(int width, int height, float frameTime) : surface_(width, height), frameTime_(frameTime) {
  stage_.SetScreenSize(width, height);
  stage_.Layout();
}

void HeadlessStage::Step(int frames) {
  for (int i = 0; i < frames; ++i) stage_.Step(frameTime_);
}

void HeadlessStage::StepSeconds(double seconds) {
  // The small slack keeps floating-point rounding in the summed time from costing an extra frame.
  double end = stage_.time() + seconds - 1e-9;
  while (stage_.time() < end) stage_.Step(frameTime_);
}

void HeadlessStage::Resize(int width, int height) {
  surface_.Resize(width, height);
  stage_.SetScreenSize(width, height);
  stage_.Layout();
}

const Surface& HeadlessStage::Paint() {
  painter_.Paint(stage_, surface_);
  return surface_;
}

void HeadlessStage::Press(const KeyEvent& e) {
  stage_.PushKey(e);
  Step();
}

void HeadlessStage::Type(std::string_view utf8) {
  // DecodeUtf8 advances i past each code point, which is why the loop has no increment.
  for (std::size_t i = 0; i < utf8.size();) stage_.PushKey(KeyEvent::Char(DecodeUtf8(utf8, i)));
  Step();
}

void HeadlessStage::Click(int x, int y) {
  stage_.PushPointer({PointerEvent::Kind::Click, x, y});
  Step();
}

void HeadlessStage::Wheel(int x, int y, bool up) {
  stage_.PushPointer({up ? PointerEvent::Kind::ScrollUp : PointerEvent::Kind::ScrollDown, x, y});
  Step();
}

void HeadlessStage::ClickOn(const Node& n) {
  CellRect r = CellRect::From(n.rect());
  Click(r.x + r.w / 2, r.y + r.h / 2);
}

}  // namespace engine
