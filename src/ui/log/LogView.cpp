/*
 * Builds the node trees behind the log. One function per row kind fills a bare row node with
 * components, RegisterLogTemplates files these under the paths ScrollCtrl instantiates, and
 * CreateLogView assembles the scroll view with a ScrollCtrl on its content node. The rows start
 * without their message; ScrollCtrl finds the parts by component type or by node name and fills
 * them, so a change of names or structure here must be matched there.
 */
#include "ui/log/LogView.h"

#include "engine/Layout.h"
#include "engine/Widgets.h"
#include "ui/log/LogLists.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/toolkit/Theme.h"
#include "ui/toolkit/TypingText.h"
#include "ui/toolkit/UIProgress.h"

namespace UI {

using engine::Color;
using engine::Node;

namespace {

// Chat bubbles keep black text readable in both themes.
constexpr Color kBubbleOther = Color::Grey(0.88f);
constexpr Color kBubbleOwn = Color::RGB(255, 230, 140);

engine::Text* AddLabel(Node& n, std::string text = {}) {
  auto* t = n.AddComponent<engine::Text>(std::move(text));
  t->color = DefaultTextColor();
  return t;
}

Node* Bubble(Node& row, Color background) {
  Node* bubble = row.AddChild("Bubble");
  auto* bg = bubble->AddComponent<engine::Image>();
  bg->color = background;
  bg->raycastTarget = false;
  auto* pad = bubble->AddComponent<engine::HorizontalLayoutGroup>();
  pad->padding = {1, 1, 0, 0};
  pad->childForceExpandHeight = false;
  // ScrollCtrl::AddChatRow looks this node up as "Bubble/Text"; with either name changed the row
  // would appear without its message.
  Node* text = bubble->AddChild("Text");
  auto* t = text->AddComponent<engine::Text>();
  t->richText = false;
  t->color = Color::black;
  return bubble;
}

void TextRow(Node& row) {
  AddLabel(row);
  row.AddComponent<TypingText>();
}

void LeftChatRow(Node& row) {
  auto* group = row.AddComponent<engine::HorizontalLayoutGroup>();
  group->spacing = 1;
  group->padding = {0, 6, 0, 0};
  group->childForceExpandHeight = false;
  // Looked up by name to attach the report action. Its Button also makes ClearButton remove left
  // chat rows, while right ones, having none, stay.
  Node* report = row.AddChild("Report");
  report->AddComponent<engine::Button>();
  auto* mark = AddLabel(*report, "[!]");
  mark->wrap = false;
  mark->color = Color::RGB(230, 80, 80);
  report->AddComponent<engine::LayoutElement>()->minWidth = 3;
  Bubble(row, kBubbleOther);
}

void RightChatRow(Node& row) {
  auto* group = row.AddComponent<engine::HorizontalLayoutGroup>();
  group->childAlignment = engine::TextAnchor::UpperRight;
  group->padding = {10, 0, 0, 0};
  group->childForceExpandHeight = false;
  Bubble(row, kBubbleOwn);
}

void ProgressRow(Node& row) {
  auto* group = row.AddComponent<engine::HorizontalLayoutGroup>();
  group->spacing = 1;
  group->childAlignment = engine::TextAnchor::LowerLeft;
  group->childForceExpandHeight = false;
  Node* label = row.AddChild("Label");
  auto* labelText = AddLabel(*label);
  label->AddComponent<TypingText>();
  Node* bar = row.AddChild("Bar");
  auto* barText = AddLabel(*bar);
  barText->wrap = false;
  barText->alignment = engine::TextAnchor::LowerLeft;
  // StopProgress recognises a bar by nameText and skips one without it.
  auto* progress = row.AddComponent<UIProgress>();
  progress->nameText = labelText;
  progress->barText = barText;
}

}  // namespace

void RegisterLogTemplates(engine::ResourceStore& store) {
  store.AddTemplate(ScrollCtrl::TEXT_ROW, TextRow);
  store.AddTemplate(ScrollCtrl::LEFT_CHAT_ROW, LeftChatRow);
  store.AddTemplate(ScrollCtrl::RIGHT_CHAT_ROW, RightChatRow);
  store.AddTemplate(ScrollCtrl::PROGRESS_ROW, ProgressRow);
  RegisterLogListTemplates(store);
}

ScrollCtrl* CreateLogView(Node* parent, const std::string& name) {
  Node* view = parent->AddChild(name);
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  Node* content = view->AddChild("Content");
  auto& rt = content->rectTransform();
  // Pinned to the view's bottom edge over its full width, pivot at the bottom, so added height
  // extends the content upwards.
  rt.anchorMin = {0, 0};
  rt.anchorMax = {1, 0};
  rt.pivot = {0, 0};
  rt.sizeDelta = {0, 0};
  content->AddComponent<engine::VerticalLayoutGroup>()->padding = {1, 1, 0, 0};
  content->AddComponent<engine::ContentSizeFitter>();
  scroll->content = content;
  Node* arrow = view->AddChild("Arrow");
  arrow->rectTransform().Anchor({1, 1}, 3, 1, {-1, 0});
  AddLabel(*arrow, "▼▼")->wrap = false;
  // Hidden until ScrollCtrl::Pop adds a row while the player is scrolled up.
  arrow->SetActive(false);
  auto* log = content->AddComponent<ScrollCtrl>();
  log->view_ = {scroll, arrow};
  return log;
}

}  // namespace UI
