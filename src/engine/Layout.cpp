/*
 * Measures a node tree, then gives nodes their rectangles from the top down. Measuring takes a
 * preferred width first and then a height for a given width, because wrapped content grows taller
 * as it narrows; groups recurse into their children through LayoutEngine. Placing starts at
 * LayoutRoot or LayoutSubtree: Apply stores a node's rect, then LayoutChildrenOf reads it back,
 * takes child rects from the enabled group or the child's own transform, and calls Apply on active
 * children. A group's measuring and arranging must share the same size rules, or content will not
 * fit the room measured for it.
 */
#include "engine/Layout.h"

#include <algorithm>
#include <cmath>

#include "engine/Stage.h"

namespace engine {

namespace {

// A disabled element counts as absent, so its minimum, preferred and flexible sizes and its
// ignoreLayout flag all drop out together.
const LayoutElement* ElementOf(const Node& n) {
  const LayoutElement* e = n.GetComponent<LayoutElement>();
  return e && e->enabled() ? e : nullptr;
}

const LayoutGroup* GroupOf(const Node& n) {
  const LayoutGroup* g = n.GetComponent<LayoutGroup>();
  return g && g->enabled() ? g : nullptr;
}

float Flexible(const Node& n, bool horizontal) {
  const LayoutElement* e = ElementOf(n);
  if (!e) return 0;
  return std::max(0.f, horizontal ? e->flexibleWidth : e->flexibleHeight);
}

float MinSize(const Node& n, bool horizontal) {
  const LayoutElement* e = ElementOf(n);
  if (!e) return 0;
  return std::max(0.f, horizontal ? e->minWidth : e->minHeight);
}

// Size on an axis the group does not control: what the child's own rect
// transform asks for.
float OwnSize(const Node& n, bool horizontal) {
  const RectTransform& t = n.rectTransform();
  return horizontal ? t.sizeDelta.x : t.sizeDelta.y;
}

// Puts `used` cells inside `space` per alignment (0 start, 1 centre, 2 end).
float Align(float space, float used, int where) {
  // Content larger than the space leaves no spare, so it begins at the start and overflows the far
  // end. Centring floors the offset: 5 spare cells put 2 before the content.
  float spare = std::max(0.f, space - used);
  return where == 0 ? 0 : where == 1 ? std::floor(spare / 2) : spare;
}

// Splits extra room among sizes: by flexible weights, else evenly when forced.
void Distribute(std::vector<float>& sizes, const std::vector<float>& flex, float extra, bool force) {
  if (sizes.empty()) return;
  float total = 0;
  for (float f : flex) total += f;
  if (extra > 0) {
    // With no weights and no force the sizes stay as they are; a positive total weight overrides
    // force, so children of weight 0 then get nothing.
    if (total <= 0 && !force) return;
    float acc = 0;
    float given = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      float w = total > 0 ? flex[i] / total : 1.f / static_cast<float>(sizes.size());
      acc += extra * w;
      // Rounding the running total instead of each share keeps the sum exact: 10 extra cells over
      // three equal sizes give totals 3.33, 6.67 and 10, hence shares of 3, 4 and 3.
      float share = std::round(acc) - given;  // whole cells, remainder to the later ones
      given += share;
      sizes[i] += share;
    }
  }
}

}  // namespace

// Returns borrowed pointers in child order. Arrange calls this again and LayoutChildrenOf pairs
// rects with nodes by index, so activity and ignoreLayout must not change in between.
std::vector<Node*> LayoutEngine::LayoutChildren(const Node& n) {
  std::vector<Node*> out;
  for (const auto& c : n.children_) {
    if (!c->activeSelf() || c->pendingDestroy()) continue;
    const LayoutElement* e = ElementOf(*c);
    if (e && e->ignoreLayout) continue;
    out.push_back(c.get());
  }
  return out;
}

float LayoutEngine::PreferredWidth(const Node& n) {
  const LayoutElement* e = ElementOf(n);
  float v = -1;
  // An explicit size of 0 or more beats the group, and a group beats the components. The minimum
  // is applied last: preferred 5 with minimum 8 yields 8.
  if (e && e->preferredWidth >= 0) {
    v = e->preferredWidth;
  } else if (const LayoutGroup* g = GroupOf(n)) {
    v = g->PreferredWidth(n);
  } else {
    for (const auto& c : n.components_) {
      if ((c->kinds_ & kind::kBehaviour) && !static_cast<const Behaviour*>(c.get())->enabled()) continue;
      v = std::max(v, c->LayoutPreferredWidth());
    }
  }
  return std::max({v, 0.f, e ? e->minWidth : 0.f});
}

