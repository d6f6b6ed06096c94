#pragma once
// Terminal looks the game screen needs beyond the engine's widgets.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Surface.h"
#include "engine/Widgets.h"

namespace UI {

// Blanks every cell of its rect, so a panel hides the log below it.
class Backdrop : public engine::Graphic {
 public:
  // Takes the theme's panel colour whenever shown.
  bool themed = false;

 protected:
  void OnEnable() override;
  void OnPaint(engine::PaintContext& ctx) override;
};

// Restyles what was drawn before it inside its rect: the flashes, the smoke
// dimming, the radiation tint and the death overlay. `color` is the
// foreground it forces (alpha 0: the tint shows nothing); `background`, when
// set, is painted under every cell.
// Takes every key that reaches it while `onKey` is set, and calls it once.
// Keys in the first `graceSeconds` after arming are swallowed, so the key that
// was being pressed as the panel came up (skip typing, a move) does not close
// it unseen.
class AnyKey : public engine::Behaviour {
 public:
  static constexpr float kGraceSeconds = 1.0f;
  void Arm(std::function<void()> then, float graceSeconds = kGraceSeconds);
  std::function<void()> onKey;

 protected:
  bool OnKey(const engine::KeyEvent&) override;
  void Update(float dt) override;

 private:
  float grace_ = 0;
};

class ScreenTint : public engine::Graphic {
 public:
  std::uint8_t attrs = 0;
  bool recolor = true;
  std::uint32_t background = engine::kDefaultColor;
  // Over the node's children too (a highlight of what sits inside it).
  bool afterChildren = false;

 protected:
  void OnPaint(engine::PaintContext& ctx) override;
  void OnPaintAfterChildren(engine::PaintContext& ctx) override;

 private:
  void Apply(engine::PaintContext& ctx);
};

// A sprite made in code: a glyph in a colour and/or a background colour.
std::shared_ptr<const engine::Sprite> MakeSprite(const std::string& name, const std::string& glyph,
                                                 std::uint32_t fg, std::uint32_t bg = engine::kDefaultColor);
// The manifest's sprite at path, or the given stand-in when it has none.
std::shared_ptr<const engine::Sprite> SpriteOr(const std::string& path, std::shared_ptr<const engine::Sprite> fallback);

// The picture of an icon path, or the look of its kind (fallback path) when
// the manifest has none.
std::shared_ptr<const engine::Sprite> GameIcon(const std::string& path, const char* fallback);

// The first node named `name` below root (depth first, inactive ones too).
engine::Node* FindNamed(engine::Node* root, std::string_view name);

// "AlphaFlick": the graphics of the node blink by their alpha for `length`
// seconds and end fully shown.
engine::AnimationClip AlphaFlick(float period, float length);

}  // namespace UI
