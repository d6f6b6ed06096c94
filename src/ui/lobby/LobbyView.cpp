/*
 * Builds the pieces the lobby's pages are made of and keeps their colours in step with the dark or
 * light theme. A coloured node carries a ThemeRole; ApplyRole turns it into a Palette colour when
 * the role is marked and again when ApplyTheme walks the tree. The builders stack up: Cell uses
 * RowLabel, which uses Label, and PageWithBack and OverlayPage start from Page. Marking colours
 * only components already on the node, so a text, image or outline has to be added before its
 * role.
 */
#include "ui/lobby/LobbyView.h"

#include "engine/Layout.h"
#include "ui/toolkit/Presentation.h"
#include "ui/toolkit/Theme.h"

namespace UI {

using engine::Color;
using engine::KeyCode;
using engine::Node;
using Role = ThemeRole::Role;

namespace {

// PaletteOf fills this by position, so the order of the fields is part of its meaning: swapping
// two would swap their colours without a compile error.
struct Palette {
  Color panel, text, dim, accent, frame, overlay;
};

Palette PaletteOf(bool dark) {
  if (dark)
    return {Color::RGB(24, 28, 34),  Color::Grey(0.92f), Color::Grey(0.6f),
            Color::RGB(230, 80, 80), Color::Grey(0.8f),  Color::RGB(12, 14, 16)};
  return {Color::RGB(236, 236, 236), Color::Grey(0.1f), Color::Grey(0.4f),
          Color::RGB(190, 40, 40),   Color::Grey(0.3f), Color::RGB(210, 210, 206)};
}

// The page and arrow keys scroll a list while it is shown.
class ListKeys : public engine::Behaviour {
 public:
  engine::Handle<engine::ScrollRect> scroll;