float LayoutEngine::PreferredHeight(const Node& n, float width) {
  const LayoutElement* e = ElementOf(n);
  float v = -1;
  if (e && e->preferredHeight >= 0) {
    v = e->preferredHeight;
  } else if (const LayoutGroup* g = GroupOf(n)) {
    v = g->PreferredHeight(n, width);
  } else {
    for (const auto& c : n.components_) {
      if ((c->kinds_ & kind::kBehaviour) && !static_cast<const Behaviour*>(c.get())->enabled()) continue;
      v = std::max(v, c->LayoutPreferredHeight(width));
    }
  }
  return std::max({v, 0.f, e ? e->minHeight : 0.f});
}

// --- vertical -----------------------------------------------------------------

float VerticalLayoutGroup::PreferredWidth(const Node& n) const {
  float w = 0;
  for (Node* c : LayoutEngine::LayoutChildren(n))
    w = std::max(w, childControlWidth ? LayoutEngine::PreferredWidth(*c) : OwnSize(*c, true));
  return w + padding.left + padding.right;
}

float VerticalLayoutGroup::PreferredHeight(const Node& n, float width) const {
  float inner = std::max(0.f, width - padding.left - padding.right);
  auto kids = LayoutEngine::LayoutChildren(n);
  float h = 0;
  for (Node* c : kids) {
    float cw = childControlWidth ? (childForceExpandWidth ? inner : std::min(inner, LayoutEngine::PreferredWidth(*c)))
                                 : OwnSize(*c, true);
    h += childControlHeight ? LayoutEngine::PreferredHeight(*c, cw) : OwnSize(*c, false);
  }
  if (!kids.empty()) h += spacing * static_cast<float>(kids.size() - 1);
  return h + padding.top + padding.bottom;
}

std::vector<Rect> VerticalLayoutGroup::Arrange(const Node& n, const Rect& r) const {
  auto kids = LayoutEngine::LayoutChildren(n);
  Rect in{r.x + padding.left, r.y + padding.top, std::max(0.f, r.width - padding.left - padding.right),
          std::max(0.f, r.height - padding.top - padding.bottom)};
  std::vector<float> widths, heights, flex;
  for (Node* c : kids) {
    float cw = childControlWidth ? (childForceExpandWidth ? in.width : std::min(in.width, LayoutEngine::PreferredWidth(*c)))
                                 : OwnSize(*c, true);
    widths.push_back(cw);
    heights.push_back(childControlHeight ? LayoutEngine::PreferredHeight(*c, cw) : OwnSize(*c, false));
    flex.push_back(Flexible(*c, false));
  }
  // The empty case needs its own branch: size() is unsigned, so 0 - 1 would wrap to a huge gap
  // count.
  float used = spacing * static_cast<float>(kids.empty() ? 0 : kids.size() - 1);
  for (float h : heights) used += h;
  if (childControlHeight) Distribute(heights, flex, in.height - used, childForceExpandHeight);
  // Distribute may have grown the heights; with the old total, Align would see room already handed
  // out.
  used = spacing * static_cast<float>(kids.empty() ? 0 : kids.size() - 1);
  for (float h : heights) used += h;
  // The anchor is read as a 3 by 3 grid, row by row: value 5 gives 5 / 3 = 1, centred vertically,
  // and 5 % 3 = 2, at the right. This relies on the order of the TextAnchor values.
  int a = static_cast<int>(childAlignment);
  float y = in.y + Align(in.height, used, a / 3);
  std::vector<Rect> out;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    float x = in.x + Align(in.width, widths[i], a % 3);
    out.push_back({x, y, widths[i], heights[i]});
    y += heights[i] + spacing;
  }
  return out;
}

// --- horizontal ---------------------------------------------------------------

float HorizontalLayoutGroup::PreferredWidth(const Node& n) const {
  auto kids = LayoutEngine::LayoutChildren(n);
  float w = 0;
  for (Node* c : kids) w += childControlWidth ? LayoutEngine::PreferredWidth(*c) : OwnSize(*c, true);
  if (!kids.empty()) w += spacing * static_cast<float>(kids.size() - 1);
  return w + padding.left + padding.right;
}

