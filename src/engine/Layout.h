#pragma once
// Layout in whole terminal cells: layout groups, layout elements, content-size
// fitters. The stage lays out the whole tree at the end of every frame;
// LayoutRebuilder::ForceRebuildLayoutImmediate lays out one subtree at once so
// code can measure what it just built.
//
// Layout groups place their active children (those without ignoreLayout).
// Defaults: a group sets its children's width and height; a vertical group
// stretches children to its width, a horizontal group to its height; spare
// room goes to children with a flexible size (LayoutElement), or to all of
// them when the group force-expands on that axis.
#include "engine/Node.h"
#include "engine/Widgets.h"

namespace engine {

struct Padding {
  float left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutElement : public Behaviour {
 public:
  static constexpr std::uint32_t kKind = kind::kLayoutElement;
  LayoutElement() { kinds_ |= kKind; }
  float minWidth = -1, minHeight = -1;
  float preferredWidth = -1, preferredHeight = -1;
  float flexibleWidth = -1, flexibleHeight = -1;
  bool ignoreLayout = false;
};

class LayoutGroup : public Behaviour {
 public:
  static constexpr std::uint32_t kKind = kind::kLayoutGroup;
  LayoutGroup() { kinds_ |= kKind; }
  Padding padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;
  bool childControlWidth = true;
  bool childControlHeight = true;
  bool childForceExpandWidth = false;
  bool childForceExpandHeight = false;

 protected:
  friend class LayoutEngine;
  virtual float PreferredWidth(const Node& n) const = 0;
  virtual float PreferredHeight(const Node& n, float width) const = 0;
  // Rects of the laid-out children, in order of LayoutChildren(n).
  virtual std::vector<Rect> Arrange(const Node& n, const Rect& r) const = 0;
};

class VerticalLayoutGroup : public LayoutGroup {
 public:
  VerticalLayoutGroup() { childForceExpandWidth = true; }
  float spacing = 0;

 protected:
  float PreferredWidth(const Node& n) const override;
  float PreferredHeight(const Node& n, float width) const override;
  std::vector<Rect> Arrange(const Node& n, const Rect& r) const override;
};

class HorizontalLayoutGroup : public LayoutGroup {
 public:
  HorizontalLayoutGroup() { childForceExpandHeight = true; }
  float spacing = 0;

 protected:
  float PreferredWidth(const Node& n) const override;
  float PreferredHeight(const Node& n, float width) const override;
  std::vector<Rect> Arrange(const Node& n, const Rect& r) const override;
};

class GridLayoutGroup : public LayoutGroup {
 public:
  Vector2 cellSize{10, 1};
  Vector2 spacing{0, 0};
  int constraintCount = 0;  // fixed column count; 0 = as many as fit

 protected:
  float PreferredWidth(const Node& n) const override;
  float PreferredHeight(const Node& n, float width) const override;
  std::vector<Rect> Arrange(const Node& n, const Rect& r) const override;

 private:
  int Columns(const Node& n, float width) const;
};

// Sizes its own node to the preferred size of its content (a wrapped Text, a
// layout group), keeping the pivot in place.
class ContentSizeFitter : public Behaviour {
 public:
  static constexpr std::uint32_t kKind = kind::kContentSizeFitter;
  ContentSizeFitter() { kinds_ |= kKind; }
  enum class FitMode : std::uint8_t { Unconstrained, PreferredSize };
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::PreferredSize;
};

struct LayoutRebuilder {
  static void ForceRebuildLayoutImmediate(Node* node);
  // Layout runs every frame anyway; kept for callers written that way.
  static void MarkLayoutForRebuild(Node*) {}
};

class LayoutEngine {
 public:
  static float PreferredWidth(const Node& n);
  static float PreferredHeight(const Node& n, float width);
  // Children a layout group places.
  static std::vector<Node*> LayoutChildren(const Node& n);
  static void LayoutRoot(Node& root, int width, int height);
  static void LayoutSubtree(Node& n);

 private:
  static void Apply(Node& n, const Rect& r);
  static void LayoutChildrenOf(Node& n);
  static Rect ChildRect(Node& child, const Rect& parent);
};

}  // namespace engine
