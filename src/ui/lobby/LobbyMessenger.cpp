// The lobby chat: sending a line, reporting a sender, the list of reported
// names, and the menu's badge for lines not yet shown.
#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "engine/Object.h"
#include "engine/Resources.h"
#include "protocol/StateLobby.h"
#include "session/Session.h"
#include "ui/lobby/CanvasLobby.h"
#include "ui/lobby/LobbyParts.h"
#include "ui/log/ScrollCtrl.h"

namespace UI {

using GameStruct::PlayerState;
using Protocol::StateLobby;
using namespace LobbyParts;

// Reads the line from the field, so the send button and the field's submit can share it. The field
// is emptied only after sending; a blank line returns early and stays as typed.
void CanvasLobby::SendChat() {
  if (!messenger_.input) return;
  const std::string text = messenger_.input->text();
  if (IsBlank(text)) return;
  // The word filter needs the game's tables, so it runs only when the session's game is found;
  // otherwise the text is sent unchanged.
  const std::string filtered =
      Redzone::Find(&Redzone::Session::game) ? Redzone::Session::Current().Tables().ReplaceInsult(text, "") : text;
  StateLobby::SendAddChat(filtered);
  messenger_.input->SetText("");
}

// Binds the one report button to the given name each time the popup opens, then shows the popup
// and moves the focus to that button.
void CanvasLobby::ShowReportPopup(const std::string& name) {
  if (messenger_.reportName) messenger_.reportName->SetText(name);
  if (messenger_.reportButton) {
    // Listeners add up. Without this, opening the popup for one name and then for another would
    // report both on one click.
    messenger_.reportButton->onClick.RemoveAllListeners();
    // The name is captured by value, since the click comes after this call and its argument are
    // gone. The report is sent and the name also joins the profile's list, which RefreshReportList
    // shows.
    messenger_.reportButton->onClick.AddListener([name] {
      StateLobby::SendChatReport(name);
      Redzone::Session::Current().Profile().AddReportUser(name);
    });
    // Done with this name: the popup closes after reporting.
    engine::Handle<engine::Node> popup = messenger_.reportPopup;
    messenger_.reportButton->onClick.AddListener([popup] {
      if (popup) popup->SetActive(false);
    });
  }
  SetShown(messenger_.reportPopup, true);
  // The keys go to the popup, not to the chat line.
  if (messenger_.input) messenger_.input->DeactivateInputField();
  if (messenger_.reportButton) messenger_.reportButton->Select();
  PlayButton();
}

void CanvasLobby::ShowReportList() {
  SetShown(messenger_.reportList, true);
  if (messenger_.input) messenger_.input->DeactivateInputField();
  RefreshReportList();
  PlayButton();
}

// Rebuilds the rows from the profile instead of patching them: old rows are destroyed first, so a
// repeated call does not double the names. With no names, the "empty" line is shown.
void CanvasLobby::RefreshReportList() {
  const auto& names = Redzone::Session::Current().Profile().chatReportList;
  SetShown(messenger_.reportListInfo, names.empty());
  if (!messenger_.reportListNames) return;
  for (engine::Node* row : Rows(*messenger_.reportListNames)) engine::Destroy(row);
  for (const std::string& name : names) {
    engine::Node* row =
        engine::Resources::Instantiate(REPORT_LIST, messenger_.reportListNames.get());
    // Each row uses the same template, so if one cannot be made there is no point in trying the
    // rest.
    if (!row) return;
    if (auto* t = PartOf<engine::Text>(row, "Text")) t->SetText(name);
    // Clicking a row only remembers its name; RemoveReport acts on it later. The copy matters
    // because the profile's list can change while the row exists.
    if (auto* button = row->GetComponent<engine::Button>())
      button->onClick.AddListener([this, name] { selectReportUser = name; });
  }
}

// The rows are rebuilt only if the profile reports a removal, so pressing the button with no
// matching name leaves the list as it is.
void CanvasLobby::RemoveReport() {
  if (Redzone::Session::Current().Profile().RemoveReportUser(selectReportUser)) RefreshReportList();
}

// Does nothing unless the menu is on screen and a profile exists. A missing log counts as nothing
// unread; with 3 lines remaining the badge is shown.
void CanvasLobby::ChatNotifyUpdate() {
  if (!menu_.newBadge || !menu_.page || !menu_.page->activeInHierarchy() ||
      !Redzone::Find(&Redzone::Session::profile))
    return;
  const ScrollCtrl* log = Redzone::Session::Current().Log(PlayerState::LOBBY);
  const bool unread = log && log->Remaining() > 0;
  // Switches the badge only on a change, so repeated calls do not keep setting the same state.
  if (menu_.newBadge->activeSelf() != unread) menu_.newBadge->SetActive(unread);
}

}  // namespace UI
