#pragma once
// The client's frame loop: input, one stage frame, paint, blit. It runs at
// 60 frames per second while the stage animates (a behaviour that needs
// frames, a frame-by-frame routine, pending input or destruction) and
// otherwise sleeps until a key, a resize, Wake() from another thread, or the
// next timed routine is due.
#include <atomic>

#include "engine/Painter.h"
#include "engine/Stage.h"
#include "engine/Surface.h"
#include "tui/Terminal.h"

namespace tui {

class FrameLoop {
 public:
  static constexpr double kFrameSeconds = 1.0 / 60.0;

  FrameLoop(engine::Stage& stage, Terminal& terminal);
  ~FrameLoop();
  FrameLoop(const FrameLoop&) = delete;
  FrameLoop& operator=(const FrameLoop&) = delete;

  // Until the stage asks to quit or a quit signal arrives.
  void Run();
  // Thread-safe and async-signal-safe: run a frame soon.
  void Wake();
  long frames() const { return frames_; }

 private:
  void WaitForWork(double seconds);
  engine::Stage& stage_;
  Terminal& terminal_;
  engine::Painter painter_;
  engine::Surface surface_;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  long frames_ = 0;
};

}  // namespace tui
