#pragma once
// Small helpers shared by the lobby's page files.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/DataText.h"
#include "engine/Node.h"
#include "model/Enums.h"
#include "session/Session.h"
#include "ui/toolkit/Theme.h"

namespace UI::LobbyParts {

inline void SetShown(const engine::Handle<engine::Node>& node, bool shown) {
  if (node) node->SetActive(shown);
}

inline bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

// A count or score from the server as shown: never below zero (the value
// itself is kept as sent).
inline std::string CountText(int64_t n) { return std::to_string(n < 0 ? 0 : n); }

// The localized text of `key` with its values.
inline std::string LocalizeValue(std::string_view key, const std::vector<std::string>& values) {
  if (!Redzone::Find(&Redzone::Session::text)) return std::string(key);
  return Redzone::Session::Current().Texts().GetTextValue(key, values);
}

// Index of a mode in the lists kept by mode; -1 for a value outside the enumeration.
inline int ModeIndex(GameStruct::GameMode mode) {
  const int i = static_cast<int>(mode);
  return i >= 0 && i <= 2 ? i : -1;
}

// The children of `list`, copied so that moving them away is safe.
inline std::vector<engine::Node*> Rows(const engine::Node& list) {
  std::vector<engine::Node*> rows;
  for (engine::Node* child : list.children()) rows.push_back(child);
  return rows;
}

// The first node named `name` below `root`, depth first; nullptr when none.
inline engine::Node* Descendant(const engine::Node& root, std::string_view name) {
  for (engine::Node* child : root.children()) {
    if (child->name == name) return child;
    if (engine::Node* found = Descendant(*child, name)) return found;
  }
  return nullptr;
}

// The component of type T on the row's part named `name`.
template <class T>
T* PartOf(engine::Node* row, std::string_view name) {
  engine::Node* n = row ? Descendant(*row, name) : nullptr;
  return n ? n->GetComponent<T>() : nullptr;
}

}  // namespace UI::LobbyParts
