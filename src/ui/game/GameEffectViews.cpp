// The effects over the log and the full-screen overlays.
#include "ui/game/GameViewParts.h"
#include "ui/game/GameViews.h"
#include "ui/game/GameWidgets.h"
#include "ui/toolkit/Presentation.h"

namespace UI {

using engine::Color;
using engine::Image;
using engine::Node;
using namespace GameView;

namespace {

// Makes a hidden layer stretched over its parent. A positive hideAfter adds a timer that switches
// it off again; with 0 no timer is added, and whoever shows the effect has to hide it.
Node* Effect(Node& parent, const char* name, float hideAfter) {
  Node* n = Stretch(parent, name);
  if (hideAfter > 0) n->AddComponent<DelayDeactive>()->time = hideAfter;
  n->SetActive(false);
  return n;
}

engine::Particles* AddParticles(Node& n, const char32_t* glyphs, Color color,
                                engine::Vector2 velocity, float rate, float lifetime,
                                bool anywhere) {
  auto* p = n.AddComponent<engine::Particles>();
  p->glyphs = glyphs;
  p->color = color;
  p->velocity = velocity;
  p->emissionRate = rate;
  p->lifetime = lifetime;
  p->spawnAnywhere = anywhere;
  // This is what makes the particles leave written cells alone, as the log effects need in order
  // to keep the text readable.
  p->keepText = true;
  return p;
}

// Effects over the log: they recolour what they fall on and draw only in
// empty space, so every character stays readable.
void BuildLogEffects(Node& panels, GameEffects& effects) {
  // Smoke, grenade and fire bomb end on their own timers. Rain and radiation get 0, so they last
  // until they are switched off.
  Node* smoke = Effect(panels, "Smoke", 5.f);
  AddParticles(*smoke, U"░▒", Color::Grey(0.6f), {1.5f, -0.5f}, 12, 3, true);
  auto* dim = smoke->AddComponent<ScreenTint>();
  dim->attrs = engine::kDim;
  dim->color = Color::Grey(0.55f);
  effects.smokeEffect = smoke;
  Node* rain = Effect(panels, "Rain", 0);
  // Rain is the one effect here that does not spawn anywhere on its layer; it has the fastest fall
  // of them, 14 against at most 4 for the others.
  AddParticles(*rain, U"╷│", Color::RGB(110, 150, 255), {-0.5f, 14}, 30, 4, false);
  effects.rainEffect = rain;
  Node* radio = Effect(panels, "Radiation", 0);
  AddParticles(*radio, U"·˙", Color::RGB(220, 200, 40), {0, -1.5f}, 6, 3, true);
  // The tint sets a colour but no attributes, so the log changes hue without being dimmed as it is
  // under smoke.
  auto* tint = radio->AddComponent<ScreenTint>();
  tint->color = Color::RGB(184, 160, 0);
  // On the rule beside the log, where it hides no text.
  Node* mark = radio->AddChild("Mark");
  mark->rectTransform().Anchor({1, 0}, 1, 1, {1, 0});
  mark->AddComponent<Image>()->sprite =
      SpriteOr("UI/radiation", MakeSprite("UI/radiation", "☢", 0xffd200));
  effects.radioEffect = radio;
  Node* grenade = Effect(panels, "Grenade", 1.5f);
  AddParticles(*grenade, U"*✶+", Color::RGB(255, 170, 40), {0, 0}, 60, 0.6f, true);
  effects.grenadeEffect = grenade;
  Node* fire = Effect(panels, "Fire Bomb", 2.5f);
  AddParticles(*fire, U"^~", Color::RGB(255, 90, 30), {0, -4}, 40, 0.8f, true);
  effects.fireEffect = fire;
}

// Full-screen overlays and the vaccine front layer, over everything.
void BuildOverlays(Node& screen, GameEffects& effects) {
  Node* red = Effect(screen, "Red", 1.5f);
  {
    auto* tint = red->AddComponent<ScreenTint>();
    tint->color = Color::RGB(255, 50, 50);
    tint->attrs = engine::kBold;
    // The clip is given the same 1.5 as the layer's timer. Change both together, or the flicker
    // and the hiding fall out of step; the white flash pairs its 1.0 in the same way.
    red->AddComponent<engine::Animation>()->AddClip("AlphaFlick", AlphaFlick(0.3f, 1.5f));
  }
  effects.redEffect = red;
  Node* flash = Effect(screen, "Flash", 1.0f);
  {
    auto* tint = flash->AddComponent<ScreenTint>();
    tint->color = Color::white;
    tint->background = 0xffffff;
    flash->AddComponent<engine::Animation>()->AddClip("AlphaFlick", AlphaFlick(0.2f, 1.0f));
  }
  effects.flashEffect = flash;
  // No timer here: the death screen stays until something switches it off.
  Node* death = Effect(screen, "Death", 0);
  {
    auto* tint = death->AddComponent<ScreenTint>();
    tint->color = Color::Grey(0.4f);
    tint->attrs = engine::kDim;
    tint->background = 0x000000;
  }
  effects.deathEffect = death;
  // Built without Effect, so it is neither stretched nor timed here. With recolor off the tint
  // keeps the colours and adds blinking and bold, and afterChildren applies it once the children
  // are drawn.
  Node* front = screen.AddChild("Vaccine Front");
  {
    auto* tint = front->AddComponent<ScreenTint>();
    tint->afterChildren = true;
    tint->recolor = false;
    tint->attrs = engine::kBlink | engine::kBold;
    front->SetActive(false);
  }
  effects.vaccineFrontObject = front;
}

}  // namespace

// The overlays are appended to screen at this moment. Later children are drawn on top, so whatever
// they should cover has to be added to screen before this call.
GameEffects BuildEffects(Node& panels, Node& screen) {
  GameEffects effects;
  BuildLogEffects(panels, effects);
  BuildOverlays(screen, effects);
  return effects;
}

}  // namespace UI