namespace {
// Shared by PreferredHeight and Arrange so that heights are measured at the widths the children
// get. Widths the group does not control come back untouched, neither grown nor shrunk.
std::vector<float> HorizontalWidths(const HorizontalLayoutGroup& g, const std::vector<Node*>& kids, float inner,
                                    float spacing) {
  std::vector<float> widths, flex;
  for (Node* c : kids) {
    widths.push_back(g.childControlWidth ? LayoutEngine::PreferredWidth(*c) : OwnSize(*c, true));
    flex.push_back(Flexible(*c, true));
  }
  if (!g.childControlWidth) return widths;
  float used = spacing * static_cast<float>(kids.empty() ? 0 : kids.size() - 1);
  for (float w : widths) used += w;
  float extra = inner - used;
  if (extra >= 0) {
    Distribute(widths, flex, extra, g.childForceExpandWidth);
  } else {
    // Too wide: shrink towards each child's minimum, in proportion.
    float shrinkable = 0;
    for (std::size_t i = 0; i < kids.size(); ++i) shrinkable += widths[i] - MinSize(*kids[i], true);
    if (shrinkable > 0) {
      // k is the part of its slack each child gives up. Widths 10 and 20 with minimums 0 and 10 in
      // a 20-cell row are 10 over with 20 shrinkable, so k is 0.5 and they become 5 and 15. The
      // cap at 1 stops the cut at the minimums, even if the row still overflows.
      float k = std::min(1.f, -extra / shrinkable);
      for (std::size_t i = 0; i < kids.size(); ++i)
        widths[i] = std::floor(widths[i] - (widths[i] - MinSize(*kids[i], true)) * k);
    }
  }
  return widths;
}
}  // namespace

float HorizontalLayoutGroup::PreferredHeight(const Node& n, float width) const {
  auto kids = LayoutEngine::LayoutChildren(n);
  float inner = std::max(0.f, width - padding.left - padding.right);
  auto widths = HorizontalWidths(*this, kids, inner, spacing);
  float h = 0;
  for (std::size_t i = 0; i < kids.size(); ++i)
    h = std::max(h, childControlHeight ? LayoutEngine::PreferredHeight(*kids[i], widths[i]) : OwnSize(*kids[i], false));
  return h + padding.top + padding.bottom;
}

std::vector<Rect> HorizontalLayoutGroup::Arrange(const Node& n, const Rect& r) const {
  auto kids = LayoutEngine::LayoutChildren(n);
  Rect in{r.x + padding.left, r.y + padding.top, std::max(0.f, r.width - padding.left - padding.right),
          std::max(0.f, r.height - padding.top - padding.bottom)};
  auto widths = HorizontalWidths(*this, kids, in.width, spacing);
  float used = spacing * static_cast<float>(kids.empty() ? 0 : kids.size() - 1);
  for (float w : widths) used += w;
  int a = static_cast<int>(childAlignment);
  float x = in.x + Align(in.width, used, a % 3);
  std::vector<Rect> out;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    float h = childControlHeight ? (childForceExpandHeight ? in.height
                                                           : std::min(in.height, LayoutEngine::PreferredHeight(*kids[i], widths[i])))
                                 : OwnSize(*kids[i], false);
    float y = in.y + Align(in.height, h, a / 3);
    out.push_back({x, y, widths[i], h});
    x += widths[i] + spacing;
  }
  return out;
}

// --- grid ---------------------------------------------------------------------

int GridLayoutGroup::Columns(const Node& n, float width) const {
  if (constraintCount > 0) return constraintCount;
  float inner = width - padding.left - padding.right;
  // The last column needs no gap after it, so one spacing is added to the room first: 32 cells
  // with cell width 10 and spacing 1 give 33 / 11 = 3 columns. The divisor is held at 1 or more.
  int cols = static_cast<int>(std::floor((inner + spacing.x) / std::max(1.f, cellSize.x + spacing.x)));
  int count = static_cast<int>(LayoutEngine::LayoutChildren(n).size());
  // At least one column is kept even when nothing fits, since PreferredHeight and Arrange divide
  // by this number.
  return std::clamp(cols, 1, std::max(1, count));
}

float GridLayoutGroup::PreferredWidth(const Node& n) const {
  int count = static_cast<int>(LayoutEngine::LayoutChildren(n).size());
  // No width is known yet, so without a fixed count the group asks for all children in a single
  // row.
  int cols = constraintCount > 0 ? constraintCount : std::max(1, count);
  return static_cast<float>(cols) * (cellSize.x + spacing.x) - spacing.x + padding.left + padding.right;
}

float GridLayoutGroup::PreferredHeight(const Node& n, float width) const {
  int count = static_cast<int>(LayoutEngine::LayoutChildren(n).size());
  if (count == 0) return padding.top + padding.bottom;
  int cols = Columns(n, width);
  // Rounds up so that a part-filled last row counts: 7 children in 3 columns give (7 + 2) / 3 = 3
  // rows.
  int rows = (count + cols - 1) / cols;
  return static_cast<float>(rows) * (cellSize.y + spacing.y) - spacing.y + padding.top + padding.bottom;
}

