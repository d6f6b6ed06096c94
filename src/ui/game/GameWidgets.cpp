/*
 * Supplies the painting, sprite, animation and key handling helpers the game screen adds to the
 * engine. The two graphics differ in what they do to the cells: Backdrop puts blanks over them,
 * while ScreenTint changes the style of what is already there and so has to paint after it. AnyKey
 * is armed with a callback, counts its grace time down in Update and fires from OnKey.
 */
#include "ui/game/GameWidgets.h"

#include "engine/Node.h"
#include "engine/Painter.h"
#include "engine/Unicode.h"
#include "ui/toolkit/Theme.h"

namespace UI {

void Backdrop::OnEnable() {
  // Read only on enabling: a panel that is open during a theme change keeps its colour until it is
  // shown again.
  if (themed) color = IsDarkTheme() ? engine::Color::RGB(16, 20, 24) : engine::Color::RGB(244, 244, 240);
}

void Backdrop::OnPaint(engine::PaintContext& ctx) {
  if (color.invisible()) return;
  const engine::CellRect r = ctx.rect.Intersect(ctx.clip);
  for (int y = r.y; y < r.bottom(); ++y)
    for (int x = r.x; x < r.right(); ++x) ctx.Put(x, y, U' ', 1, engine::kDefaultColor, engine::PaintContext::Rgb(color));
}

void ScreenTint::OnPaint(engine::PaintContext& ctx) {
  if (!afterChildren) Apply(ctx);
}

void ScreenTint::OnPaintAfterChildren(engine::PaintContext& ctx) {
  if (afterChildren) Apply(ctx);
}

void ScreenTint::Apply(engine::PaintContext& ctx) {
  if (color.invisible()) return;
  // Backdrop draws through ctx.Put; here the cells are reached directly with surface.at, so the
  // area is also cut to the surface's bounds to keep the indices inside it.
  const engine::CellRect r = ctx.rect.Intersect(ctx.clip).Intersect(ctx.surface.bounds());
  const std::uint32_t fg = engine::PaintContext::Rgb(color);
  for (int y = r.y; y < r.bottom(); ++y)
    for (int x = r.x; x < r.right(); ++x) {
      engine::Cell& cell = ctx.surface.at(x, y);
      // Attributes are only added: one the cell already had stays set under the tint.
      cell.attrs = static_cast<std::uint8_t>(cell.attrs | attrs);
      if (recolor) cell.fg = fg;
      if (background != engine::kDefaultColor) cell.bg = background;
    }
}

std::shared_ptr<const engine::Sprite> MakeSprite(const std::string& name, const std::string& glyph, std::uint32_t fg,
                                                 std::uint32_t bg) {
  auto s = std::make_shared<engine::Sprite>();
  s->name = name;
  s->glyph = glyph;
  s->glyphWidth = glyph.empty() ? 0 : engine::DisplayWidth(glyph);
  // Cuts one byte out of a packed colour: 0x102030 gives 16 at shift 16, 32 at shift 8 and 48 at
  // shift 0. kDefaultColor is not split up; it leaves the sprite's own field untouched.
  auto channel = [](std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); };
  if (fg != engine::kDefaultColor) s->fg = engine::Color::RGB(channel(fg, 16), channel(fg, 8), channel(fg, 0));
  if (bg != engine::kDefaultColor) s->bg = engine::Color::RGB(channel(bg, 16), channel(bg, 8), channel(bg, 0));
  return s;
}

std::shared_ptr<const engine::Sprite> SpriteOr(const std::string& path, std::shared_ptr<const engine::Sprite> fallback) {
  if (engine::Resources::HasSprite(path)) return engine::Resources::LoadSprite(path);
  return fallback;
}

std::shared_ptr<const engine::Sprite> GameIcon(const std::string& path, const char* fallback) {
  if (engine::Resources::HasSprite(path)) return engine::Resources::LoadSprite(path);
  return engine::Resources::LoadSprite(fallback);
}

engine::Node* FindNamed(engine::Node* root, std::string_view name) {
  if (!root) return nullptr;
  for (engine::Node* child : root->children()) {
    // A node about to be destroyed is skipped with all below it, so a search after a rebuild finds
    // the new node and not the old one of the same name.
    if (child->pendingDestroy()) continue;
    if (child->name == name) return child;
    if (engine::Node* n = FindNamed(child, name)) return n;
  }
  return nullptr;
}

engine::AnimationClip AlphaFlick(float period, float length) {
  engine::AnimationClip clip;
  clip.length = length;
  auto setAlpha = [](engine::Node& n, float a) {
    for (const auto& c : n.components())
      if (auto* g = dynamic_cast<engine::Graphic*>(c.get())) g->color.a = a;
  };
  clip.sample = [period, setAlpha](engine::Node& n, float t) {
    // Even halves are shown, odd ones hidden. With a period of 1, t = 0.3 is half 0 (shown), 0.7
    // half 1 (hidden), 1.2 half 2 (shown). The period must not be 0.
    const int half = static_cast<int>(t / (period / 2));
    setAlpha(n, half % 2 == 0 ? 1.f : 0.f);
  };
  clip.reset = [setAlpha](engine::Node& n) { setAlpha(n, 1.f); };
  return clip;
}

void AnyKey::Arm(std::function<void()> then, float graceSeconds) {
  onKey = std::move(then);
  grace_ = graceSeconds;
}

void AnyKey::Update(float dt) {
  if (grace_ > 0) grace_ -= dt;
}

bool AnyKey::OnKey(const engine::KeyEvent&) {
  if (!onKey) return false;
  if (grace_ > 0) return true;
  // Moved out and cleared before the call, so the callback can arm this object again without its
  // new callback being wiped afterwards.
  auto once = std::move(onKey);
  onKey = nullptr;
  once();
  return true;
}

}  // namespace UI
