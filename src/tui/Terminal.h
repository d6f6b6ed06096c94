#pragma once
// The ncursesw terminal: blits a painted surface (only the cells that
// changed), maps colours to what the terminal has (direct colour, the nearest
// of 256, or 8; none at all when NO_COLOR is set), turns keys, mouse clicks,
// the wheel and resizes into engine input, and restores the terminal when it
// goes away (also on a crash signal, see InstallSignalHandlers).
#include <cstdint>
#include <string>

#include "engine/Stage.h"
#include "engine/Surface.h"

namespace tui {

enum class ColorMode { None, Basic, Palette256, Direct };

struct TerminalOptions {
  bool mouse = true;
  // Vibration rings the bell instead of flashing the screen.
  bool bellForVibration = false;
};

class Terminal {
 public:
  // Throws std::runtime_error when there is no usable terminal or no UTF-8
  // locale.
  explicit Terminal(TerminalOptions options = {});
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int width() const;
  int height() const;
  ColorMode colorMode() const { return mode_; }
  int inputFd() const { return 0; }

  // Draws what differs from the last blit and refreshes.
  void Blit(const engine::Surface& surface);
  // Reads every pending key and mouse event into the stage. A resize
  // updates the stage's screen size and forces a full redraw.
  void ReadInput(engine::Stage& stage);
  // Vibration as the options say: a visible flash or the bell.
  void Vibrate();

  // Colour mapping, exposed for tests.
  static int Nearest256(std::uint32_t rgb);
  static int Nearest8(std::uint32_t rgb);

 private:
  int ColorIndex(std::uint32_t rgb) const;
  int PairFor(std::uint32_t fg, std::uint32_t bg);
  TerminalOptions options_;
  ColorMode mode_ = ColorMode::None;
  engine::Surface shown_;
  bool fullRedraw_ = true;
};

// Restores the terminal on SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT before
// the previous handler runs, and turns SIGINT, SIGTERM and SIGHUP into a quit
// request for the frame loop.
void InstallSignalHandlers();
bool QuitSignalled();

}  // namespace tui
