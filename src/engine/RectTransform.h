#pragma once
// Where a node sits inside its parent, in terminal cells (y grows downwards).
// The model is the usual anchors + anchoredPosition + sizeDelta + pivot:
//   anchor rect  = parent rect scaled by anchorMin..anchorMax
//   size         = anchor rect size + sizeDelta
//   top-left     = anchor reference point + anchoredPosition - pivot * size
// The default stretches over the whole parent. Layout groups and content-size
// fitters overwrite the computed rect; `rect` is the result of the last layout.
#include "engine/Geometry.h"

namespace engine {

class RectTransform {
 public:
  Vector2 anchorMin{0, 0};
  Vector2 anchorMax{1, 1};
  Vector2 anchoredPosition{0, 0};
  Vector2 sizeDelta{0, 0};
  Vector2 pivot{0, 0};

  // Offsets of the top-left corner from the anchorMin point and of the
  // bottom-right corner from the anchorMax point.
  Vector2 offsetMin() const { return anchoredPosition - Scale(sizeDelta, pivot); }
  Vector2 offsetMax() const { return offsetMin() + sizeDelta; }
  void SetOffsets(Vector2 min, Vector2 max) {
    sizeDelta = max - min;
    anchoredPosition = min + Scale(sizeDelta, pivot);
  }
  // Stretch over the parent, inset by the given cells on each side.
  void SetStretch(float left, float top, float right, float bottom) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    SetOffsets({left, top}, {-right, -bottom});
  }
  // A fixed rectangle relative to the parent's top-left corner.
  void SetRect(float x, float y, float w, float h) {
    anchorMin = anchorMax = {0, 0};
    pivot = {0, 0};
    anchoredPosition = {x, y};
    sizeDelta = {w, h};
  }
  // Fixed size anchored at a point of the parent (0..1 on each axis), with
  // the same point of this rect as pivot: Anchor({1,0}, 20, 3) is a 20x3 box
  // in the top-right corner.
  void Anchor(Vector2 point, float w, float h, Vector2 offset = {0, 0}) {
    anchorMin = anchorMax = pivot = point;
    anchoredPosition = offset;
    sizeDelta = {w, h};
  }

  // Computed by the last layout pass, in screen cells.
  const Rect& rect() const { return rect_; }
  // The pivot's position on screen. Setting it moves the node (and its
  // children from the next layout on) without touching the anchors.
  Vector2 position() const { return {rect_.x + pivot.x * rect_.width, rect_.y + pivot.y * rect_.height}; }
  void SetPosition(Vector2 p) {
    Vector2 d = p - position();
    anchoredPosition = anchoredPosition + d;
    rect_.x += d.x;
    rect_.y += d.y;
  }

  // The rect this transform asks for inside `parent`.
  Rect Resolve(const Rect& parent) const {
    float ax0 = parent.x + anchorMin.x * parent.width, ay0 = parent.y + anchorMin.y * parent.height;
    float ax1 = parent.x + anchorMax.x * parent.width, ay1 = parent.y + anchorMax.y * parent.height;
    float w = ax1 - ax0 + sizeDelta.x, h = ay1 - ay0 + sizeDelta.y;
    float rx = ax0 + pivot.x * (ax1 - ax0), ry = ay0 + pivot.y * (ay1 - ay0);
    return {rx + anchoredPosition.x - pivot.x * w, ry + anchoredPosition.y - pivot.y * h, w, h};
  }
  void SetComputed(const Rect& r) { rect_ = r; }

 private:
  static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
  Rect rect_;
};

}  // namespace engine
