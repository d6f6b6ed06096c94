/*
 * Stores a grid of character cells row by row, where a wide character fills two neighbours: the
 * left has width 2 and the right width 0. Put clips each write and uses BreakWide to keep those
 * pairs whole. Line and ToString turn the cells back into text.
 */
#include "engine/Surface.h"

#include "engine/Unicode.h"

namespace engine {

void Surface::Resize(int width, int height) {
  w_ = width < 0 ? 0 : width;
  h_ = height < 0 ? 0 : height;
  cells_.assign(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_), Cell{});
}

void Surface::Clear() { std::fill(cells_.begin(), cells_.end(), Cell{}); }

// Must run before the cell is overwritten, as its old width tells where the other half is. With a
// wide character in columns 4 and 5, a write to 5 turns 4 into a blank.
void Surface::BreakWide(int x, int y) {
  Cell& c = at(x, y);
  if (c.width == 0 && x > 0) {
    Cell& left = at(x - 1, y);
    left.ch = U' ';
    left.width = 1;
  } else if (c.width == 2 && x + 1 < w_) {
    Cell& right = at(x + 1, y);
    right.ch = U' ';
    right.width = 1;
  }
}

bool Surface::Put(int x, int y, char32_t ch, int width, std::uint32_t fg, std::uint32_t bg, std::uint8_t attrs,
                  const CellRect& clip) {
  CellRect c = clip.Intersect(bounds());
  if (width <= 0 || !c.Contains(x, y)) return false;
  if (width == 2 && !c.Contains(x + 1, y)) {
    ch = U' ';
    width = 1;
  }
  BreakWide(x, y);
  // The second column may begin another wide character: writing at 4 over one that starts at 5
  // also blanks 6.
  if (width == 2) BreakWide(x + 1, y);
  Cell& cell = at(x, y);
  cell.ch = ch;
  cell.width = static_cast<std::uint8_t>(width);
  cell.fg = fg;
  cell.attrs = attrs;
  if (bg != kDefaultColor) cell.bg = bg;
  if (width == 2) {
    Cell& right = at(x + 1, y);
    right.ch = 0;
    right.width = 0;
    right.fg = fg;
    right.attrs = attrs;
    if (bg != kDefaultColor) right.bg = bg;
  }
  return true;
}

void Surface::FillBackground(const CellRect& r, std::uint32_t bg) {
  CellRect c = r.Intersect(bounds());
  for (int y = c.y; y < c.bottom(); ++y)
    for (int x = c.x; x < c.right(); ++x) {
      Cell& cell = at(x, y);
      cell.bg = bg;
    }
}

std::string Surface::Line(int y) const {
  std::string out;
  if (y < 0 || y >= h_) return out;
  for (int x = 0; x < w_; ++x) {
    const Cell& c = at(x, y);
    if (c.width == 0) continue;
    AppendUtf8(out, c.ch);
  }
  std::size_t end = out.find_last_not_of(' ');
  // A row of blanks gives an empty string.
  out.resize(end == std::string::npos ? 0 : end + 1);
  return out;
}

std::string Surface::ToString() const {
  std::string out;
  for (int y = 0; y < h_; ++y) {
    if (y) out += '\n';
    out += Line(y);
  }
  return out;
}

}  // namespace engine
