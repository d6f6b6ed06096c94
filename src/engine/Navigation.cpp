// Input routing: which widget a key or a click reaches.
//
// Keys, in order: an open drop-down list takes every key; the focused
// selectable (an input field takes printable keys and its editing keys);
// behaviours' OnKey, topmost first; Enter presses the focused selectable;
// the shortcut of an active button, toggle or field (topmost first; a
// disabled one still holds its key, so nothing else fires); then navigation:
// Tab / Shift+Tab move focus through the interactable selectables in drawing
// order, arrow keys move it to the nearest one in that direction. A key that
// nothing used is reported by Input::GetKeyDown; so is Escape after an input
// field gave up focus on it.
//
// Clicks: the topmost node under the pointer that holds a selectable or a
// raycast-target graphic; the nearest selectable at or above it is pressed
// (and focused). The wheel scrolls the nearest ScrollRect under the pointer.
// With an active Modal, only its subtree takes focus, shortcuts and clicks.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Stage.h"
#include "engine/Widgets.h"

namespace engine {

namespace {

struct Target {
  Node* node;
  CellRect rect;  // clipped to the viewports above it
};

// Pre-order walk of active nodes with their clipped rects.
template <class F>
void Walk(Node& n, const CellRect& clip, F&& f) {
  if (!n.activeSelf() || n.pendingDestroy()) return;
  CellRect rect = CellRect::From(n.rect()).Intersect(clip);
  f(n, rect);
  CellRect childClip = n.GetComponent<ScrollRect>() ? clip.Intersect(CellRect::From(n.rect())) : clip;
  for (Node* c : n.children()) Walk(*c, childClip, f);
}

Node* ModalRoot(Node& root, const CellRect& screen) {
  Node* modal = nullptr;
  Walk(root, screen, [&](Node& n, const CellRect&) {
    if (auto* m = n.GetComponent<Modal>(); m && m->enabled()) modal = &n;
  });
  return modal;
}

bool InScope(const Node& n, const Node* modal) { return !modal || &n == modal || n.IsChildOf(modal); }

std::vector<std::pair<Selectable*, CellRect>> Selectables(Node& root, const CellRect& screen, const Node* modal) {
  std::vector<std::pair<Selectable*, CellRect>> out;
  Walk(root, screen, [&](Node& n, const CellRect& r) {
    if (!InScope(n, modal)) return;
    for (const auto& c : n.components())
      if (auto* s = dynamic_cast<Selectable*>(c.get()); s && s->isActiveAndEnabled()) out.emplace_back(s, r);
  });
  return out;
}

}  // namespace

Selectable* Stage::focused() const { return focus_.get(); }

void Stage::SetFocus(Selectable* s) {
  Selectable* old = focus_.get();
  if (old == s) return;
  if (auto* d = dynamic_cast<Dropdown*>(old)) d->Hide();
  focus_ = Handle<Selectable>(s && s->IsInteractable() ? s : nullptr);
}

Node* Stage::HitTest(int x, int y) const {
  Node* hit = nullptr;
  CellRect screen{0, 0, screenW_, screenH_};
  Node* modal = ModalRoot(*root_, screen);
  Walk(*root_, screen, [&](Node& n, const CellRect& r) {
    if (!r.Contains(x, y) || !InScope(n, modal)) return;
    for (const auto& c : n.components()) {
      auto* b = dynamic_cast<Behaviour*>(c.get());
      if (!b || !b->enabled()) continue;
      auto* g = dynamic_cast<Graphic*>(b);
      if (dynamic_cast<Selectable*>(b) || (g && g->raycastTarget) || dynamic_cast<ScrollRect*>(b)) {
        hit = &n;
        break;
      }
    }
  });
  return hit;
}

void Stage::RouteInput() {
  keysDown_.clear();
  auto keys = std::move(pendingKeys_);
  pendingKeys_.clear();
  auto pointers = std::move(pendingPointers_);
  pendingPointers_.clear();
  for (const PointerEvent& p : pointers) Guard([&] { RoutePointer(p); });
  for (const KeyEvent& k : keys) Guard([&] { RouteKey(k); });
}

void Stage::RouteKey(const KeyEvent& e) {
  if (focus_ && !focus_->IsInteractable()) focus_.reset();
  CellRect screen{0, 0, screenW_, screenH_};
  // An open drop-down list owns the keyboard.
  if (auto* d = dynamic_cast<Dropdown*>(focus_.get()); d && d->expanded()) {
    d->OnFocusedKey(e);
    return;
  }
  if (Selectable* f = focus_.get()) {
    if (f->OnFocusedKey(e)) return;
  }
  // Behaviours, topmost first.
  {
    std::vector<Handle<Behaviour>> list;
    CollectBehaviours(*root_, list, true);
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if (Behaviour* b = it->get(); b && b->isActiveAndEnabled() && b->OnKey(e)) return;
  }
  if (Selectable* f = focus_.get(); f && e.key == Key::Enter && !e.ctrl && !e.alt) {
    f->Press();
    return;
  }
  Node* modal = ModalRoot(*root_, screen);
  auto sel = Selectables(*root_, screen, modal);
  for (auto it = sel.rbegin(); it != sel.rend(); ++it) {
    Selectable* s = it->first;
    for (const KeyCode& k : s->shortcuts)
      if (k.Matches(e)) {
        s->Press();
        return;
      }
  }
  std::vector<std::pair<Selectable*, CellRect>> usable;
  for (auto& p : sel)
    if (p.first->IsInteractable() && !p.second.empty()) usable.push_back(p);
  auto indexOf = [&](Selectable* s) {
    for (std::size_t i = 0; i < usable.size(); ++i)
      if (usable[i].first == s) return static_cast<int>(i);
    return -1;
  };
  if (!usable.empty() && !e.ctrl && !e.alt) {
    int n = static_cast<int>(usable.size());
    int cur = indexOf(focus_.get());
    if (e.key == Key::Tab) {
      SetFocus(usable[static_cast<std::size_t>((cur + 1) % n)].first);
      return;
    }
    if (e.key == Key::BackTab) {
      SetFocus(usable[static_cast<std::size_t>(cur < 0 ? n - 1 : (cur + n - 1) % n)].first);
      return;
    }
    if (e.key == Key::Left || e.key == Key::Right || e.key == Key::Up || e.key == Key::Down) {
      if (cur < 0) {
        SetFocus(usable.front().first);
        return;
      }
      const CellRect& from = usable[static_cast<std::size_t>(cur)].second;
      float fx = from.x + from.w / 2.f, fy = from.y + from.h / 2.f;
      Selectable* best = nullptr;
      float bestScore = std::numeric_limits<float>::max();
      for (auto& [s, r] : usable) {
        if (s == focus_.get()) continue;
        float dx = r.x + r.w / 2.f - fx, dy = r.y + r.h / 2.f - fy;
        float along = e.key == Key::Left ? -dx : e.key == Key::Right ? dx : e.key == Key::Up ? -dy : dy;
        float across = (e.key == Key::Left || e.key == Key::Right) ? std::fabs(dy) : std::fabs(dx);
        if (along <= 0) continue;
        // Cells are twice as tall as wide; weigh the side-step more.
        float score = along + across * 2.f;
        if (score < bestScore) {
          bestScore = score;
          best = s;
        }
      }
      if (best) SetFocus(best);
      return;
    }
  }
  keysDown_.push_back(e);
}

void Stage::RoutePointer(const PointerEvent& p) {
  // A click outside an open list closes it; inside it picks an option.
  if (auto* d = dynamic_cast<Dropdown*>(focus_.get()); d && d->expanded()) {
    CellRect lr = d->ListRect(screenH_);
    if (p.kind == PointerEvent::Kind::Click && lr.Contains(p.x, p.y)) {
      int index = p.y - lr.y - 1;
      if (index >= 0 && index < static_cast<int>(d->options.size())) {
        d->Hide();
        d->SetValue(index);
      }
      return;
    }
    d->Hide();
    if (p.kind == PointerEvent::Kind::Click && CellRect::From(d->node().rect()).Contains(p.x, p.y)) return;
  }
  Node* hit = HitTest(p.x, p.y);
  if (!hit) return;
  if (p.kind == PointerEvent::Kind::Click) {
    for (Node* n = hit; n; n = n->parent()) {
      if (auto* s = n->GetComponent<Selectable>()) {
        if (!s->IsInteractable()) return;
        if (dynamic_cast<InputField*>(s) || dynamic_cast<Dropdown*>(s))
          SetFocus(s);
        else if (focus_ && focus_.get() != s)
          SetFocus(nullptr);
        s->Press();
        return;
      }
    }
    return;
  }
  for (Node* n = hit; n; n = n->parent())
    if (auto* s = n->GetComponent<ScrollRect>(); s && s->isActiveAndEnabled()) {
      s->Scroll(p.kind == PointerEvent::Kind::ScrollUp ? s->scrollSensitivity : -s->scrollSensitivity);
      return;
    }
}

}  // namespace engine
