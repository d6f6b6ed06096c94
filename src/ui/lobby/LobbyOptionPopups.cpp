// The options popup with its theme and language popups, and the review prompt.
#include "engine/Layout.h"
#include "ui/lobby/CanvasLobby.h"
#include "ui/lobby/LobbyPages.h"
#include "ui/lobby/LobbyView.h"
#include "ui/toolkit/Theme.h"

namespace UI {

using engine::KeyCode;
using engine::Node;
using namespace LobbyView;

// Builds four separate popups under the same parent. The helpers below borrow local nodes by
// reference and are used only during this call, while the button callbacks keep the lobby and
// plain values.
OptionPopups BuildOptionPopups(Node& pages, CanvasLobby& lobby) {
  OptionPopups popups;
  Node* option = LobbyPopup(pages, "PopupOption", "UI_OPTION_TITLE");
  // Makes one switch row and returns its toggle for the controller. The action's type is left open
  // so that each caller can pass its own lambda.
  auto toggleRow = [&](const std::string& name, char key, const std::string& alias, auto action) {
    Node* row = option->AddChild(name);
    auto* toggle = row->AddComponent<engine::Toggle>();
    toggle->SetShortcut(KeyCode(key));
    toggle->onValueChanged.AddListener(action);
    Node* text = row->AddChild("Label");
    text->rectTransform().SetStretch(4, 0, 0, 0);
    // The key must be a lower-case letter: subtracting 32 gives its ASCII capital for the label,
    // so 'v' (118) is shown as V (86). A digit would come out as a different character.
    auto* t =
        Label(*text, "[" + std::string(1, static_cast<char>(key - 32)) + "] " + Localize(alias));
    t->wrap = false;
    row->AddComponent<engine::LayoutElement>()->preferredHeight = 1;
    return toggle;
  };
  popups.vibrationToggle = toggleRow("Vibration", 'v', "UI_OPTION_VIBRATION",
                                     [&lobby](bool on) { lobby.OptionVibration(on); });
  popups.notifyToggle =
      toggleRow("Notify", 'n', "UI_OPTION_NOTIFY", [&lobby](bool on) { lobby.OptionNotify(on); });
  KeyButton(*option, "Theme", "T", "UI_OPTION_THEME", KeyCode('t'),
            [&lobby] { lobby.ShowSkinPopup(); });
  KeyButton(*option, "Language", "G", "UI_OPTION_LANGUAGE", KeyCode('g'),
            [&lobby] { lobby.MenuLanguage(); });
  KeyButton(*option, "CloudSave", "S", "UI_OPTION_CLOUD_SAVE", KeyCode('s'),
            [&lobby] { lobby.CloudSave(); });
  KeyButton(*option, "CloudLoad", "L", "UI_OPTION_CLOUD_LOAD", KeyCode('l'),
            [&lobby] { lobby.CloudLoad(); });
  popups.option = option;

  Node* skin = LobbyPopup(pages, "PopupSkin", "UI_OPTION_THEME", 30);
  // Makes one theme row and returns its mark rather than its button. The flag is captured by
  // value, so each button keeps its own theme: true for black, false for white.
  auto skinRow = [&](const std::string& name, char key, const std::string& alias, bool black) {
    Node* row = skin->AddChild(name);
    row->AddComponent<engine::HorizontalLayoutGroup>()->spacing = 1;
    KeyButton(*row, "Button", std::string(1, static_cast<char>(key - 32)), alias, KeyCode(key),
              [&lobby, black] { lobby.SetSkin(black); });
    // Both rows get the dot; the two nodes are returned separately so the controller can switch
    // each on its own.
    Node* mark = LabelRow(*row, "Mark", "●", Role::Accent);
    return mark;
  };
  popups.skinBlackMark = skinRow("Black", 'd', "UI_THEME_BLACK", true);
  popups.skinWhiteMark = skinRow("White", 'l', "UI_THEME_WHITE", false);
  popups.skin = skin;

  Node* langPopup = LobbyPopup(pages, "PopupLang", "UI_OPTION_LANGUAGE", 30);
  Node* drop = langPopup->AddChild("Dropdown");
  auto* languages = drop->AddComponent<engine::Dropdown>();
  // The order fixes the index of each language: Korean is 0, English 1, Simplified Chinese 4. Code
  // that reads the dropdown's value depends on it, so a new language belongs at the end.
  for (const char* alias : {"UI_LANG_KOREAN", "UI_LANG_ENGLISH", "UI_LANG_JAPANESE",
                            "UI_LANG_CHINESE_TRADITIONAL", "UI_LANG_CHINESE_SIMPLIFIED"})
    languages->options.push_back(Localize(alias));
  // The new index is not passed on; RestartLang takes no argument, and the controller holds the
  // dropdown to read the choice from.
  languages->onValueChanged.AddListener([&lobby](int) { lobby.RestartLang(); });
  popups.langDropdown = languages;
  popups.lang = langPopup;

  // Five stars leads to MenuReview, the same operation as the menu's review entry, while fewer
  // stars take a path of their own.
  Node* review = LobbyPopup(pages, "PopupReview", "UI_REVIEW_TITLE", 36);
  KeyButton(*review, "Five", "5", "UI_REVIEW_FIVE", KeyCode('5'), [&lobby] { lobby.MenuReview(); });
  KeyButton(*review, "Under", "U", "UI_REVIEW_UNDER", KeyCode('u'),
            [&lobby] { lobby.ReviewFiveUnder(); });
  popups.review = review;
  return popups;
}

}  // namespace UI
