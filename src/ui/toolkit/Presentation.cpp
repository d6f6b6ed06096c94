/*
 * Fits objects to the theme and language by writing a sprite or colour into an image or text, and
 * adds timing, back-key and splash behaviour. Theme choices are made again each time an object is
 * enabled, language choices only in Awake, so a later language change does not reach them.
 */
#include "ui/toolkit/Presentation.h"

#include "ui/toolkit/Theme.h"

namespace UI {

using GameStruct::Language;

namespace {
// The result may still be null when the object has no image either, so callers check it.
engine::Image* ImageOr(const engine::Handle<engine::Image>& h, const engine::Behaviour& self) {
  return h ? h.get() : self.GetComponent<engine::Image>();
}
}  // namespace

void UISkinImage::OnEnable() {
  if (auto* img = ImageOr(image, *this)) img->sprite = IsDarkTheme() ? blackSpr : whiteSpr;
}

void UISkinText::OnEnable() {
  if (auto* t = GetComponent<engine::Text>()) t->color = IsDarkTheme() ? blackColor : whiteColor;
}

void LangImage::Awake() {
  engine::Image* img = ImageOr(targetImage, *this);
  if (!img) return;
  switch (CurrentLanguage()) {
    case Language::KOREAN: img->sprite = koreanSpr; break;
    case Language::JAPANESE: img->sprite = japaneseSpr; break;
    case Language::ENGLISH: img->sprite = englishSpr; break;
    case Language::CHINESE_TRADITIONAL: img->sprite = traditionalSpr; break;
    case Language::CHINESE_SIMPLIFIED: img->sprite = simplifiedSpr; break;
  }
}

void FontChanger::Awake() { applied = CurrentLanguage() == Language::JAPANESE; }

void DelayDeactive::Active() {
  // Calling this again while the object is visible restarts the countdown.
  elapse = 0;
  node().SetActive(true);
}

void DelayDeactive::Update(float dt) {
  elapse += dt;
  if (elapse >= time) {
    // Reset here too, so an object shown again without Active() still gets its full time.
    elapse = 0;
    node().SetActive(false);
  }
}

void BackFlag::Awake() {
  if (!button) button = GetComponent<engine::Button>();
}

void BackFlag::Click() {
  if (button) button->Press();
}

bool BackFlag::PressTopmost(engine::Node& root) {
  BackFlag* best = nullptr;
  // Drawing order: on equal indexes the later (upper) one wins.
  for (BackFlag* f : root.GetComponentsInChildren<BackFlag>())
    if (f->isActiveAndEnabled() && (!best || f->index >= best->index)) best = f;
  if (!best) return false;
  best->Click();
  return true;
}

void RandomBackground::OnEnable() {
  engine::Image* img = ImageOr(image, *this);
  // An empty list must stop here: size() - 1 would wrap round to a huge upper bound.
  if (!img || sprites.empty()) return;
  std::uniform_int_distribution<std::size_t> pick(0, sprites.size() - 1);
  img->sprite = sprites[pick(rng)];
}

void IntroSplash::Awake() {
  engine::Image* img = ImageOr(bgImage, *this);
  if (!img) return;
  Language lang = CurrentLanguage();
  // Languages other than these two keep the picture the image already has.
  if (lang == Language::KOREAN) img->sprite = seoulSpr;
  if (lang == Language::JAPANESE) img->sprite = tokyoSpr;
}

void IntroSplash::StartGame() {
  // Runs before the destruction below, which takes this component with it.
  if (startProfile) startProfile();
  // Climbs to the node just below the root: from root/Splash/Panel it destroys Splash and leaves
  // the root alone.
  engine::Node* top = &node();
  while (top->parent() && top->parent()->parent()) top = top->parent();
  engine::Destroy(top);
}

}  // namespace UI
