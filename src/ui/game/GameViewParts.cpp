/*
 * Builds the recurring pieces of the game screen's node tree: labels, layout rows and columns,
 * buttons, panels, list views and rules. The helpers work on a node the caller passes in, and
 * those that make something return a raw pointer to it, so the caller can add children or
 * listeners. The larger pieces are put together from the smaller ones: a button is a Row of
 * LabelNodes, a panel a Stretch node with labels and a close button on it. Nothing is kept between
 * calls but the one sprite that Blank shares.
 */
#include "ui/game/GameViewParts.h"

#include "ui/game/GameScreen.h"
#include "ui/game/GameText.h"
#include "ui/game/GameWidgets.h"
#include "ui/toolkit/Presentation.h"
#include "ui/toolkit/Theme.h"

namespace UI::GameView {

using engine::Button;
using engine::Color;
using engine::Image;
using engine::Node;
using engine::Text;
using SpriteRef = std::shared_ptr<const engine::Sprite>;
namespace T = GameText;

Text* Label(Node& n, std::string text) {
  auto* t = n.AddComponent<Text>(std::move(text));
  t->color = DefaultTextColor();
  auto* skin = n.AddComponent<UISkinText>();
  // The fields are named after the skin, not the text: the black skin gets white letters, the
  // white skin black ones.
  skin->blackColor = Color::white;
  skin->whiteColor = Color::black;
  return t;
}

Node* LabelNode(Node& parent, const char* name, std::string text, bool wrap) {
  Node* n = parent.AddChild(name);
  Label(*n, std::move(text))->wrap = wrap;
  return n;
}

// Takes the LayoutElement the node already has, if any, so that Height and FlexWidth can both be
// applied to one node and each sets its own field of the same element.
void Height(Node& n, float h) {
  auto* e = n.GetComponent<engine::LayoutElement>();
  if (!e) e = n.AddComponent<engine::LayoutElement>();
  e->preferredHeight = h;
}

void FlexWidth(Node& n) {
  auto* e = n.GetComponent<engine::LayoutElement>();
  if (!e) e = n.AddComponent<engine::LayoutElement>();
  e->flexibleWidth = 1;
}

engine::HorizontalLayoutGroup* Row(Node& n, float spacing) {
  auto* g = n.AddComponent<engine::HorizontalLayoutGroup>();
  g->spacing = spacing;
  g->childForceExpandHeight = false;
  return g;
}

engine::VerticalLayoutGroup* Column(Node& n, float spacing) {
  auto* g = n.AddComponent<engine::VerticalLayoutGroup>();
  g->spacing = spacing;
  return g;
}

// "[E] Engine": a button that shows its key. `look` adds the on/off mark.
Button* KeyButton(Node& parent, const char* name, const GameKeyMap& keys, GameAction action,
                  const char* labelKey, bool look) {
  Node* n = parent.AddChild(name);
  auto* b = n->AddComponent<Button>();
  // The shortcut and the label below come from the same map and action, so the key shown is the
  // key that presses the button.
  b->shortcuts = keys.Keys(action);
  Row(*n);
  if (look) {
    Node* l = n->AddChild("Look");
    l->AddComponent<Image>()->raycastTarget = false;
    l->AddComponent<engine::LayoutElement>()->preferredWidth = 1;
  }
  LabelNode(*n, "Label", "[" + keys.Label(action) + "] " + T::Get(labelKey));
  return b;
}

// "[Drop]": a button inside a panel entry; its label is the child "Text".
// With a key: "[D] Drop", the key the bag's verb answers to.
Button* BracketButton(Node& parent, const char* name, const std::string& label,
                      const std::string& key) {
  Node* n = parent.AddChild(name);
  auto* b = n->AddComponent<Button>();
  // The key is only written here: unlike KeyButton, no shortcut is set, so the key press has to be
  // handled elsewhere.
  if (!key.empty()) {
    Row(*n, 1);
    LabelNode(*n, "Key", "[" + key + "]");
    LabelNode(*n, "Text", label);
    return b;
  }
  Row(*n);
  LabelNode(*n, "L", "[");
  LabelNode(*n, "Text", label);
  LabelNode(*n, "R", "]");
  return b;
}

Node* Stretch(Node& parent, const char* name) {
  Node* n = parent.AddChild(name);
  n->rectTransform().SetStretch(0, 0, 0, 0);
  return n;
}

// A panel over the log: blank background, border, title, a close button
// that the back key presses.
Node* Panel(Node& parent, const char* name, const char* titleKey, int backIndex) {
  Node* p = Stretch(parent, name);
  p->AddComponent<Backdrop>()->themed = true;
  auto* border = p->AddComponent<engine::Outline>();
  border->color = Color::Grey(0.55f);
  Node* title = p->AddChild("Title");
  title->rectTransform().SetRect(2, 0, 40, 1);
  Label(*title, T::Get(titleKey))->bold = true;
  Node* close = p->AddChild("Close");
  close->rectTransform().Anchor({1, 0}, 7, 1, {-1, 0});
  auto* b = close->AddComponent<Button>();
  Row(*close);
  LabelNode(*close, "Text", "[Esc]");
  // A handle instead of the raw pointer: it is tested before use, so the listener does nothing
  // once the panel is gone.
  b->onClick.AddListener([h = engine::Handle<Node>(p)] {
    if (h) h->SetActive(false);
  });
  close->AddComponent<BackFlag>()->index = backIndex;
  // Built hidden, so its content can be filled in before whoever opens it makes it active.
  p->SetActive(false);
  return p;
}

// A scroll view inside a panel with a list that grows downwards.
Node* ListView(Node& parent, const char* name, Node** content) {
  // Returns the view and hands the list inside it out through `content`, which is written without
  // a test and so must not be null. Entries belong under the list, not the view.
  Node* view = parent.AddChild(name);
  view->rectTransform().SetStretch(1, 2, 1, 1);
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  Node* c = view->AddChild("Content");
  auto& rt = c->rectTransform();
  // The anchors span the view's width but have no height of their own; the height starts at 0 and
  // is left to the ContentSizeFitter. The pivot at 0 keeps the upper edge in place while entries
  // are added.
  rt.anchorMin = {0, 0};
  rt.anchorMax = {1, 0};
  rt.pivot = {0, 0};
  rt.sizeDelta = {0, 0};
  Column(*c, 1)->padding = {1, 1, 0, 0};
  c->AddComponent<engine::ContentSizeFitter>();
  scroll->content = c;
  *content = c;
  return view;
}

// Made at the first call and shared from then on; it is const, so no caller can change it for the
// others.
SpriteRef Blank() {
  static const SpriteRef blank = MakeSprite("Game/blank", "", engine::kDefaultColor);
  return blank;
}

// The text has a fixed length, 200 lines or 400 characters, and is not measured against the
// rectangle: a rule laid out longer than that would end early.
Node* Rule(Node& parent, const char* name, bool vertical) {
  Node* n = parent.AddChild(name);
  auto* t = n->AddComponent<Text>();
  t->color = Color::Grey(0.55f);
  std::string s;
  if (vertical)
    for (int i = 0; i < 200; ++i) s += "│\n";
  else
    for (int i = 0; i < 400; ++i) s += "─";
  t->SetText(s);
  // With wrapping, the long horizontal line would fold into further rows instead of being cut at
  // the edge.
  t->wrap = false;
  return n;
}

}  // namespace UI::GameView
