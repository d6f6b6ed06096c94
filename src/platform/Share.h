#pragma once
// Sharing a text: the terminal's clipboard gets it through an OSC 52
// sequence, and a popup shows it so the player can copy it by hand where
// the terminal ignores the sequence.
#include <functional>
#include <string>
#include <string_view>

namespace Platform {

class Share {
 public:
  // Sends raw bytes to the terminal; false when they could not be written.
  using Writer = std::function<bool(std::string_view bytes)>;
  // Shows a finished text to the player (the screens pass Popup::Show).
  using Presenter = std::function<void(const std::string& content)>;

  // ESC ] 52 ; c ; <base64 of text> BEL. The text travels encoded, so it can
  // never carry a control sequence of its own to the terminal.
  static std::string Osc52(std::string_view text);
  static std::string Base64(std::string_view bytes);
  // The popup text: the subject, a blank line, the shared text. The shared
  // text is escaped so a '<' in it stays a character.
  static std::string Content(std::string_view subject, std::string_view text);
  // Writes to /dev/tty, which stays the terminal while the game draws on it.
  static bool WriteToTerminal(std::string_view bytes);

  // Puts `text` on the clipboard and shows subject and text. Returns whether
  // the clipboard sequence was written (the popup is shown either way).
  static bool ShareText(std::string_view subject, std::string_view text, const Presenter& show,
                        const Writer& writer = WriteToTerminal);
};

}  // namespace Platform
