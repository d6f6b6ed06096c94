#pragma once
// Draws the active tree into a surface: nodes in pre-order (children over
// their parent, later siblings over earlier ones), each node's components in
// order, clipped by every ScrollRect above them; open drop-down lists last.
#include <cstdint>
#include <vector>

#include "engine/Color.h"
#include "engine/Geometry.h"
#include "engine/Surface.h"

namespace engine {

class Node;
class Stage;
class Dropdown;
struct Glyph;
struct GlyphStyle;

class PaintContext {
 public:
  Surface& surface;
  CellRect clip;  // where drawing may land
  CellRect rect;  // the node's rect in cells

  explicit PaintContext(Surface& s) : surface(s) {}
  static std::uint32_t Rgb(const Color& c) { return c.ToRgb24(); }
  bool Put(int x, int y, char32_t ch, int width, std::uint32_t fg, std::uint32_t bg = kDefaultColor,
           std::uint8_t attrs = 0) {
    return surface.Put(x, y, ch, width, fg, bg, attrs, clip);
  }
  // Draws a UTF-8 string from (x, y); returns the cells used.
  int PutString(int x, int y, std::string_view utf8, std::uint32_t fg, std::uint32_t bg = kDefaultColor,
                std::uint8_t attrs = 0);
  void Fill(const CellRect& r, std::uint32_t bg) { surface.FillBackground(r.Intersect(clip), bg); }
  // Adds attributes / sets the foreground over every drawn cell of r.
  void Restyle(const CellRect& r, std::uint8_t addAttrs, std::uint32_t fg = kDefaultColor,
               std::uint8_t removeAttrs = 0);
};

class Painter {
 public:
  // Lays out (if the surface size differs from the stage's screen, the
  // stage takes the surface size) and paints everything active.
  void Paint(Stage& stage, Surface& surface);

 private:
  void PaintNode(Node& n, PaintContext& ctx, const CellRect& clip);
  std::vector<Dropdown*> openLists_;
};

}  // namespace engine
