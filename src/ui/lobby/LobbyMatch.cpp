// The lobby's way into a match: the city page, the class popup, the wait
// popup, and the custom rooms with their forms and member list.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "engine/Resources.h"
#include "protocol/StateLobby.h"
#include "session/Session.h"
#include "ui/lobby/CanvasLobby.h"
#include "ui/lobby/LobbyParts.h"
#include "ui/toolkit/ObjectPool.h"
#include "ui/toolkit/SoundCtrl.h"

namespace UI {

using GameStruct::GameMode;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;
using GameStruct::TeamType;
using Protocol::StateLobby;
using namespace LobbyParts;

namespace {

// A class value as the description shows it: 20, 2.5.
std::string Decimal(float value) {
  char buf[32];
  // The bound keeps the cast within int, as converting a larger float would be undefined. Such
  // values, and NaN, take the %g branch, where 2000000000 reads "2e+09".
  if (std::nearbyint(value) == value && std::fabs(value) < 1e9f)
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
  else
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(value));
  return buf;
}

const char* WaitBackground(GameMode mode) {
  switch (mode) {
    case GameMode::TEAM: return "Background/Tokyo/White/신주쿠역";
    case GameMode::ZOMBIE: return "Background/Newyork/White/14극장";
    default: return "Background/Seoul/White/지하철";
  }
}

// These are node names, not display text: ShowWaitPopup compares them with the children of the
// popup's title, so renaming one there means changing it here.
const char* WaitTitle(GameMode mode) {
  switch (mode) {
    case GameMode::TEAM: return "Tokyo";
    case GameMode::ZOMBIE: return "Newyork";
    default: return "Seoul";
  }
}

const char* RoomCityText(GameMode mode) {
  switch (mode) {
    case GameMode::TEAM: return "UI_NATION_TOKYO_DESC";
    case GameMode::ZOMBIE: return "UI_NATION_NEWYORK_DESC";
    default: return "UI_NATION_SEOUL_DESC";
  }
}

// A class's localized name; empty for a class the table does not have.
std::string ClassName(PlayerClassType type) {
  // Checked before Current().Tables() is touched, so a missing game table gives an empty name.
  if (!Redzone::Find(&Redzone::Session::game)) return {};
  const auto& classes = Redzone::Session::Current().Tables().classData;
  auto it = classes.find(type);
  return it == classes.end() ? std::string() : Localize(it->second.NameAlias);
}

// An index outside the list gives a null sprite, so callers may pass -1 to mean "no picture".
template <class V>
std::shared_ptr<const engine::Sprite> At(const V& sprites, int index) {
  return index >= 0 && index < static_cast<int>(sprites.size()) ? sprites[static_cast<std::size_t>(index)] : nullptr;
}

}  // namespace

// Appends one row for each class in the game table. It removes no earlier rows, so a second call
// on a filled list would repeat them.
void CanvasLobby::BuildClassList() {
  if (!classPopup_.list || !Redzone::Find(&Redzone::Session::game)) return;
  const auto& game = Redzone::Session::Current().Tables();
  int index = 0;
  // The walk starts at 0 and stops at the first number that is not an enum value, so the class
  // values must stay contiguous; a gap would cut off those after it.
  for (int raw = 0; GameStruct::IsEnumValue<PlayerClassType>(raw); ++raw) {
    const auto type = static_cast<PlayerClassType>(raw);
    auto it = game.classData.find(type);
    if (it == game.classData.end()) continue;
    const auto& cls = it->second;
    engine::Node* row = engine::Resources::Instantiate(CLASS_LIST, classPopup_.list.get());
    if (!row) return;
    row->name = std::string(GameStruct::EnumName(type));
    if (auto* icon = PartOf<engine::Image>(row, "Icon")) icon->sprite = engine::Resources::LoadSprite("Icon/" + cls.Icon);
    if (auto* title = PartOf<engine::Text>(row, "Title")) title->SetText(Localize(cls.NameAlias));
    if (auto* desc = PartOf<engine::Text>(row, "Desc"))
      desc->SetText(LocalizeValue(cls.DescAlias,
                                  {Decimal(cls.Value1), Decimal(cls.Value2), Decimal(cls.Value3), Decimal(cls.Value4)}));
    // The index grows only for rows really made, so a class absent from the table leaves no gap in
    // the digits. One character holds nine rows; a tenth would get ':'.
    const char key = static_cast<char>('1' + index++);
    if (auto* keyText = PartOf<engine::Text>(row, "Key")) keyText->SetText(std::string("[") + key + "]");
    if (auto* button = row->GetComponent<engine::Button>()) {
      button->SetShortcut(engine::KeyCode(key));
      // Clears any listener the row came with, so a click runs ChooseClass once. The type is
      // captured by value because it changes with each turn of the loop.
      button->onClick.RemoveAllListeners();
      button->onClick.AddListener([this, type] { ChooseClass(type); });
    }
  }
}

