#pragma once
// The notice line at the bottom of the screen: finished texts queued and
// shown one after another, at least SHOW_TIME apart.
#include <deque>
#include <string>
#include <vector>

#include "engine/Widgets.h"

namespace Platform {

class Notification : public engine::Behaviour {
 public:
  static constexpr float SHOW_TIME = 1.5f;
  // Name of the show-and-fade clip on `anim`.
  static constexpr const char* CLIP = "BottomMessage";
  // The clip's length and the part of it shown at full strength.
  static constexpr float CLIP_LENGTH = 2.5f;
  static constexpr float FADE_START = 2.0f;

  // Queues on the running scene's notice line; nothing without one.
  static void Notify(const std::string& text);

  // Queues a finished (already localized) text; the history keeps it too.
  void AddNotify(const std::string& text);
  // Drops the waiting notices; the one on screen finishes its animation.
  // The history stays.
  void Clear();

  // Every notice since the history was last cleared, as it was queued, with
  // the match time then (the profile's play time; 0 without a profile).
  struct Notice {
    float time = 0;
    std::string text;
  };
  const std::vector<Notice>& History() const { return history_; }
  void ClearHistory() { history_.clear(); }

  // The show-and-fade clip: the line at full strength, then faded towards
  // grey, then hidden.
  static engine::AnimationClip BottomMessage(engine::Color base);

  // Its object is the notice line.
  engine::Handle<engine::Animation> anim;
  engine::Handle<engine::Text> notifyText;
  std::deque<std::string> textQueue;
  float elapse = 0;

 protected:
  void Awake() override;
  void Update(float dt) override;
  bool NeedsFrames() const override { return !textQueue.empty(); }

 private:
  std::vector<Notice> history_;
};

}  // namespace Platform
