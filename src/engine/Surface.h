#pragma once
// A grid of terminal cells: what the painter draws and the frontend blits.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Geometry.h"

namespace engine {

enum Attr : std::uint8_t {
  kBold = 1,
  kDim = 2,
  kItalic = 4,
  kUnderline = 8,
  kReverse = 16,
  kBlink = 32,
};

// 0xRRGGBB, or kDefaultColor for the terminal's own colour.
constexpr std::uint32_t kDefaultColor = 0xFF000000u;

struct Cell {
  char32_t ch = U' ';
  std::uint8_t width = 1;  // 2 for a wide character; its right half has width 0
  std::uint8_t attrs = 0;
  std::uint32_t fg = kDefaultColor;
  std::uint32_t bg = kDefaultColor;
  friend bool operator==(const Cell& a, const Cell& b) {
    return a.ch == b.ch && a.width == b.width && a.attrs == b.attrs && a.fg == b.fg && a.bg == b.bg;
  }
};

class Surface {
 public:
  Surface(int width = 0, int height = 0) { Resize(width, height); }
  void Resize(int width, int height);
  void Clear();
  int width() const { return w_; }
  int height() const { return h_; }
  CellRect bounds() const { return {0, 0, w_, h_}; }
  const Cell& at(int x, int y) const { return cells_[Index(x, y)]; }
  Cell& at(int x, int y) { return cells_[Index(x, y)]; }
  const std::vector<Cell>& cells() const { return cells_; }

  // Writes one character of `width` cells at (x, y) inside `clip`; a wide
  // character that does not fit is drawn as a blank. Overwriting half of a
  // wide character blanks its other half. bg kDefaultColor keeps the cell's
  // background. Returns false if nothing was drawn.
  bool Put(int x, int y, char32_t ch, int width, std::uint32_t fg, std::uint32_t bg, std::uint8_t attrs,
           const CellRect& clip);
  void FillBackground(const CellRect& r, std::uint32_t bg);

  // Row y as UTF-8, trailing blanks removed.
  std::string Line(int y) const;
  // All rows joined with '\n'.
  std::string ToString() const;

 private:
  std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x); }
  void BreakWide(int x, int y);
  int w_ = 0;
  int h_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace engine