// Stores the mode on the player, where ShowWaitPopup later reads it, then opens the class popup.
// Inside a room the match buttons are hidden, since there a class choice is sent as a change to
// the room.
void CanvasLobby::SelectCity(GameMode mode) {
  PlayButton();
  Redzone::Session::Current().Match().player->Mode = mode;
  SetShown(classPopup_.matchButtons, !Redzone::Session::Current().Match().inRoom);
  SetShown(classPopup_.popup, true);
}

// Fills and opens the description popup without touching the player's mode, so looking at a city
// does not select it.
void CanvasLobby::ShowCityInfo(GameMode mode) {
  const char* name = mode == GameMode::TEAM     ? "UI_NATION_TOKYO_NAME"
                     : mode == GameMode::ZOMBIE ? "UI_NATION_NEWYORK_NAME"
                                                : "UI_NATION_SEOUL_NAME";
  const char* info = mode == GameMode::TEAM     ? "CODE_NATION_INFO_TOKYO"
                     : mode == GameMode::ZOMBIE ? "CODE_NATION_INFO_NEWYORK"
                                                : "CODE_NATION_INFO_SEOUL";
  if (nation_.infoName) nation_.infoName->SetText(Localize(name));
  if (nation_.infoText) nation_.infoText->SetText(Localize(info));
  SetShown(nation_.infoPopup, true);
}

// Stores the class before sending anything, then branches. Outside a room the choice itself asks
// for a match and the popup is left open here; inside a room it reports the new class and closes
// the popup.
void CanvasLobby::ChooseClass(PlayerClassType type) {
  if (auto* sound = Redzone::Find(&Redzone::Session::sound)) sound->PlayClick();
  auto& match = Redzone::Session::Current().Match();
  match.player->Class = type;
  if (!match.inRoom) {
    StateLobby::SendMatchStart(true, false);
  } else {
    StateLobby::SendChangeClassRoom();
    SetShown(classPopup_.popup, false);
  }
}

void CanvasLobby::StartMatch() { StateLobby::SendMatchStart(false, false); }

void CanvasLobby::StartRewardMatch() { StateLobby::SendMatchStart(true, false); }

void CanvasLobby::CancelMatch() { StateLobby::SendMatchCancel(); }

// Takes no mode: the background and title come from the player's Mode, which must be set before
// this is called.
void CanvasLobby::ShowWaitPopup() {
  const GameMode mode = Redzone::Session::Current().Match().player->Mode;
  if (wait_.background)
    wait_.background->sprite = engine::Resources::LoadSprite(WaitBackground(mode));
  if (wait_.title)
    for (engine::Node* title : Rows(*wait_.title)) title->SetActive(title->name == WaitTitle(mode));
  // No count from an earlier queue.
  if (wait_.text) wait_.text->SetText("");
  SetShown(wait_.popup, true);
}

// Changes the text without opening the popup. It has to follow ShowWaitPopup, which blanks the
// same text.
void CanvasLobby::ShowWaitPopupCount(int32_t count) {
  if (wait_.text)
    wait_.text->SetText(LocalizeValue("CODE_LOBBY_MATCH_WAIT",
                                      {Redzone::Session::Current().Match().GetModeName(Redzone::Session::Current().Texts()), CountText(count)}));
}

