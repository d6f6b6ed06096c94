#pragma once
// The interface sounds: one source, three clips; a new sound cuts off the
// one playing. A terminal has no mixer of its own: the source hands the clip
// to an output the frontend may set (none by default: silent).
#include <functional>
#include <string>

#include "engine/Component.h"

namespace UI {

struct SoundSource {
  std::string clip;
  bool playing = false;
  int plays = 0;  // how often a sound was started
  std::function<void(const std::string& clip)> output;

  void Play() {
    playing = true;
    ++plays;
    if (output) output(clip);
  }
  void Stop() { playing = false; }
};

class SoundCtrl : public engine::Behaviour {
 public:
  void PlayButton() { PlayClip(clipButton); }
  void PlayPopup() { PlayClip(clipPopup); }
  void PlayClick() { PlayClip(clipClick); }

  SoundSource source;
  std::string clipButton = "button";
  std::string clipPopup = "popup";
  std::string clipClick = "click";

 private:
  void PlayClip(const std::string& clip) {
    source.Stop();
    source.clip = clip;
    source.Play();
  }
};

}  // namespace UI
