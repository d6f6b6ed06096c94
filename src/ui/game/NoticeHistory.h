#pragma once
// The notices of the match, each with its match time, in a panel over the
// log: one key opens and closes it, the back key closes it. The notice line
// itself shows one notice at a time and forgets it.
#include <cstddef>
#include <string>

#include "engine/Widgets.h"
#include "platform/Notification.h"

namespace UI {

class NoticeHistory : public engine::Behaviour {
 public:
  // "3:07  text".
  static std::string Line(const Platform::Notification::Notice& notice);

  void Toggle();
  bool IsOpen() const;

  // Set by the screen: the panel and the text inside its scroll view.
  engine::Handle<engine::Node> panel;
  engine::Handle<engine::Text> body;
  engine::Handle<engine::ScrollRect> scroll;
  engine::KeyCode key = U'o';

 protected:
  // The screen is shown for a new match: a new history.
  void OnEnable() override;
  void Update(float dt) override;
  bool NeedsFrames() const override { return IsOpen(); }
  bool OnKey(const engine::KeyEvent& e) override;

 private:
  void Fill();
  std::size_t shown_ = 0;
};

}  // namespace UI
