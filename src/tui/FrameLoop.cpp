/*
 * Drives the client from one loop: each pass reads the terminal's input into the stage, steps it
 * by the measured time, paints it into a surface and blits that, then sleeps in poll(). A pipe
 * carries wake-ups from outside into that poll. The pipe must exist before the stage gets its wake
 * handler, and the destructor unhooks the stage before it closes the pipe.
 */
#include "tui/FrameLoop.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace tui {

FrameLoop::FrameLoop(engine::Stage& stage, Terminal& terminal) : stage_(stage), terminal_(terminal) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("cannot create the wake-up pipe");
  wakeRead_ = fds[0];
  wakeWrite_ = fds[1];
  // Both ends are non-blocking: Wake() must not stall on a full pipe, and the draining read in
  // WaitForWork() has to end once the pipe is empty.
  for (int fd : fds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  stage_.SetWakeHandler([this] { Wake(); });
  stage_.SetVibrateHandler([this] { terminal_.Vibrate(); });
}

FrameLoop::~FrameLoop() {
  stage_.SetWakeHandler(nullptr);
  stage_.SetVibrateHandler(nullptr);
  close(wakeRead_);
  close(wakeWrite_);
}

void FrameLoop::Wake() {
  char c = 1;
  // A full pipe already means "wake up".
  [[maybe_unused]] ssize_t n = write(wakeWrite_, &c, 1);
}

void FrameLoop::WaitForWork(double seconds) {
  // A negative wait becomes -1, which poll() takes as no time limit. Other waits round up, so
  // 0.0005 s gives 1 ms and not a busy loop of zero waits.
  int timeout = -1;
  if (seconds >= 0) timeout = static_cast<int>(std::ceil(seconds * 1000.0));
  pollfd fds[2] = {{terminal_.inputFd(), POLLIN, 0}, {wakeRead_, POLLIN, 0}};
  int r = poll(fds, 2, timeout);
  if (r > 0 && (fds[1].revents & POLLIN)) {
    char buf[64];
    while (read(wakeRead_, buf, sizeof buf) > 0) {
    }
  }
}

void FrameLoop::Run() {
  using Clock = std::chrono::steady_clock;
  stage_.SetScreenSize(terminal_.width(), terminal_.height());
  // Starting one frame in the past gives the first Step() about 1/60 s and not zero.
  auto last = Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSeconds));
  while (!stage_.quitRequested() && !QuitSignalled()) {
    auto start = Clock::now();
    terminal_.ReadInput(stage_);
    float dt = std::chrono::duration<float>(start - last).count();
    last = start;
    stage_.Step(dt);
    ++frames_;
    if (surface_.width() != stage_.screenWidth() || surface_.height() != stage_.screenHeight())
      surface_.Resize(stage_.screenWidth(), stage_.screenHeight());
    painter_.Paint(stage_, surface_);
    terminal_.Blit(surface_);
    // Step() or a signal may have asked to quit during this pass; without this test the loop could
    // go to sleep with no time limit first.
    if (stage_.quitRequested() || QuitSignalled()) break;
    double wait = -1;
    if (stage_.IsAnimating()) {
      double spent = std::chrono::duration<double>(Clock::now() - start).count();
      wait = std::max(0.0, kFrameSeconds - spent);
    } else if (auto due = stage_.NextDueTime()) {
      wait = std::max(0.0, *due - stage_.time());
    }
    WaitForWork(wait);
  }
}

}  // namespace tui
