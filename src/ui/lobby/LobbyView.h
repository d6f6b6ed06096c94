#pragma once
// The lobby's look: the theme roles and the small widgets its pages are made
// of, laid out for a terminal of 80 x 24 or more.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Widgets.h"
#include "model/Enums.h"

namespace UI {

// The colours of the two themes, applied to every object marked with a role.
class ThemeRole : public engine::Behaviour {
 public:
  enum class Role { Panel, Text, Dim, Accent, Frame, Overlay };
  explicit ThemeRole(Role r) : role(r) {}
  Role role;
};
// Colours every marked object under root (a change of theme).
void ApplyTheme(engine::Node& root, bool dark);
// Marks n with a role, coloured at once for the theme now set: what is built
// later takes the theme as it is built.
ThemeRole* MarkRole(engine::Node& n, ThemeRole::Role role);

namespace LobbyView {

using Role = ThemeRole::Role;

engine::Text* Label(engine::Node& n, const std::string& text, Role role = Role::Text);
engine::Node* LabelRow(engine::Node& parent, const std::string& name, const std::string& text,
                       Role role = Role::Text);
void Panel(engine::Node& n, Role role = Role::Panel);
// A button showing its key: "[S] Quick match".
engine::Button* KeyButton(engine::Node& parent, const std::string& name,
                          const std::string& keyLabel, const std::string& alias,
                          std::optional<engine::KeyCode> key, std::function<void()> action);
// The back key presses the flagged button with the highest index.
void Flag(engine::Button* button, int index);
engine::Node* Column(engine::Node& parent, const std::string& name, float spacing = 0);
// A page over the whole page area, with its title on the first row.
engine::Node* Page(engine::Node& parent, const std::string& name, const std::string& titleAlias);
engine::Node* PageBody(engine::Node& page);
// A boxed popup in the middle of the page area, blocking what is below.
engine::Node* LobbyPopup(engine::Node& parent, const std::string& name,
                         const std::string& titleAlias, int width = 44);
void Spacer(engine::Node& parent);
// Pages shown over the page below; the way back only closes them.
engine::Node* OverlayPage(engine::Node& pages, const std::string& name,
                          const std::string& titleAlias,
                          const std::vector<std::string>& textAliases);
// Text colours of a row made after the theme was applied; the role keeps it
// in step with later theme changes.
engine::Text* RowLabel(engine::Node& n, const std::string& text, Role role = Role::Text);
engine::Node* Row(engine::Node& parent, const std::string& name, float spacing = 1);
// One cell of a row; width 0 takes what the row has left.
engine::Text* Cell(engine::Node& row, const std::string& name, const std::string& text, float width,
                   Role role = Role::Text);
engine::InputField* Field(engine::Node& row, const std::string& name,
                          const std::string& placeholderAlias, float width, bool password = false);
// A page with its own way back in the top-right corner.
engine::Node* PageWithBack(engine::Node& pages, const std::string& name,
                           const std::string& titleAlias, std::function<void()> back,
                           int flag = 10);
// A scrolled list filling `area` (the page and arrow keys scroll it while it
// is shown); rows go under the returned content.
engine::Node* ScrollList(engine::Node& area, const std::string& name);
// A tab: its look image under the label.
engine::Image* Tab(engine::Node& row, const std::string& name, char key, const std::string& alias,
                   std::function<void()> action);

struct City {
  const char* node;
  GameStruct::GameMode mode;
  const char* nameAlias;
  const char* descAlias;
};
inline constexpr City kCities[] = {
    {"SEOUL", GameStruct::GameMode::SURVIVAL, "UI_NATION_SEOUL_NAME", "UI_NATION_SEOUL_DESC"},
    {"TOKYO", GameStruct::GameMode::TEAM, "UI_NATION_TOKYO_NAME", "UI_NATION_TOKYO_DESC"},
    {"NEWYORK", GameStruct::GameMode::ZOMBIE, "UI_NATION_NEWYORK_NAME", "UI_NATION_NEWYORK_DESC"},
};

}  // namespace LobbyView

}  // namespace UI
