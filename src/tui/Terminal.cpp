/*
 * Runs curses on standard input and output for the frame loop. The constructor checks the locale
 * and the terminal before it enters screen mode, ReadInput() drains decoded keys into the stage,
 * and Blit() compares the painted surface with shown_, its copy of the cells last written. A
 * resize seen while reading sets fullRedraw_, which the next Blit() uses up. The signal handlers
 * share two process-wide flags with the rest: one says that the screen needs restoring, the other
 * that the loop should quit.
 */
#include "tui/Terminal.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <stdexcept>
#include <unistd.h>

#include "engine/Unicode.h"

namespace tui {

namespace {

std::atomic<bool> g_active{false};
std::atomic<bool> g_quit{false};

void RestoreTerminal() {
  // The exchange reads and clears the flag in one step, so of the destructor, the exit hook and a
  // fatal signal only the first to get here calls endwin().
  if (g_active.exchange(false)) endwin();
}

bool Utf8Locale() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

int Channel(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xff); }

}  // namespace

Terminal::Terminal(TerminalOptions options) : options_(options) {
  std::setlocale(LC_ALL, "");
  // The fallback replaces just the character type category; the user's other locale settings stay.
  // Utf8Locale() reads the locale in force, so it has to be asked again afterwards.
  if (!Utf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
  if (!Utf8Locale()) throw std::runtime_error("redzone needs a UTF-8 locale (try LANG=C.UTF-8)");
  if (!isatty(0) || !isatty(1)) throw std::runtime_error("redzone needs a terminal");
  // Short, so Escape answers at once; the terminal sends sequences in one go.
  if (!std::getenv("ESCDELAY")) set_escdelay(25);
  if (!initscr()) throw std::runtime_error("cannot initialise the terminal");
  // Set only after initscr() has worked, so that endwin() does not run for a screen that was never
  // opened.
  g_active = true;
  // Covers exit(), which does not run the destructors of local objects.
  std::atexit(RestoreTerminal);
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  // Makes get_wch() return ERR when nothing is waiting, which is what ends the loop in
  // ReadInput().
  nodelay(stdscr, TRUE);
  curs_set(0);
  // An empty NO_COLOR counts as not set. With a value in it mode_ stays None and PairFor() returns
  // pair 0 for every cell.
  const char* noColor = std::getenv("NO_COLOR");
  if (has_colors() && !(noColor && *noColor)) {
    start_color();
    use_default_colors();
    if (tigetflag(const_cast<char*>("RGB")) > 0 || COLORS >= 0x1000000)
      mode_ = ColorMode::Direct;
    else if (COLORS >= 256)
      mode_ = ColorMode::Palette256;
    else
      mode_ = ColorMode::Basic;
  }
  if (options_.mouse) {
    mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
    // No click detection interval: a press is reported at once and not held back to see whether it
    // becomes a click.
    mouseinterval(0);
  }
}

Terminal::~Terminal() { RestoreTerminal(); }

int Terminal::width() const { return COLS; }
int Terminal::height() const { return LINES; }

// Picks the better of the nearest colour in the 6x6x6 cube and the nearest of the 24 greys; a tie
// goes to the cube. For 0x808080 the cube offers 135 per channel, distance 147, while grey step 12
// is exactly 128, so the result is 232 + 12 = 244.
int Terminal::Nearest256(std::uint32_t rgb) {
  static const int kLevels[6] = {0, 95, 135, 175, 215, 255};
  auto level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
      if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
    return best;
  };
  int r = Channel(rgb, 16), g = Channel(rgb, 8), b = Channel(rgb, 0);
  int ri = level(r), gi = level(g), bi = level(b);
  auto dist = [&](int cr, int cg, int cb) {
    return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
  };
  int cube = 16 + 36 * ri + 6 * gi + bi;
  int cubeDist = dist(kLevels[ri], kLevels[gi], kLevels[bi]);
  int avg = (r + g + b) / 3;
  // The greys run from 8 to 238 in steps of 10, and the +5 rounds to the nearest: an average of 14
  // gives 11 / 10 = 1, which is grey 18.
  int gi2 = avg < 8 ? 0 : avg > 238 ? 23 : (avg - 8 + 5) / 10;
  int grey = 8 + gi2 * 10;
  return dist(grey, grey, grey) < cubeDist ? 232 + gi2 : cube;
}

