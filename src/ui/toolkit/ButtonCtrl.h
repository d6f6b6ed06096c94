#pragma once
// The direction pad of the game screen: four buttons that move the player to
// the neighbouring zone, each available or not.
#include <array>
#include <functional>
#include <memory>

#include "engine/Widgets.h"
#include "model/Enums.h"

namespace UI {

class ButtonCtrl : public engine::Behaviour {
 public:
  using ActionHandle = std::function<void()>;
  using SpritePair = std::array<std::shared_ptr<const engine::Sprite>, 2>;  // 0 unavailable, 1 available

  // Available with `handle` as the only action, or unavailable (a press then
  // queues the "can't go" notice) without one.
  void SetButton(GameStruct::Direction dir, ActionHandle handle);
  void Clear();
  // Enables or disables all four; looks and actions stay.
  void SetInteractable(bool value);

  engine::Handle<engine::Button> leftButton, rightButton, topButton, downButton;
  SpritePair sprLeft, sprRight, sprUp, sprDown;

 private:
  engine::Button* ButtonOf(GameStruct::Direction dir) const;
  const SpritePair* SpritesOf(GameStruct::Direction dir) const;
};

}  // namespace UI