 protected:
  bool OnKey(const engine::KeyEvent& e) override {
    // Returning false reports the key as not handled; that covers a list that is gone and keys
    // held with Ctrl or Alt.
    if (!scroll || e.ctrl || e.alt) return false;
    switch (e.key) {
      case engine::Key::PageDown:
        // The sign is the way the content moves, not the view: -5 shifts the rows up, bringing
        // later ones into sight, and PageUp does the reverse.
        scroll->MoveContent(-5);
        return true;
      case engine::Key::PageUp:
        scroll->MoveContent(5);
        return true;
      default:
        return false;
    }
  }
  // The class only answers keys and has nothing to do from frame to frame.
  bool NeedsFrames() const override { return false; }
};

}  // namespace

namespace {

// Each group of roles touches its own components: Panel and Overlay the image, Frame the outline,
// the text roles both text and image. That lets one node carry two marks, as a popup does with
// Panel and Frame, without one undoing the other. A missing component is skipped.
void ApplyRole(const ThemeRole& mark, const Palette& p) {
  Node& n = mark.node();
  switch (mark.role) {
    case Role::Panel:
    case Role::Overlay:
      if (auto* img = n.GetComponent<engine::Image>()) img->color = mark.role == Role::Panel ? p.panel : p.overlay;
      break;
    case Role::Frame:
      if (auto* outline = n.GetComponent<engine::Outline>()) outline->color = p.frame;
      break;
    case Role::Text:
    case Role::Dim:
    case Role::Accent: {
      const Color c = mark.role == Role::Text  ? p.text
                      : mark.role == Role::Dim ? p.dim
                                               : p.accent;
      if (auto* t = n.GetComponent<engine::Text>()) t->color = c;
      if (auto* img = n.GetComponent<engine::Image>()) img->color = c;
      break;
    }
  }
}

}  // namespace

// Uses the caller's dark for the whole tree, with the palette worked out once. Nodes without a
// ThemeRole keep their colours.
void ApplyTheme(Node& root, bool dark) {
  const Palette p = PaletteOf(dark);
  for (ThemeRole* mark : root.GetComponentsInChildren<ThemeRole>(true)) ApplyRole(*mark, p);
}

// Colours the node at once from the current theme, so parts made after the last ApplyTheme need no
// further pass.
ThemeRole* MarkRole(Node& n, Role role) {
  auto* mark = n.AddComponent<ThemeRole>(role);
  ApplyRole(*mark, PaletteOf(IsDarkTheme()));
  return mark;
}

namespace LobbyView {

// The Text is added first because MarkRole colours what it finds on the node; the other way round,
// the text would stay uncoloured until the next theme change.
engine::Text* Label(Node& n, const std::string& text, Role role) {
  auto* t = n.AddComponent<engine::Text>(text);
  MarkRole(n, role);
  return t;
}

Node* LabelRow(Node& parent, const std::string& name, const std::string& text, Role role) {
  Node* n = parent.AddChild(name);
  Label(*n, text, role);
  return n;
}

void Panel(Node& n, Role role) {
  n.AddComponent<engine::Image>()->sprite = BlankSprite();
  MarkRole(n, role);
}

// A button showing its key: "[S] Quick match".
engine::Button* KeyButton(Node& parent, const std::string& name, const std::string& keyLabel,
                          const std::string& alias, std::optional<KeyCode> key,
                          std::function<void()> action) {
  // keyLabel is only shown, while key is what the button listens to. Callers can therefore label a
  // button "Esc" and pass no key, leaving the press to Flag.
  Node* n = parent.AddChild(name);
  auto* button = n->AddComponent<engine::Button>();
  if (key) button->SetShortcut(*key);
  button->onClick.AddListener(std::move(action));
  auto* text = Label(*n, "[" + keyLabel + "] " + Localize(alias));
  text->wrap = false;
  return button;
}

// The back key presses the flagged button with the highest index.
void Flag(engine::Button* button, int index) {
  button->node().AddComponent<BackFlag>()->index = index;
}

Node* Column(Node& parent, const std::string& name, float spacing) {
  Node* n = parent.AddChild(name);
  auto* group = n->AddComponent<engine::VerticalLayoutGroup>();
  group->spacing = spacing;
  // Children keep their own heights and do not stretch to share the spare room of the column.
  group->childForceExpandHeight = false;
  return n;
}

// A page over the whole page area, with its title on the first row.
Node* Page(Node& parent, const std::string& name, const std::string& titleAlias) {
  Node* page = parent.AddChild(name);
  Panel(*page);
  Node* title = LabelRow(*page, "Title", Localize(titleAlias), Role::Accent);
  // The order counts: SetStretch places the whole rectangle, then anchorMax pulls the lower edge
  // back to the top and a sizeDelta.y of 1 leaves one row.
  title->rectTransform().SetStretch(2, 0, 2, 0);
  title->rectTransform().anchorMax = {1, 0};
  title->rectTransform().sizeDelta.y = 1;
  title->GetComponent<engine::Text>()->bold = true;
  // Pages start hidden, so whoever opens one has to switch it on.
  page->SetActive(false);
  return page;
}

// The inset of 2 keeps the body clear of the title, which takes the page's first row.
Node* PageBody(Node& page) {
  Node* body = Column(page, "Body", 1);
  body->rectTransform().SetStretch(2, 2, 2, 2);
  return body;
}

// A boxed popup in the middle of the page area, blocking what is below.
Node* LobbyPopup(Node& parent, const std::string& name, const std::string& titleAlias, int width) {
  Node* popup = parent.AddChild(name);
  // Height 0 is only a start: the ContentSizeFitter below takes the height from the column's rows,
  // so a popup grows with what is added to it.
  popup->rectTransform().Anchor({0.5f, 0.5f}, static_cast<float>(width), 0);
  popup->AddComponent<engine::Modal>();
  Panel(*popup);
  popup->AddComponent<engine::Outline>()->style = engine::Outline::Style::Rounded;
  MarkRole(*popup, Role::Frame);
  auto* column = popup->AddComponent<engine::VerticalLayoutGroup>();
  column->padding = {2, 2, 1, 1};
  column->spacing = 0;
  column->childForceExpandHeight = false;
  popup->AddComponent<engine::ContentSizeFitter>();
  Node* title = LabelRow(*popup, "Title", Localize(titleAlias), Role::Accent);
  title->GetComponent<engine::Text>()->bold = true;
  // The action tests this handle before use instead of holding a bare pointer to the popup.
  engine::Handle<Node> self = popup;
  Node* close = popup->AddChild("Close");
  // Keeps the [x] in the corner; as part of the column it would take a row of its own.
  close->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
  close->rectTransform().Anchor({1, 0}, 3, 1, {-1, 0});
  auto* closeButton = close->AddComponent<engine::Button>();
  closeButton->onClick.AddListener([self] {
    if (self) self->SetActive(false);
  });
  Label(*close, "[x]");
  // 100 stands above the page flags used here and on the room page, 10 to 20, so the back key
  // closes an open popup before it leaves the page below.
  Flag(closeButton, 100);
  popup->SetActive(false);
  return popup;
}

void Spacer(Node& parent) {
  LabelRow(parent, "Space", "");
}

// Pages shown over the page below; the way back only closes them.
Node* OverlayPage(Node& pages, const std::string& name, const std::string& titleAlias,
                  const std::vector<std::string>& textAliases) {
  Node* page = Page(pages, name, titleAlias);
  engine::Handle<Node> self = page;
  Node* back = page->AddChild("Back");
  back->rectTransform().Anchor({1, 0}, 16, 1, {-2, 0});
  // Flag 20 outranks the room page's 10 and 15, so an overlay opened over the room closes first.
  Flag(KeyButton(*back, "Button", "Esc", "UI_BACK", std::nullopt,
                 [self] {
                   if (self) self->SetActive(false);
                 }),
       20);
  Node* body = PageBody(*page);
  // The alias doubles as the row's node name, so a text can be found again by its key.
  for (const auto& alias : textAliases) LabelRow(*body, alias, Localize(alias));
  return page;
}

// Text colours of a row made after the theme was applied; the role keeps it
// in step with later theme changes.
engine::Text* RowLabel(Node& n, const std::string& text, Role role) {
  // Label has already coloured the text for Text, Dim and Accent. Setting it again adds a
  // fallback: any other role gets the plain text colour, where ApplyRole would leave the text
  // alone.
  auto* t = Label(n, text, role);
  const Palette p = PaletteOf(IsDarkTheme());
  t->color = role == Role::Accent ? p.accent : role == Role::Dim ? p.dim : p.text;
  return t;
}

// Fixes the height at 1, which is why the cells inside must not wrap.
Node* Row(Node& parent, const std::string& name, float spacing) {
  Node* n = parent.AddChild(name);
  auto* group = n->AddComponent<engine::HorizontalLayoutGroup>();
  group->spacing = spacing;
  group->childForceExpandHeight = false;
  n->AddComponent<engine::LayoutElement>()->preferredHeight = 1;
  return n;
}

// One cell of a row; width 0 takes what the row has left.
engine::Text* Cell(Node& row, const std::string& name, const std::string& text, float width,
                   Role role) {
  Node* n = row.AddChild(name);
  auto* t = RowLabel(*n, text, role);
  t->wrap = false;
  auto* element = n->AddComponent<engine::LayoutElement>();
  // A width above 0 is taken as asked; 0 or less makes the cell flexible. In a row of widths 20,
  // 10 and 0 the last cell gets the remainder.
  if (width > 0)
    element->preferredWidth = width;
  else
    element->flexibleWidth = 1;
  return t;
}

engine::InputField* Field(Node& row, const std::string& name, const std::string& placeholderAlias,
                          float width, bool password) {
  Node* n = row.AddChild(name);
  auto* input = n->AddComponent<engine::InputField>();
  input->placeholder = Localize(placeholderAlias);
  // A general limit that callers may replace on the returned field, as the join form does with 10
  // for the room number.
  input->characterLimit = 24;
  if (password) input->contentType = engine::InputField::ContentType::Password;
  auto* element = n->AddComponent<engine::LayoutElement>();
  element->preferredHeight = 1;
  // The same width rule as in Cell.
  if (width > 0)
    element->preferredWidth = width;
  else
    element->flexibleWidth = 1;
  return input;
}

// A page with its own way back in the top-right corner.
Node* PageWithBack(Node& pages, const std::string& name, const std::string& titleAlias,
                   std::function<void()> back, int flag) {
  // Differs from OverlayPage in that the caller supplies both the action and the flag, so the way
  // back may lead anywhere and rank as needed.
  Node* page = Page(pages, name, titleAlias);
  Node* corner = page->AddChild("Back");
  corner->rectTransform().Anchor({1, 0}, 16, 1, {-2, 0});
  Flag(KeyButton(*corner, "Button", "Esc", "UI_BACK", std::nullopt, std::move(back)), flag);
  return page;
}

// A scrolled list filling `area`; rows go under the returned content.
Node* ScrollList(Node& area, const std::string& name) {
  Node* view = area.AddChild(name);
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  Node* content = view->AddChild("Content");
  auto& rt = content->rectTransform();
  // The content spans the full width and hangs from the top edge with its pivot there, so it grows
  // downward. Its height starts at 0 and follows the rows through the ContentSizeFitter.
  rt.anchorMin = {0, 0};
  rt.anchorMax = {1, 0};
  rt.pivot = {0, 0};
  rt.sizeDelta = {0, 0};
  auto* group = content->AddComponent<engine::VerticalLayoutGroup>();
  group->childForceExpandHeight = false;
  content->AddComponent<engine::ContentSizeFitter>();
  scroll->content = content;
  // Sits on the view and not on the content, which callers fill with rows and may empty again.
  view->AddComponent<ListKeys>()->scroll = scroll;
  return content;
}

// A tab: its look image under the label.
engine::Image* Tab(Node& row, const std::string& name, char key, const std::string& alias,
                   std::function<void()> action) {
  // Image, button and text share one node, so the whole tab can be pressed. The image is returned
  // without a sprite; SelectTab sets the off or on look later.
  Node* n = row.AddChild(name);
  auto* look = n->AddComponent<engine::Image>();
  auto* button = n->AddComponent<engine::Button>();
  button->SetShortcut(KeyCode(key));
  button->onClick.AddListener(std::move(action));
  auto* text = Label(*n, " [" + std::string(1, key) + "] " + Localize(alias) + " ");
  text->wrap = false;
  return look;
}

}  // namespace LobbyView

}  // namespace UI
