// The popup's template, drawn for a terminal, and the blank panel sprite.
#include "engine/Layout.h"
#include "engine/Widgets.h"
#include "ui/toolkit/Popup.h"
#include "ui/toolkit/Presentation.h"
#include "ui/toolkit/Theme.h"

namespace UI {

using engine::Color;
using engine::Node;

namespace {

// A label built here takes the theme's text colour once, when it is built; nothing in this helper
// updates it later.
engine::Text* AddLabel(Node& n, std::string text = {}) {
  auto* t = n.AddComponent<engine::Text>(std::move(text));
  t->color = DefaultTextColor();
  return t;
}

// "[ label ]": the label is the child the popup code fills.
void PopupButton(Node& parent, const char* name, bool active) {
  Node* b = parent.AddChild(name);
  b->AddComponent<engine::Button>();
  auto* row = b->AddComponent<engine::HorizontalLayoutGroup>();
  row->childForceExpandHeight = false;
  // The brackets are labels of their own, so the popup code can set the middle one alone and the
  // row still reads "[ OK ]". Wrapping is off to keep the button on one line.
  AddLabel(*b->AddChild("Open"), "[ ")->wrap = false;
  AddLabel(*b->AddChild("Label"))->wrap = false;
  AddLabel(*b->AddChild("Shut"), " ]")->wrap = false;
  b->SetActive(active);
}

void PopupBox(Node& popup) {
  // Centred and 48 cells wide; the height starts at 0 and is left to the ContentSizeFitter,
  // because the message decides how tall the box must be.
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
  // Kept out of the column, or the layout group would stack it under the buttons instead of
  // leaving it in the corner.
  close->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
  close->rectTransform().Anchor({1, 0}, 3, 1, {-1, 0});
  close->AddComponent<engine::Button>();
  AddLabel(*close, "[x]")->wrap = false;
  // The back key closes the topmost popup.
  close->AddComponent<BackFlag>()->index = 1000;
}

}  // namespace

std::shared_ptr<const engine::Sprite> BlankSprite() {
  // Made on the first call and shared by every later one; it is const because a change would show
  // in each image using it.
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

void Popup::RegisterTemplate(engine::ResourceStore& store) {
  store.AddTemplate(TEMPLATE, PopupBox);
}

}  // namespace UI