void CanvasLobby::ToGame() {
  SetShown(wait_.popup, false);
  auto& match = Redzone::Session::Current().Match();
  match.player->State = PlayerState::ZONE;
  // The lobby's node goes off before the game canvas comes on, so the two screens are not active
  // together.
  node().SetActive(false);
  SetShown(gameCanvas, true);
  match.playTime = 0;
}

// ---- rooms ------------------------------------------------------------------

int32_t CanvasLobby::ClampRoomSize(GameMode mode, int32_t size) {
  // ZOMBIE rooms hold up to 12, the other modes 20. A size of 20 becomes 12 in ZOMBIE, and 1 or a
  // negative size becomes 2.
  const int32_t largest = mode == GameMode::ZOMBIE ? 12 : 20;
  return std::max<int32_t>(std::min(size, largest), 2);
}

std::optional<int32_t> CanvasLobby::ParseRoomNumber(const std::string& text) {
  // from_chars reports an error on an empty range, so the empty field has to be answered first.
  if (text.empty()) return 0;
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Requiring the whole text to be consumed refuses "12a", where parsing stops at the 'a'. A
  // leading space or plus sign and a number beyond int32_t, such as 3000000000, fail too, while
  // "-5" passes as -5.
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

// Shows the given part and hides the other two, so callers need not know which was open before.
void CanvasLobby::ShowRoomPart(engine::Node* part) {
  for (auto* p : {&room_.createForm, &room_.joinForm, &room_.lobby}) SetShown(*p, p->get() == part);
}

void CanvasLobby::MenuRoomCreate() {
  MenuRoom();
  ShowRoomPart(room_.createForm.get());
  auto& match = Redzone::Session::Current().Match();
  match.isPractice = false;
  // Selecting the mode already set is not idle: it redraws the city marks and fits a size kept
  // from an earlier visit to that mode's limit.
  RoomSelectCity(match.player->Mode);
}

void CanvasLobby::MenuRoomJoin() {
  MenuRoom();
  ShowRoomPart(room_.joinForm.get());
  Redzone::Session::Current().Match().isPractice = false;
  if (room_.numberInput) room_.numberInput->ActivateInputField();
}

// Opens the room page on its lobby part but fills in nothing; the room's data and member rows come
// through UpdateRoomLobby.
void CanvasLobby::ShowRoomLobby() {
  MenuRoom();
  ShowRoomPart(room_.lobby.get());
  Redzone::Session::Current().Match().isPractice = false;
}

// Brings the stored size within the current mode's limits and shows the result. It must run after
// each change of the mode or the size.
void CanvasLobby::UpdateRoomSize() {
  roomMaxUser = ClampRoomSize(Redzone::Session::Current().Match().player->Mode, roomMaxUser);
  if (room_.sizeText) room_.sizeText->SetText(std::to_string(roomMaxUser));
}

void CanvasLobby::RoomSelectCity(GameMode mode) {
  Redzone::Session::Current().Match().player->Mode = mode;
  for (std::size_t i = 0; i < room_.cityMarks.size(); ++i)
    SetShown(room_.cityMarks[i], static_cast<int>(i) == ModeIndex(mode));
  // Comes after Mode is stored, because the limit is read from there. Going from a 20-seat room to
  // ZOMBIE gives 12, and going back leaves it at 12.
  UpdateRoomSize();
}

void CanvasLobby::RoomMaxUserChange(int delta) {
  // The sum may leave the range for a moment; UpdateRoomSize pulls it back, so +1 at 20 gives 21
  // and then 20 again.
  roomMaxUser += delta;
  UpdateRoomSize();
}

void CanvasLobby::RoomCreate() {
  const std::string password = room_.passwordInput ? room_.passwordInput->text() : std::string();
  StateLobby::SendCreateRoom(Redzone::Session::Current().Match().player->Mode, password, roomMaxUser);
}

void CanvasLobby::RoomJoin() {
  const auto number =
      ParseRoomNumber(room_.numberInput ? room_.numberInput->text() : std::string());
  // Text that is not a number sends nothing and leaves the form as it is. An empty field does get
  // through, as room 0.
  if (!number) return;
  StateLobby::SendJoinRoom(
      *number, room_.joinPasswordInput ? room_.joinPasswordInput->text() : std::string());
}

void CanvasLobby::RoomBack() {
  StateLobby::SendLeaveRoom();
  // The room is left behind; the menu shows while the answer comes.
  ShowPageMenu();
}

void CanvasLobby::RoomStart() { StateLobby::SendStartRoom(); }

// Opens the class popup without SelectCity, so the mode stays as it is and the match buttons must
// be hidden here.
void CanvasLobby::RoomClass() {
  SetShown(classPopup_.matchButtons, false);
  SetShown(classPopup_.popup, true);
}

// Asks for the other team without changing the local one; the button's picture and label follow in
// UpdateRoomLobby. Any team but BLUE asks for BLUE.
void CanvasLobby::RoomTeam() {
  const auto team = Redzone::Session::Current().Match().player->TeamType;
  StateLobby::SendChangeTeamRoom(team == TeamType::BLUE ? TeamType::RED : TeamType::BLUE);
}

// Redraws the room from the given state: texts and buttons first, then the member rows, rebuilt in
// full rather than compared with the old ones.
void CanvasLobby::UpdateRoomLobby(int32_t lobbyId, int32_t ownerId, GameMode mode, int32_t maxUser,
                                  const std::vector<Protocol::LobbyPlayer>& playerList) {
  auto& match = Redzone::Session::Current().Match();
  if (room_.userText)
    room_.userText->SetText(
        LocalizeValue("CODE_ROOM_USER", {std::to_string(playerList.size()), CountText(maxUser)}));
  if (room_.idText) room_.idText->SetText(LocalizeValue("CODE_ROOM_ID", {std::to_string(lobbyId)}));
  if (room_.nationText) room_.nationText->SetText(Localize(RoomCityText(mode)));
  if (room_.nationImage) room_.nationImage->sprite = At(sprites_.roomNation, ModeIndex(mode));
  const bool team = mode == GameMode::TEAM;
  SetShown(room_.teamButton, team);
  // The start button is shown to the room's owner alone, and follows the owner id on each update.
  SetShown(room_.startButton, match.player->ID == ownerId);

  if (!room_.userList) return;
  // The old rows go back to the pool before new ones are taken, so the same nodes can serve again.
  if (Redzone::Find(&Redzone::Session::pool))
    for (engine::Node* row : Rows(*room_.userList)) Redzone::Session::Current().Pool().AddPool(row, 0);
  for (const auto& member : playerList) {
    engine::Node* row = Redzone::Find(&Redzone::Session::pool)
                            ? Redzone::Session::Current().Pool().GetPool(LOBBY_USER_LIST, room_.userList.get())
                            : engine::Resources::Instantiate(LOBBY_USER_LIST, room_.userList.get());
    if (!row) return;
    // A pooled row may still hold its old place among the children; moving each to the end keeps
    // the order of playerList.
    row->SetAsLastSibling();
    // Set both ways, since a reused row can still carry the owner mark of the member it showed
    // before.
    if (engine::Node* owner = Descendant(*row, "Owner")) owner->SetActive(member.ID == ownerId);
    if (auto* name = PartOf<engine::Text>(row, "Name")) name->SetText(member.Name);
    const int teamIndex = static_cast<int>(member.Team);
    const bool knownTeam = member.Team == TeamType::RED || member.Team == TeamType::BLUE;
    // Picture 0 is the badge without a team, so the teams are shifted by one: a team of value 1
    // uses picture 2. Outside TEAM mode everyone gets picture 0.
    if (auto* badge = PartOf<engine::Image>(row, "Badge"))
      badge->sprite = At(sprites_.roomTeamUser, team && knownTeam ? teamIndex + 1 : 0);
    if (auto* cls = PartOf<engine::Text>(row, "Class")) cls->SetText(ClassName(member.Class));
    // The player's own row also drives the room's team button. Its pictures have no teamless
    // entry, so an unknown team passes -1 and leaves the button without a sprite.
    if (member.ID == match.player->ID) {
      if (room_.teamImage)
        room_.teamImage->sprite = At(sprites_.roomTeamButton, knownTeam ? teamIndex : -1);
      if (room_.teamLabel)
        room_.teamLabel->SetText(member.Team == TeamType::BLUE ? "White" : "Red");
    }
  }
}

}  // namespace UI
