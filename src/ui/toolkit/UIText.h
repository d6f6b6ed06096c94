#pragma once
// A static label filled once from the localization table.
#include <string>

#include "engine/Widgets.h"

namespace UI {

class UIText : public engine::Behaviour {
 public:
  UIText() = default;
  explicit UIText(std::string key) : alias(std::move(key)) {}

  // Sets the label to the text of `alias` (trimmed) and returns that text.
  std::string Replace();

  std::string alias;

 protected:
  void Awake() override { Replace(); }
};

}  // namespace UI
