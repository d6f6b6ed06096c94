#include "ui/scene/Templates.h"

#include "engine/Layout.h"
#include "engine/Widgets.h"
#include "platform/Notification.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/toolkit/Popup.h"
#include "ui/toolkit/Presentation.h"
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
  auto* progress = row.AddComponent<UIProgress>();
  progress->nameText = labelText;
  progress->barText = barText;
}

// "[ label ]": the label is the child the popup code fills.
void PopupButton(Node& parent, const char* name, bool active) {
  Node* b = parent.AddChild(name);
  b->AddComponent<engine::Button>();
  auto* row = b->AddComponent<engine::HorizontalLayoutGroup>();
  row->childForceExpandHeight = false;
  AddLabel(*b->AddChild("Open"), "[ ")->wrap = false;
  AddLabel(*b->AddChild("Label"))->wrap = false;
  AddLabel(*b->AddChild("Shut"), " ]")->wrap = false;
  b->SetActive(active);
}

void PopupBox(Node& popup) {
  popup.rectTransform().Anchor({0.5f, 0.5f}, 48, 0);
  popup.AddComponent<engine::Modal>();
  auto* bg = popup.AddComponent<engine::Image>();
  bg->sprite = BlankSprite();
  bg->color = IsDarkTheme() ? Color::RGB(24, 28, 34) : Color::RGB(236, 236, 236);
  auto* frame = popup.AddComponent<engine::Outline>();
  frame->style = engine::Outline::Style::Rounded;
  frame->color = IsDarkTheme() ? Color::Grey(0.8f) : Color::Grey(0.3f);
  auto* column = popup.AddComponent<engine::VerticalLayoutGroup>();
  column->padding = {2, 2, 1, 1};
  column->spacing = 1;
  popup.AddComponent<engine::ContentSizeFitter>();

  auto* message = AddLabel(*popup.AddChild(Popup::MESSAGE));
  message->alignment = engine::TextAnchor::UpperCenter;

  Node* buttons = popup.AddChild("Buttons");
  auto* row = buttons->AddComponent<engine::HorizontalLayoutGroup>();
  row->childAlignment = engine::TextAnchor::MiddleCenter;
  row->spacing = 4;
  row->childForceExpandHeight = false;
  PopupButton(*buttons, "OK", true);
  PopupButton(*buttons, "Cancel", false);

  Node* close = popup.AddChild(Popup::CLOSE);
  close->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
  close->rectTransform().Anchor({1, 0}, 3, 1, {-1, 0});
  close->AddComponent<engine::Button>();
  AddLabel(*close, "[x]")->wrap = false;
  // The back key closes the topmost popup.
  close->AddComponent<BackFlag>()->index = 1000;
}

}  // namespace

std::shared_ptr<const engine::Sprite> BlankSprite() {
  static const auto sprite = [] {
    auto s = std::make_shared<engine::Sprite>();
    s->name = "UI/Panel";
    s->glyph = " ";
    s->glyphWidth = 1;
    s->bg = Color::white;
    s->tile = true;
    return std::shared_ptr<const engine::Sprite>(s);
  }();
  return sprite;
}

void RegisterTemplates(engine::ResourceStore& store) {
  store.AddTemplate(ScrollCtrl::TEXT_ROW, TextRow);
  store.AddTemplate(ScrollCtrl::LEFT_CHAT_ROW, LeftChatRow);
  store.AddTemplate(ScrollCtrl::RIGHT_CHAT_ROW, RightChatRow);
  store.AddTemplate(ScrollCtrl::PROGRESS_ROW, ProgressRow);
  store.AddTemplate(Popup::TEMPLATE, PopupBox);
}

ScrollCtrl* CreateLogView(Node* parent, const std::string& name) {
  Node* view = parent->AddChild(name);
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  Node* content = view->AddChild("Content");
  auto& rt = content->rectTransform();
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
  arrow->SetActive(false);
  auto* log = content->AddComponent<ScrollCtrl>();
  log->scrollRect = scroll;
  log->scrollArrow = arrow;
  return log;
}

Platform::Notification* CreateNoticeLine(Node* parent) {
  Node* holder = parent->AddChild("Notice");
  holder->rectTransform().anchorMin = {0, 1};
  holder->rectTransform().anchorMax = {1, 1};
  holder->rectTransform().pivot = {0, 1};
  holder->rectTransform().sizeDelta = {0, 1};
  Node* line = holder->AddChild("Line");
  line->AddComponent<engine::Animation>();
  auto* text = AddLabel(*line);
  text->wrap = false;
  text->bold = true;
  auto* notice = holder->AddComponent<Platform::Notification>();
  return notice;
}

}  // namespace UI
