#pragma once
// What the message handlers need from the screens. The scene implements it
// and hands it to the network manager, so the handlers never include a
// screen's header.
#include <functional>
#include <string>

namespace Protocol {

class IClientScreens {
 public:
  using Action = std::function<void()>;

  virtual ~IClientScreens() = default;

  // The one modal message box: a finished text, the OK and cancel actions
  // (empty: the button only closes) and the keys of the two labels.
  virtual void ShowPopup(const std::string& text, Action ok = {}, Action cancel = {},
                         const std::string& okKey = "CODE_POPUP_OK",
                         const std::string& cancelKey = "CODE_POPUP_CANCEL") = 0;

  // The lobby's main menu (the player's state becomes LOBBY) and its
  // new-game page after a refused name.
  virtual void ShowPageMenu() = 0;
  virtual void Rename() = 0;

  // The application's own page in the store, then nothing else.
  virtual void OpenStorePage() = 0;
  virtual void QuitApplication() = 0;

  // The game screen's refresh after a message, when that screen is shown.
  virtual void GameScreenUpdate() {}
};

}  // namespace Protocol