// Near-greys are settled by brightness, the rest by squared RGB distance. Orange 0xff8000 is 18884
// from red and 8429 from yellow, so it becomes 3, yellow.
int Terminal::Nearest8(std::uint32_t rgb) {
  // The usual xterm values of the eight colours, in curses order.
  static const std::uint32_t kBasic[8] = {0x000000, 0xcd0000, 0x00cd00, 0xcdcd00,
                                          0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5};
  int r = Channel(rgb, 16), g = Channel(rgb, 8), b = Channel(rgb, 0);
  // Greys go to black or white; distance alone would make mid-grey yellow.
  if (std::max({r, g, b}) - std::min({r, g, b}) < 48) return (r + g + b) / 3 < 100 ? 0 : 7;
  int best = 0, bestDist = 1 << 30;
  for (int i = 0; i < 8; ++i) {
    int dr = Channel(rgb, 16) - Channel(kBasic[i], 16), dg = Channel(rgb, 8) - Channel(kBasic[i], 8),
        db = Channel(rgb, 0) - Channel(kBasic[i], 0);
    int d = dr * dr + dg * dg + db * db;
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

int Terminal::ColorIndex(std::uint32_t rgb) const {
  // curses takes -1 as the terminal's own colour, which works because the constructor called
  // use_default_colors().
  if (rgb == engine::kDefaultColor) return -1;
  switch (mode_) {
    case ColorMode::Direct: return static_cast<int>(rgb & 0xFFFFFF);
    case ColorMode::Palette256: return Nearest256(rgb);
    case ColorMode::Basic: return Nearest8(rgb);
    case ColorMode::None: break;
  }
  return -1;
}

int Terminal::PairFor(std::uint32_t fg, std::uint32_t bg) {
  if (mode_ == ColorMode::None) return 0;
  int f = ColorIndex(fg), b = ColorIndex(bg);
  if (f < 0 && b < 0) return 0;
  int pair = alloc_pair(f, b);  // ncurses keeps the pairs, reusing the oldest when full
  // When no pair can be had the cell is still drawn, in the default colours.
  return pair < 0 ? 0 : pair;
}

void Terminal::Blit(const engine::Surface& s) {
  // After a size change the old copy no longer lines up with the screen, so everything is erased
  // and each cell is written again without comparing.
  if (shown_.width() != s.width() || shown_.height() != s.height() || fullRedraw_) {
    shown_.Resize(s.width(), s.height());
    clearok(stdscr, TRUE);
    erase();
    fullRedraw_ = true;
  }
  int maxX = std::min(s.width(), COLS), maxY = std::min(s.height(), LINES);
  for (int y = 0; y < maxY; ++y) {
    for (int x = 0; x < maxX; ++x) {
      const engine::Cell& c = s.at(x, y);
      if (!fullRedraw_ && c == shown_.at(x, y)) continue;
      // Recorded before the width test, so the right half of a wide character does not count as
      // changed on each later blit.
      shown_.at(x, y) = c;
      if (c.width == 0) continue;  // right half of a wide character
      attr_t attrs = A_NORMAL;
      if (c.attrs & engine::kBold) attrs |= A_BOLD;
      if (c.attrs & engine::kDim) attrs |= A_DIM;
      if (c.attrs & engine::kItalic) attrs |= A_ITALIC;
      if (c.attrs & engine::kUnderline) attrs |= A_UNDERLINE;
      if (c.attrs & engine::kReverse) attrs |= A_REVERSE;
      if (c.attrs & engine::kBlink) attrs |= A_BLINK;
      int pair = PairFor(c.fg, c.bg);
      wchar_t wch[2] = {static_cast<wchar_t>(c.ch), 0};
      // Nothing that could steer the terminal is ever written.
      if (c.ch < 0x20 || (c.ch >= 0x7f && c.ch < 0xa0)) wch[0] = L'?';
      // A wide character in the last column has no room for its right half and is shown as a
      // blank.
      if (c.width == 2 && x + 1 >= maxX) wch[0] = L' ';
      cchar_t cc;
      // ncurses takes the pair from the int behind the last argument in place of the short one, so
      // pair numbers above 32767 fit.
      setcchar(&cc, wch, attrs, 0, &pair);
      mvadd_wch(y, x, &cc);
      if (c.width == 2 && x + 1 < maxX) shown_.at(x + 1, y) = s.at(x + 1, y);
    }
  }
  fullRedraw_ = false;
  refresh();
}

void Terminal::ReadInput(engine::Stage& stage) {
  using engine::Key;
  using engine::KeyEvent;
  wint_t ch;
  int r;
  while ((r = get_wch(&ch)) != ERR) {
    // Function keys and characters share one number range; only the return value tells them apart,
    // so it is tested before ch is.
    if (r == KEY_CODE_YES) {
      Key k = Key::None;
      switch (ch) {
        case KEY_UP: k = Key::Up; break;
        case KEY_DOWN: k = Key::Down; break;
        case KEY_LEFT: k = Key::Left; break;
        case KEY_RIGHT: k = Key::Right; break;
        case KEY_HOME: k = Key::Home; break;
        case KEY_END: k = Key::End; break;
        case KEY_PPAGE: k = Key::PageUp; break;
        case KEY_NPAGE: k = Key::PageDown; break;
        case KEY_DC: k = Key::Delete; break;
        case KEY_IC: k = Key::Insert; break;
        case KEY_BACKSPACE: k = Key::Backspace; break;
        case KEY_BTAB: k = Key::BackTab; break;
        case KEY_ENTER: k = Key::Enter; break;
        case KEY_RESIZE:
          stage.SetScreenSize(COLS, LINES);
          fullRedraw_ = true;
          break;
        case KEY_MOUSE: {
          MEVENT ev;
          while (getmouse(&ev) == OK) {
            using K = engine::PointerEvent::Kind;
            if (ev.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED))
              stage.PushPointer({K::Click, ev.x, ev.y});
            else if (ev.bstate & BUTTON4_PRESSED)
              stage.PushPointer({K::ScrollUp, ev.x, ev.y});
            else if (ev.bstate & BUTTON5_PRESSED)
              stage.PushPointer({K::ScrollDown, ev.x, ev.y});
          }
          break;
        }
        default:
          // Maps by offset, KEY_F(3) to Key::F1 + 2, so F1 to F12 must stay consecutive in
          // engine::Key.
          if (ch >= KEY_F(1) && ch <= KEY_F(12)) k = static_cast<Key>(static_cast<int>(Key::F1) + (ch - KEY_F(1)));
          break;
      }
      if (k != Key::None) stage.PushKey(KeyEvent::Of(k));
      continue;
    }
    char32_t c = static_cast<char32_t>(ch);
    // Escape, Enter, Tab and Backspace are themselves control codes and must be tested before the
    // general range below 0x20, or Tab (9) would arrive as Ctrl+I.
    if (c == 27) {
      stage.PushKey(KeyEvent::Of(Key::Escape));
    } else if (c == U'\r' || c == U'\n') {
      stage.PushKey(KeyEvent::Of(Key::Enter));
    } else if (c == U'\t') {
      stage.PushKey(KeyEvent::Of(Key::Tab));
    } else if (c == 127 || c == 8) {
      stage.PushKey(KeyEvent::Of(Key::Backspace));
    } else if (c < 0x20) {
      // Code 1 becomes 'a' and code 3 becomes 'c', each with ctrl set.
      KeyEvent e = KeyEvent::Char(U'a' + c - 1);
      e.ctrl = true;
      stage.PushKey(e);
    } else {
      stage.PushKey(KeyEvent::Char(c));
    }
  }
}

void Terminal::Vibrate() {
  if (options_.bellForVibration)
    beep();
  else
    flash();
}

namespace {

constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous[sizeof(kFatal) / sizeof(kFatal[0])];

// The previous action has to be back in place before raise(), or the signal would come straight
// back to this handler.
void OnFatal(int sig) {
  RestoreTerminal();
  for (std::size_t i = 0; i < sizeof(kFatal) / sizeof(kFatal[0]); ++i)
    if (kFatal[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  raise(sig);  // delivered to the previous handler once this one returns
}

// Only sets the flag. A signal that lands during poll() also makes it return early, so Run() gets
// to its QuitSignalled() test.
void OnQuit(int) { g_quit = true; }

}  // namespace

// Saves each old action at the index its signal has in kFatal, which is where OnFatal() looks for
// it. Call it once: a second call would save OnFatal() as its own predecessor.
void InstallSignalHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnFatal;
  for (std::size_t i = 0; i < sizeof(kFatal) / sizeof(kFatal[0]); ++i) sigaction(kFatal[i], &sa, &g_previous[i]);
  sa.sa_handler = OnQuit;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool QuitSignalled() { return g_quit; }

}  // namespace tui
