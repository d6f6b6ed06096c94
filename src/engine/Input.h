#pragma once
// Input events as the frontend delivers them, and the per-frame key query.
//
// Keys the engine handles itself (routing order in Navigation.cpp):
//   Tab / Shift+Tab  focus the next / previous interactable selectable
//   arrow keys       move focus to the nearest selectable that way, unless a
//                    behaviour's OnKey or a button's shortcut claims them
//   Enter            press the focused selectable (submit a field, pick in a list)
//   Escape           the back key: reaches Input::GetKeyDown; an open drop-down
//                    takes it to close; a field gives up focus and passes it on
//   shortcuts        press their button (letters match either case)
//   typing           printable keys, Backspace, Delete, Left, Right, Home, End
//                    edit the focused InputField
//   click / wheel    press the selectable under the pointer / scroll a ScrollRect
#include <cstdint>
#include <vector>

namespace engine {

enum class Key : std::uint8_t {
  None, Char, Enter, Escape, Tab, BackTab, Backspace, Delete, Insert,
  Left, Right, Up, Down, Home, End, PageUp, PageDown,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

struct KeyEvent {
  Key key = Key::None;
  char32_t ch = 0;  // the character for Key::Char
  bool ctrl = false;
  bool alt = false;

  static KeyEvent Of(Key k) { return {k, 0, false, false}; }
  static KeyEvent Char(char32_t c) { return {Key::Char, c, false, false}; }
};

// A key a button answers to. Letters match either case.
struct KeyCode {
  Key key = Key::None;
  char32_t ch = 0;

  KeyCode() = default;
  KeyCode(Key k) : key(k) {}                  // NOLINT: Key::Left reads well
  KeyCode(char32_t c) : key(Key::Char), ch(c) {}  // NOLINT: U'e' reads well
  KeyCode(char c) : KeyCode(static_cast<char32_t>(static_cast<unsigned char>(c))) {}  // NOLINT

  bool Matches(const KeyEvent& e) const {
    if (e.key != key || e.ctrl || e.alt) return false;
    if (key != Key::Char) return true;
    return Fold(e.ch) == Fold(ch);
  }
  static char32_t Fold(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + 32 : c; }
};

struct PointerEvent {
  enum class Kind : std::uint8_t { Click, ScrollUp, ScrollDown };
  Kind kind = Kind::Click;
  int x = 0;
  int y = 0;
};

// Keys pressed this frame that no widget used (Escape always reaches here
// unless an open drop-down took it). Valid during Update of the frame that
// received them.
class Input {
 public:
  static bool GetKeyDown(KeyCode code);
  static bool anyKeyDown();
  static const std::vector<KeyEvent>& keysThisFrame();
};

}  // namespace engine
