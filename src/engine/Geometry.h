/*
 * Provides float points and rectangles, plus an integer rectangle for whole cells. CellRect::From
 * leads from the float form to the cell form. Both rectangle types include their left and top
 * edges and exclude the right and bottom ones, so a point on a shared edge belongs to one
 * neighbour only.
 */
#pragma once
// Positions and rectangles in terminal cells. Y grows downwards.
#include <algorithm>
#include <cmath>

namespace engine {

struct Vector2 {
  float x = 0;
  float y = 0;
  friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }
  float magnitude() const { return std::sqrt(x * x + y * y); }
};

struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vector2 center() const { return {x + width / 2, y + height / 2}; }
  bool Contains(Vector2 p) const { return p.x >= x && p.x < xMax() && p.y >= y && p.y < yMax(); }
  friend bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  }
};

// A rectangle snapped to whole cells.
struct CellRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  int right() const { return x + w; }
  int bottom() const { return y + h; }
  bool empty() const { return w <= 0 || h <= 0; }
  bool Contains(int px, int py) const { return px >= x && px < right() && py >= y && py < bottom(); }
  // Disjoint rectangles would give a negative size, which is cut to 0: spans 0..3 and 5..7 yield x
  // 5, width 0, and empty() is true.
  CellRect Intersect(const CellRect& o) const {
    int nx = std::max(x, o.x), ny = std::max(y, o.y);
    int nr = std::min(right(), o.right()), nb = std::min(bottom(), o.bottom());
    return {nx, ny, std::max(0, nr - nx), std::max(0, nb - ny)};
  }
  // Rounds the edges, not the size, so rectangles that share an edge still meet without gap or
  // overlap. With x 0.4 and width 1.2 the edges 0.4 and 1.6 become 0 and 2, two cells wide.
  static CellRect From(const Rect& r) {
    int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
    int x1 = static_cast<int>(std::lround(r.xMax())), y1 = static_cast<int>(std::lround(r.yMax()));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }
  friend bool operator==(const CellRect& a, const CellRect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
  }
};

}  // namespace engine
