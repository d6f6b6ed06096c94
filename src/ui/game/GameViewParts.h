#pragma once
// The small pieces the game screen's views are made of.
#include <memory>
#include <string>

#include "engine/Layout.h"
#include "engine/Node.h"
#include "engine/Widgets.h"
#include "ui/game/GameKeys.h"

namespace UI::GameView {

// A label that follows the theme (white on dark, black on light).
engine::Text* Label(engine::Node& n, std::string text = {});
engine::Node* LabelNode(engine::Node& parent, const char* name, std::string text = {},
                        bool wrap = false);
void Height(engine::Node& n, float h);
void FlexWidth(engine::Node& n);
engine::HorizontalLayoutGroup* Row(engine::Node& n, float spacing = 0);
engine::VerticalLayoutGroup* Column(engine::Node& n, float spacing = 0);
// "[E] Engine": a button that shows its key. `look` adds the on/off mark.
engine::Button* KeyButton(engine::Node& parent, const char* name, const GameKeyMap& keys,
                          GameAction action, const char* labelKey, bool look = false);
// "[Drop]": a button inside a panel entry; its label is the child "Text".
// With a key: "[D] Drop", the key the bag's verb answers to.
engine::Button* BracketButton(engine::Node& parent, const char* name, const std::string& label,
                              const std::string& key = {});
engine::Node* Stretch(engine::Node& parent, const char* name);
// A grey rule, clipped by its rectangle: a column of "│"
// lines (vertical) or a row of "─".
engine::Node* Rule(engine::Node& parent, const char* name, bool vertical);
// A panel over the log: blank background, border, title, a close button
// that the back key presses.
engine::Node* Panel(engine::Node& parent, const char* name, const char* titleKey, int backIndex);
// A scroll view inside a panel with a list that grows downwards.
engine::Node* ListView(engine::Node& parent, const char* name, engine::Node** content);
std::shared_ptr<const engine::Sprite> Blank();

}  // namespace UI::GameView
