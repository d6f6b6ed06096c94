// The matchmaking views: the city page, the class popup and the wait popup.
#include <utility>

#include "engine/Layout.h"
#include "ui/lobby/CanvasLobby.h"
#include "ui/lobby/LobbyPages.h"
#include "ui/lobby/LobbyView.h"
#include "ui/toolkit/Theme.h"

namespace UI {

using engine::KeyCode;
using engine::Node;
using GameStruct::GameMode;
using namespace LobbyView;

// Builds one column per entry of kCities: a row with a choose button and an info button, and the
// description below it. Both buttons hand the city's mode to the lobby. The info popup is a child
// of the page, and its name and text stay empty here for the controller to fill through the
// returned handles.
NationPage BuildNationPage(Node& pages, CanvasLobby& lobby) {
  NationPage nation;
  Node* page = PageWithBack(pages, "Nation", "UI_NATION_TITLE", [&lobby] { lobby.ShowPageMenu(); });
  Node* body = PageBody(*page);
  Node* cities = Column(*body, "Cities", 1);
  int i = 0;
  for (const City& city : kCities) {
    Node* entry = Column(*cities, city.node);
    Node* row = Row(*entry, "Row", 3);
    // The keys come from the city's position: index 0 gets 1 and 4, index 2 gets 3 and 6. This
    // scheme holds for three cities; a fourth would choose with 4, which is already the first
    // city's info key.
    const char key = static_cast<char>('1' + i);
    const char infoKey = static_cast<char>('4' + i);
    // A local copy lets the callbacks capture the mode by value and not depend on the loop
    // variable after the page is built.
    const GameMode mode = city.mode;
    KeyButton(*row, "City", std::string(1, key), city.nameAlias, KeyCode(key),
              [&lobby, mode] { lobby.SelectCity(mode); });
    KeyButton(*row, "Info", std::string(1, infoKey), "UI_NATION_INFO", KeyCode(infoKey),
              [&lobby, mode] { lobby.ShowCityInfo(mode); });
    LabelRow(*entry, "Desc", "    " + Localize(city.descAlias), Role::Dim);
    ++i;
  }
  nation.cities = cities;

  Node* info = LobbyPopup(*page, "Info", "UI_NATION_INFO", 50);
  auto* name = Label(*info->AddChild("Name"), "", Role::Accent);
  name->bold = true;
  nation.infoName = name;
  nation.infoText = Label(*info->AddChild("Text"), "");
  nation.infoPopup = info;
  nation.page = page;
  return nation;
}

// The list is returned empty, and the spacer keeps the two start buttons apart from the rows that
// go into it. The return relies on the field order of ClassPopup: popup, list, match buttons.
ClassPopup BuildClassPopup(Node& pages, CanvasLobby& lobby) {
  Node* popup = LobbyPopup(pages, "PopupClass", "UI_CLASS_TITLE", 64);
  Node* list = Column(*popup, "List", 1);
  Spacer(*popup);
  Node* match = Row(*popup, "Match", 3);
  KeyButton(*match, "Start", "S", "UI_MATCH_START", KeyCode('s'), [&lobby] { lobby.StartMatch(); });
  KeyButton(*match, "Reward", "R", "UI_MATCH_REWARD_START", KeyCode('r'),
            [&lobby] { lobby.StartRewardMatch(); });
  return {popup, list, match};
}

WaitPopup BuildWaitPopup(Node& pages, CanvasLobby& lobby) {
  WaitPopup wait;
  Node* popup = pages.AddChild("PopupWait");
  popup->rectTransform().Anchor({0.5f, 0.5f}, 50, 0);
  popup->AddComponent<engine::Modal>();
  Panel(*popup);
  popup->AddComponent<engine::Outline>()->style = engine::Outline::Style::Rounded;
  MarkRole(*popup, Role::Frame);
  auto* column = popup->AddComponent<engine::VerticalLayoutGroup>();
  column->padding = {2, 2, 1, 1};
  column->spacing = 1;
  column->childForceExpandHeight = false;
  popup->AddComponent<engine::ContentSizeFitter>();
  // The city's picture under everything else.
  Node* background = popup->AddChild("Background");
  // Taken out of the vertical layout, the picture needs no line of its own and can stretch behind
  // the texts, one cell in from each edge.
  background->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
  background->rectTransform().SetStretch(1, 1, 1, 1);
  auto* image = background->AddComponent<engine::Image>();
  // The picture covers nearly the whole popup, so it must not catch the pointer in place of the
  // cancel button.
  image->raycastTarget = false;
  wait.background = image;
  LabelRow(*popup, "Heading", Localize("UI_WAIT_TITLE"), Role::Dim);
  Node* title = Column(*popup, "Title");
  // The child names are part of the contract with the controller, which gets the title node and
  // finds the cities by "Seoul", "Tokyo" and "Newyork". Renaming one here means changing its
  // lookup too.
  for (auto [name, alias] :
       {std::pair{"Seoul", "UI_NATION_SEOUL_NAME"}, std::pair{"Tokyo", "UI_NATION_TOKYO_NAME"},
        std::pair{"Newyork", "UI_NATION_NEWYORK_NAME"}}) {
    auto* t = Label(*title->AddChild(name), Localize(alias), Role::Accent);
    t->bold = true;
    t->alignment = engine::TextAnchor::UpperCenter;
  }
  wait.title = title;
  auto* text = Label(*popup->AddChild("Text"), "");
  text->alignment = engine::TextAnchor::UpperCenter;
  wait.text = text;
  // Leaving the queue closes the popup; a closed popup never hides a queue.
  engine::Handle<Node> self = popup;
  Flag(KeyButton(*popup, "Cancel", "C", "UI_MATCH_CANCEL", KeyCode('c'),
                 [&lobby, self] {
                   // The queue is left first and the popup hidden second. The handle is tested
                   // because the popup's node may be gone by the time this runs.
                   lobby.CancelMatch();
                   if (self) self->SetActive(false);
                 }),
       100);
  popup->SetActive(false);
  wait.popup = popup;
  return wait;
}

}  // namespace UI
