/*
 * Keeps the four direction buttons in step with the moves open to the player. SetButton does the
 * work: it finds the button and its sprite pair by direction, then replaces both the picture and
 * the click action. Clear goes through it with empty handles.
 */
#include "ui/toolkit/ButtonCtrl.h"

#include <stdexcept>

#include "platform/Notification.h"
#include "ui/toolkit/Theme.h"

namespace UI {

using GameStruct::Direction;

engine::Button* ButtonCtrl::ButtonOf(Direction dir) const {
  switch (dir) {
    case Direction::LEFT: return leftButton.get();
    case Direction::RIGHT: return rightButton.get();
    case Direction::UP: return topButton.get();
    case Direction::DOWN: return downButton.get();
  }
  return nullptr;
}

const ButtonCtrl::SpritePair* ButtonCtrl::SpritesOf(Direction dir) const {
  switch (dir) {
    case Direction::LEFT: return &sprLeft;
    case Direction::RIGHT: return &sprRight;
    case Direction::UP: return &sprUp;
    case Direction::DOWN: return &sprDown;
  }
  return nullptr;
}

void ButtonCtrl::SetButton(Direction dir, ActionHandle handle) {
  engine::Button* button = ButtonOf(dir);
  const SpritePair* sprites = SpritesOf(dir);
  // A direction outside the four gives nullptr from both lookups, and a button that is not set is
  // skipped too.
  if (!button || !sprites) return;
  button->onClick.RemoveAllListeners();
  // The handle is tested here before the move below, which may leave it empty.
  if (auto* image = button->GetComponent<engine::Image>()) image->sprite = (*sprites)[handle ? 1 : 0];
  if (handle)
    button->onClick.AddListener(std::move(handle));
  else
    button->onClick.AddListener([] { Platform::Notification::Notify(Localize("CODE_ZONE_CANT")); });
}

void ButtonCtrl::Clear() {
  for (Direction d : {Direction::LEFT, Direction::RIGHT, Direction::UP, Direction::DOWN}) SetButton(d, nullptr);
}

void ButtonCtrl::SetInteractable(bool value) {
  // A missing button is passed over, so a partly wired pad still works.
  for (Direction d : {Direction::LEFT, Direction::RIGHT, Direction::UP, Direction::DOWN})
    if (engine::Button* b = ButtonOf(d)) b->interactable = value;
}

}  // namespace UI
