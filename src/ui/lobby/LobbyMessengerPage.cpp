// The messenger page: the lobby log, the input line, the report popup and
// the report list.
#include "engine/Layout.h"
#include "ui/lobby/CanvasLobby.h"
#include "ui/lobby/LobbyPages.h"
#include "ui/lobby/LobbyView.h"
#include "ui/log/LogView.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/toolkit/Theme.h"

namespace UI {

using engine::KeyCode;
using engine::Node;
using namespace LobbyView;

// The log, the input line and both popups hang under one page, so they are hidden along with it.
// Names travel from the log to the report popup through the controller, which uses the handles
// returned here.
MessengerPage BuildMessengerPage(Node& pages, CanvasLobby& lobby) {
  MessengerPage page;
  Node* messenger = PageWithBack(pages, "Messenger", "UI_MESSENGER_TITLE",
                                 [&lobby] { lobby.ShowPageMenuRoom(); });
  Node* report = messenger->AddChild("Report");
  report->rectTransform().Anchor({1, 0}, 20, 1, {-19, 0});
  KeyButton(*report, "Button", "F2", "UI_REPORT_LIST", KeyCode(engine::Key::F2),
            [&lobby] { lobby.ShowReportList(); });
  Node* logArea = messenger->AddChild("LogArea");
  logArea->rectTransform().SetStretch(1, 2, 1, 2);
  ScrollCtrl* log = CreateLogView(logArea, "Log");
  // The log passes on the name to report; ShowReportPopup writes it into the popup and binds the
  // button, both built further down.
  log->onReport = [&lobby](const std::string& name) { lobby.ShowReportPopup(name); };

  Node* bar = messenger->AddChild("Input");
  auto& rt = bar->rectTransform();
  rt.anchorMin = {0, 1};
  rt.anchorMax = {1, 1};
  rt.pivot = {0, 1};
  // The width is the page's less 4, and the offset of 2 splits that into equal margins: on a page
  // 80 wide the bar is 76, from column 2 to 78.
  rt.sizeDelta = {-4, 1};
  rt.anchoredPosition = {2, 0};
  bar->AddComponent<engine::HorizontalLayoutGroup>()->spacing = 2;
  auto* input = Field(*bar, "Field", "UI_MESSENGER_INPUT", 0);
  input->characterLimit = 100;
  // The submitted text is not used, as SendChat reads the field itself.
  input->onSubmit.AddListener([&lobby](const std::string&) { lobby.SendChat(); });
  KeyButton(*bar, "Send", "Enter", "UI_MESSENGER_SEND", std::nullopt,
            [&lobby] { lobby.SendChat(); });
  page.input = input;

  Node* popup = LobbyPopup(*messenger, "ReportPopup", "UI_MESSENGER_REPORT", 48);
  LabelRow(*popup, "Confirm", Localize("UI_REPORT_CONFIRM"), Role::Dim);
  auto* name = Label(*popup->AddChild("Name"), "", Role::Accent);
  name->richText = false;  // a player's name is plain text
  name->bold = true;
  page.reportName = name;
  // The empty action is a placeholder. ShowReportPopup replaces the listeners with ones for the
  // chosen name each time it opens the popup.
  page.reportButton =
      KeyButton(*popup, "Report", "Enter", "UI_MESSENGER_REPORT", std::nullopt, [] {});
  page.reportPopup = popup;

  Node* list = LobbyPopup(*messenger, "ReportList", "UI_REPORT_LIST", 40);
  // RefreshReportList shows this line when no name is reported and puts the rows into the column
  // below it otherwise.
  page.reportListInfo = LabelRow(*list, "Empty", Localize("UI_REPORT_EMPTY"), Role::Dim);
  page.reportListNames = Column(*list, "Names");
  // Works on the row clicked last, whose name the controller remembers, so a row has to be chosen
  // first.
  KeyButton(*list, "Remove", "D", "UI_REPORT_REMOVE", KeyCode('d'),
            [&lobby] { lobby.RemoveReport(); });
  page.reportList = list;
  page.page = messenger;
  return page;
}

}  // namespace UI
