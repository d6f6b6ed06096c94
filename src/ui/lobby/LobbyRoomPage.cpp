// The room page: the create form, the join form and the room lobby.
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

namespace {

// The form's way back, out of the layout in its top-right corner.
void FormBack(Node& form, const char* alias, float width, int flag, std::function<void()> back) {
  // The form is a column, so without ignoreLayout this corner would be laid out as its first row.
  // PageBody starts 2 in from the page's edge, and the offset of -2 lifts the button back up to
  // the row of the page title.
  Node* corner = form.AddChild("Back");
  corner->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
  corner->rectTransform().Anchor({1, 0}, width, 1, {0, -2});
  // "Esc" is only the label: the button gets no shortcut, and the back key reaches it through the
  // flag.
  Flag(KeyButton(*corner, "Button", "Esc", alias, std::nullopt, std::move(back)), flag);
}

// Fills the create form's part of room while building. The button actions keep a reference to
// lobby, so lobby has to outlive these nodes.
Node* BuildCreateForm(Node& page, CanvasLobby& lobby, RoomPage& room) {
  Node* create = PageBody(page);
  create->name = "Create";
  FormBack(*create, "UI_BACK", 16, 10, [&lobby] { lobby.ShowPageMenu(); });
  LabelRow(*create, "Heading", Localize("UI_ROOM_CREATE"), Role::Accent);
  Node* cities = Column(*create, "Cities");
  // Sized before the loop because the marks are stored by mode value, not appended in the order of
  // kCities.
  room.cityMarks.resize(3);
  int i = 0;
  for (const City& city : kCities) {
    Node* row = Row(*cities, city.node);
    // Keys follow the order of kCities: the first city gets '1', the second '2'. The same char
    // serves as label and shortcut, so the two cannot differ.
    const char key = static_cast<char>('1' + i++);
    // Copied so that the action holds the mode itself and not the loop's reference.
    const GameMode mode = city.mode;
    KeyButton(*row, "City", std::string(1, key), city.nameAlias, KeyCode(key),
              [&lobby, mode] { lobby.RoomSelectCity(mode); });
    Node* mark = row->AddChild("Mark");
    RowLabel(*mark, "●", Role::Accent);
    mark->AddComponent<engine::LayoutElement>()->preferredWidth = 1;
    // The mode's value is the index, whatever key the city got, so modes in kCities must lie in 0
    // to 2 to fit the three slots.
    room.cityMarks[static_cast<std::size_t>(mode)] = mark;
  }
  room.cities = cities;
  Node* size = Row(*create, "Size");
  Cell(*size, "Label", Localize("UI_ROOM_MAX_USER"), 16);
  KeyButton(*size, "Less", "-", "", KeyCode('-'), [&lobby] { lobby.RoomMaxUserChange(-1); });
  // The "2" is just the first text; the buttons on either side pass -1 or 1 to RoomMaxUserChange
  // and do not touch this cell.
  room.sizeText = Cell(*size, "Value", "2", 3, Role::Accent);
  KeyButton(*size, "More", "+", "", KeyCode('+'), [&lobby] { lobby.RoomMaxUserChange(1); });
  Node* password = Row(*create, "Password");
  Cell(*password, "Label", Localize("UI_ROOM_PASSWORD"), 16);
  room.passwordInput = Field(*password, "Input", "UI_ROOM_PASSWORD", 24, true);
  // Submitting the password does the same as F5. The submitted text is ignored here because the
  // field itself is kept in room.
  room.passwordInput->onSubmit.AddListener([&lobby](const std::string&) { lobby.RoomCreate(); });
  Node* createButtons = Row(*create, "Buttons", 3);
  KeyButton(*createButtons, "Create", "F5", "UI_ROOM_CREATE", KeyCode(engine::Key::F5),
            [&lobby] { lobby.RoomCreate(); });
  KeyButton(*createButtons, "ToJoin", "F2", "UI_ROOM_JOIN", KeyCode(engine::Key::F2),
            [&lobby] { lobby.MenuRoomJoin(); });
  return create;
}

// Built like the create form, with F2 leading from one to the other and both fields submitting to
// RoomJoin, so the player can finish from either.
Node* BuildJoinForm(Node& page, CanvasLobby& lobby, RoomPage& room) {
  Node* join = PageBody(page);
  join->name = "Join";
  FormBack(*join, "UI_BACK", 16, 10, [&lobby] { lobby.ShowPageMenu(); });
  LabelRow(*join, "Heading", Localize("UI_ROOM_JOIN"), Role::Accent);
  Node* number = Row(*join, "Number");
  Cell(*number, "Label", Localize("UI_ROOM_NUMBER"), 16);
  room.numberInput = Field(*number, "Input", "UI_ROOM_NUMBER", 12);
  // Replaces the limit of 24 that Field sets, so it must come after that call.
  room.numberInput->characterLimit = 10;
  Node* joinPassword = Row(*join, "Password");
  Cell(*joinPassword, "Label", Localize("UI_ROOM_PASSWORD"), 16);
  room.joinPasswordInput = Field(*joinPassword, "Input", "UI_ROOM_PASSWORD", 24, true);
  room.numberInput->onSubmit.AddListener([&lobby](const std::string&) { lobby.RoomJoin(); });
  room.joinPasswordInput->onSubmit.AddListener([&lobby](const std::string&) { lobby.RoomJoin(); });
  Node* joinButtons = Row(*join, "Buttons", 3);
  KeyButton(*joinButtons, "Join", "F5", "UI_ROOM_JOIN", KeyCode(engine::Key::F5),
            [&lobby] { lobby.RoomJoin(); });
  KeyButton(*joinButtons, "ToCreate", "F2", "UI_ROOM_CREATE", KeyCode(engine::Key::F2),
            [&lobby] { lobby.MenuRoomCreate(); });
  return join;
}

Node* BuildRoomLobby(Node& page, CanvasLobby& lobby, RoomPage& room) {
  Node* part = PageBody(page);
  part->name = "Lobby";
  // PageBody spaces its children by 1; here the rows lie close together and the Spacer calls make
  // the gaps.
  part->GetComponent<engine::VerticalLayoutGroup>()->spacing = 0;
  // Flag 15 ranks above the forms' 10 but below an overlay page's 20 and a popup's 100, so the
  // back key closes those before it leaves the room.
  FormBack(*part, "UI_ROOM_LEAVE", 18, 15, [&lobby] { lobby.RoomBack(); });
  Node* head = Row(*part, "Head", 3);
  room.idText = Cell(*head, "Number", "", 14, Role::Accent);
  room.userText = Cell(*head, "Users", "", 0);
  Node* city = Row(*part, "City");
  Node* cityImage = city->AddChild("Image");
  cityImage->AddComponent<engine::LayoutElement>()->preferredWidth = 2;
  room.nationImage = cityImage->AddComponent<engine::Image>();
  room.nationText = Cell(*city, "Text", "", 0, Role::Dim);
  Spacer(*part);
  Node* buttons = Row(*part, "Buttons", 2);
  // Put together by hand, not with KeyButton, because this button holds three parts side by side:
  // the key text, a colour mark and the team label. Its shortcut and action therefore have to be
  // set here too.
  Node* team = buttons->AddChild("Team");
  auto* teamButton = team->AddComponent<engine::Button>();
  teamButton->SetShortcut(KeyCode('t'));
  teamButton->onClick.AddListener([&lobby] { lobby.RoomTeam(); });
  team->AddComponent<engine::HorizontalLayoutGroup>()->spacing = 1;
  Cell(*team, "Key", "[T] " + Localize("UI_ROOM_TEAM"), 0);
  Node* look = team->AddChild("Look");
  look->AddComponent<engine::LayoutElement>()->preferredWidth = 1;
  room.teamImage = look->AddComponent<engine::Image>();
  room.teamLabel = Cell(*team, "Label", "", 6);
  room.teamButton = team;
  // KeyButton returns the button component; what room keeps is the address of the node it sits on,
  // as with teamButton.
  room.startButton = &KeyButton(*buttons, "Start", "S", "UI_ROOM_START", KeyCode('s'), [&lobby] {
                        lobby.RoomStart();
                      })->node();
  KeyButton(*buttons, "Class", "C", "UI_ROOM_CLASS", KeyCode('c'), [&lobby] { lobby.RoomClass(); });
  KeyButton(*buttons, "Chat", "M", "UI_ROOM_CHAT", KeyCode('m'),
            [&lobby] { lobby.MenuMessenger(); });
  Spacer(*part);
  room.userList = Column(*part, "Members");
  return part;
}

}  // namespace

// The builders write into room through a reference, yet no button action captures it: room is a
// local returned by value, and a captured reference would dangle. Actions go through lobby
// instead.
RoomPage BuildRoomPage(Node& pages, CanvasLobby& lobby) {
  RoomPage room;
  Node* page = Page(pages, "Room", "UI_MENU_ROOM");
  room.createForm = BuildCreateForm(*page, lobby, room);
  room.joinForm = BuildJoinForm(*page, lobby, room);
  room.lobby = BuildRoomLobby(*page, lobby, room);
  // All three parts stretch over the same area and would cover each other, so they start hidden;
  // showing one means hiding the other two.
  for (const NodeRef& part : {room.createForm, room.joinForm, room.lobby}) part->SetActive(false);
  room.page = page;
  return room;
}

}  // namespace UI