std::vector<Rect> GridLayoutGroup::Arrange(const Node& n, const Rect& r) const {
  auto kids = LayoutEngine::LayoutChildren(n);
  int cols = Columns(n, r.width);
  std::vector<Rect> out;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    int c = static_cast<int>(i) % cols, row = static_cast<int>(i) / cols;
    out.push_back({r.x + padding.left + static_cast<float>(c) * (cellSize.x + spacing.x),
                   r.y + padding.top + static_cast<float>(row) * (cellSize.y + spacing.y), cellSize.x, cellSize.y});
  }
  return out;
}

// --- the pass -----------------------------------------------------------------

Rect LayoutEngine::ChildRect(Node& child, const Rect& parent) {
  Rect cr = child.rectTransform().Resolve(parent);
  if (const auto* f = child.GetComponent<ContentSizeFitter>(); f && f->enabled()) {
    const Vector2 pivot = child.rectTransform().pivot;
    // Width is fitted before height because the height is measured at the fitted width.
    if (f->horizontalFit == ContentSizeFitter::FitMode::PreferredSize) {
      float w = PreferredWidth(child);
      // Moves the left edge by the pivot's share of the change: with pivot 0.5, shrinking from 20
      // to 10 shifts x by 5, and the pivot point stays where it was.
      cr.x += pivot.x * (cr.width - w);
      cr.width = w;
    }
    if (f->verticalFit == ContentSizeFitter::FitMode::PreferredSize) {
      float h = PreferredHeight(child, cr.width);
      cr.y += pivot.y * (cr.height - h);
      cr.height = h;
    }
  }
  return cr;
}

void LayoutEngine::Apply(Node& n, const Rect& r) {
  n.rect_.SetComputed(r);
  LayoutChildrenOf(n);
}

void LayoutEngine::LayoutChildrenOf(Node& n) {
  const Rect r = n.rect();
  std::vector<Node*> placed;
  std::vector<Rect> rects;
  if (const LayoutGroup* g = GroupOf(n)) {
    placed = LayoutChildren(n);
    rects = g->Arrange(n, r);
  }
  ScrollRect* scroll = n.GetComponent<ScrollRect>();
  for (std::size_t i = 0; i < n.children_.size(); ++i) {
    Node& child = *n.children_[i];
    if (!child.activeSelf() || child.pendingDestroy()) continue;
    auto it = std::find(placed.begin(), placed.end(), &child);
    // Children the group skipped, such as those with ignoreLayout, resolve their own rect. Placed
    // children bypass ChildRect, so a ContentSizeFitter on them does not alter their rect.
    Rect cr = it != placed.end() ? rects[static_cast<std::size_t>(it - placed.begin())] : ChildRect(child, r);
    if (scroll && scroll->content.get() == &child) {
      // The range is the content height beyond the viewport: 30 rows in a 10-row view give 20, so
      // an old offset of 25 is pulled back to 20. Only the position is rounded; the stored offset
      // keeps its fraction.
      scroll->range_ = std::max(0.f, cr.height - r.height);
      scroll->offset_ = std::clamp(scroll->offset_, 0.f, scroll->range_);
      cr.y -= std::round(scroll->offset_);
    }
    Apply(child, cr);
  }
}

void LayoutEngine::LayoutRoot(Node& root, int width, int height) {
  Apply(root, Rect{0, 0, static_cast<float>(width), static_cast<float>(height)});
}

void LayoutEngine::LayoutSubtree(Node& n) {
  if (!n.parent()) {
    LayoutChildrenOf(n);
    return;
  }
  // Re-place the node inside its parent first (a group may own its rect).
  Node& p = *n.parent();
  // The parent's stored rect is taken as it stands; ancestors are not measured again, so a size
  // change here does not reach them in this call.
  const Rect pr = p.rect();
  Rect cr = ChildRect(n, pr);
  if (const LayoutGroup* g = GroupOf(p)) {
    auto placed = LayoutChildren(p);
    auto it = std::find(placed.begin(), placed.end(), &n);
    if (it != placed.end()) {
      // The parent's group places every sibling; redo them all.
      LayoutChildrenOf(p);
      return;
    }
    (void)g;
  }
  // Repeats the scroll step of LayoutChildrenOf, which this path skips for the parent; without it
  // the content would jump back to its unscrolled position.
  if (ScrollRect* s = p.GetComponent<ScrollRect>(); s && s->content.get() == &n) {
    s->range_ = std::max(0.f, cr.height - pr.height);
    s->offset_ = std::clamp(s->offset_, 0.f, s->range_);
    cr.y -= std::round(s->offset_);
  }
  Apply(n, cr);
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(Node* node) {
  if (node) LayoutEngine::LayoutSubtree(*node);
}

void Stage::Layout() { LayoutEngine::LayoutRoot(*root_, screenW_, screenH_); }

}  // namespace engine
