#pragma once
// Small components that adapt objects to the theme and the language or give
// them a simple behaviour.
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/Layout.h"
#include "engine/Widgets.h"

namespace UI {

using SpriteRef = std::shared_ptr<const engine::Sprite>;

// The dark or the light picture, whenever the object is shown.
class UISkinImage : public engine::Behaviour {
 public:
  SpriteRef blackSpr, whiteSpr;
  engine::Handle<engine::Image> image;  // the object's own image when unset

 protected:
  void OnEnable() override;
};

// blackColor in the dark theme, whiteColor otherwise, whenever shown.
class UISkinText : public engine::Behaviour {
 public:
  engine::Color blackColor = engine::Color::white;
  engine::Color whiteColor = engine::Color::black;

 protected:
  void OnEnable() override;
};

// The picture of the language, once, when created.
class LangImage : public engine::Behaviour {
 public:
  engine::Handle<engine::Image> targetImage;
  SpriteRef koreanSpr, japaneseSpr, englishSpr, traditionalSpr, simplifiedSpr;

 protected:
  void Awake() override;
};

// The phone game switched to a Japanese font. A terminal draws every script
// with its own font, so there is nothing to switch: the component stays for
// the screens that carry it and leaves the widget as it is.
class FontChanger : public engine::Behaviour {
 public:
  bool applied = false;  // set when the language asked for the Japanese font

 protected:
  void Awake() override;
};

// Hides its object `time` seconds after Active().
class DelayDeactive : public engine::Behaviour {
 public:
  float time = 0;
  float elapse = 0;
  void Active();

 protected:
  void Update(float dt) override;
};

// The back key presses the active BackFlag with the highest index.
class BackFlag : public engine::Behaviour {
 public:
  int index = 0;
  engine::Handle<engine::Button> button;  // the button it sits on
  void Click();
  // Presses the topmost flag under `root`; false when none is active.
  static bool PressTopmost(engine::Node& root);

 protected:
  void Awake() override;
};

// A picture chosen at random whenever the object is shown.
class RandomBackground : public engine::Behaviour {
 public:
  std::vector<SpriteRef> sprites;
  engine::Handle<engine::Image> image;  // the object's own image when unset
  std::mt19937 rng{std::random_device{}()};

 protected:
  void OnEnable() override;
};

// Lays out its own object every frame, before drawing.
class StartLayoutRebuild : public engine::Behaviour {
 protected:
  void Update(float) override { engine::LayoutRebuilder::ForceRebuildLayoutImmediate(&node()); }
  bool NeedsFrames() const override { return false; }
};

// The start-up splash.
class IntroSplash : public engine::Behaviour {
 public:
  engine::Handle<engine::Image> bgImage;
  SpriteRef seoulSpr, tokyoSpr;
  // Starts the profile holder; the scene sets it.
  std::function<void()> startProfile;
  // Starts the profile, then destroys the splash's whole tree.
  void StartGame();

 protected:
  void Awake() override;
};

}  // namespace UI
