/*
 * Paint settles the screen size and layout before the walk, so the rects read while drawing are
 * current. PaintNode recurses from the root and queues each expanded dropdown in openLists_. Paint
 * then draws the queued lists with the whole surface as clip, free of any scroll area around them.
 */
#include "engine/Painter.h"

#include "engine/Stage.h"
#include "engine/Widgets.h"

namespace engine {

void Painter::Paint(Stage& stage, Surface& surface) {
  if (surface.width() != stage.screenWidth() || surface.height() != stage.screenHeight())
    stage.SetScreenSize(surface.width(), surface.height());
  stage.Layout();
  surface.Clear();
  openLists_.clear();
  PaintContext ctx(surface);
  PaintNode(stage.root(), ctx, surface.bounds());
  for (Dropdown* d : openLists_) {
    ctx.rect = CellRect::From(d->node().rect());
    ctx.clip = surface.bounds();
    d->PaintList(ctx);
  }
}

void Painter::PaintNode(Node& n, PaintContext& ctx, const CellRect& clip) {
  if (!n.activeSelf() || n.dying_) return;
  const CellRect rect = CellRect::From(n.rect());
  auto paintable = [](Component* c) {
    return !(c->kinds() & kind::kBehaviour) || static_cast<Behaviour*>(c)->enabled();
  };
  ctx.rect = rect;
  ctx.clip = clip;
  for (const auto& c : n.components_) {
    if (!paintable(c.get())) continue;
    c->OnPaint(ctx);
    if (c->kinds() & kind::kDropdown)
      if (auto* d = static_cast<Dropdown*>(c.get()); d->expanded()) openLists_.push_back(d);
  }
  CellRect childClip = clip;
  if (n.GetComponent<ScrollRect>()) childClip = clip.Intersect(rect);
  for (const auto& child : n.children_) PaintNode(*child, ctx, childClip);
  // Painting the children overwrote both fields of the shared context, so this node's values are
  // put back before its second pass.
  ctx.rect = rect;
  ctx.clip = clip;
  for (const auto& c : n.components_)
    if (paintable(c.get())) c->OnPaintAfterChildren(ctx);
}

}  // namespace engine
