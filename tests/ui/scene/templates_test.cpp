// Every template the log and the popups create has the parts they use.
#include <gtest/gtest.h>

#include "engine/Headless.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/scene/Templates.h"
#include "ui/toolkit/Popup.h"

using engine::Node;

// Creates each row template and the popup from the registered resources and checks that the child
// paths and components looked up by code are there. Paths are plain strings, so renaming a node in
// a template shows up here as a null result.
TEST(Templates, RowsAndPopupHaveTheirParts) {
  engine::HeadlessStage h;
  UI::RegisterTemplates(h.stage().resources());
  Node* text = engine::Resources::Instantiate(UI::ScrollCtrl::TEXT_ROW, &h.root());
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text->GetComponent<UI::TypingText>(), nullptr);
  for (const char* path : {UI::ScrollCtrl::LEFT_CHAT_ROW, UI::ScrollCtrl::RIGHT_CHAT_ROW}) {
    Node* chat = engine::Resources::Instantiate(path, &h.root());
    ASSERT_NE(chat, nullptr) << path;
    ASSERT_NE(chat->Find("Bubble/Text"), nullptr) << path;
    EXPECT_FALSE(chat->Find("Bubble/Text")->GetComponent<engine::Text>()->richText) << path;
    // Only the left chat row has a Report button. The std::string makes this compare the text of
    // the paths and not their pointers.
    EXPECT_EQ(chat->Find("Report") != nullptr, path == std::string(UI::ScrollCtrl::LEFT_CHAT_ROW));
  }
  Node* progress = engine::Resources::Instantiate(UI::ScrollCtrl::PROGRESS_ROW, &h.root());
  auto* bar = progress->GetComponent<UI::UIProgress>();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->nameText && bar->barText);
  // The label must be the first typing text found in the row, since a search from the row takes
  // the first match.
  EXPECT_EQ(bar->nameText->GetComponent<UI::TypingText>(), progress->GetComponentInChildren<UI::TypingText>());
  // No row name holds the words the list refresh searches for.
  for (Node* row : h.root().children()) {
    EXPECT_EQ(row->name.find("Item"), std::string::npos);
    EXPECT_EQ(row->name.find("NPC"), std::string::npos);
  }

  // The popup is created after the name check, so that loop sees only log rows.
  Node* popup = engine::Resources::Instantiate(UI::Popup::TEMPLATE, &h.root());
  ASSERT_NE(popup, nullptr);
  for (const char* path : {UI::Popup::MESSAGE, UI::Popup::OK, UI::Popup::OK_LABEL, UI::Popup::CANCEL,
                           UI::Popup::CANCEL_LABEL, UI::Popup::CLOSE})
    EXPECT_NE(popup->Find(path), nullptr) << path;
  // Cancel exists but starts hidden.
  EXPECT_FALSE(popup->Find(UI::Popup::CANCEL)->activeSelf());
  EXPECT_NE(popup->GetComponent<engine::Modal>(), nullptr);
}
