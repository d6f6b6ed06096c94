#include "platform/Notification.h"

#include <algorithm>
#include <stdexcept>

#include "data/MatchState.h"
#include "data/Profile.h"
#include "session/Session.h"

namespace Platform {

void Notification::Notify(const std::string& text) {
  if (auto* notices = Redzone::Find(&Redzone::Session::notices)) notices->AddNotify(text);
}

void Notification::AddNotify(const std::string& text) {
  const float time = Redzone::Find(&Redzone::Session::match) ? Redzone::Session::Current().Match().playTime : 0.f;
  history_.push_back({time, text});
  textQueue.push_back(text);
}

void Notification::Clear() { textQueue.clear(); }

namespace {
// The line's look is its graphics: shown while the clip runs, hidden after.
void ShowGraphics(engine::Node& n, bool visible) {
  for (auto* g : n.GetComponentsInChildren<engine::Graphic>(true)) g->SetEnabled(visible);
}
}  // namespace

engine::AnimationClip Notification::BottomMessage(engine::Color base) {
  engine::AnimationClip clip;
  clip.length = CLIP_LENGTH;
  clip.sample = [base](engine::Node& n, float t) {
    ShowGraphics(n, true);
    auto* text = n.GetComponentInChildren<engine::Text>(true);
    if (!text) return;
    float k = t <= FADE_START ? 0.f : std::min(1.f, (t - FADE_START) / (CLIP_LENGTH - FADE_START));
    const engine::Color dim = engine::Color::Grey(0.35f);
    text->color = {base.r + (dim.r - base.r) * k, base.g + (dim.g - base.g) * k, base.b + (dim.b - base.b) * k, 1};
  };
  clip.reset = [base](engine::Node& n) {
    if (auto* text = n.GetComponentInChildren<engine::Text>(true)) text->color = base;
    ShowGraphics(n, false);
  };
  return clip;
}

void Notification::Awake() {
  if (!notifyText) notifyText = node().GetComponentInChildren<engine::Text>(true);
  if (!anim) anim = node().GetComponentInChildren<engine::Animation>(true);
  if (anim && notifyText) anim->AddClip(CLIP, BottomMessage(notifyText->color));
  if (anim) ShowGraphics(anim->node(), false);
}

void Notification::Update(float dt) {
  if (!textQueue.empty() && elapse > SHOW_TIME) {
    std::string text = std::move(textQueue.front());
    textQueue.pop_front();
    if (anim) anim->node().SetActive(true);
    if (notifyText) notifyText->SetText(std::move(text));
    if (anim) anim->Play(CLIP);
    elapse = 0;
  }
  elapse += dt;
}

}  // namespace Platform
