/*
 * Trims the alias, localizes it and writes the result to the object's own text, if it has one.
 */
#include "ui/toolkit/UIText.h"

#include "ui/toolkit/Theme.h"

namespace UI {

std::string UIText::Replace() {
  static constexpr std::string_view kBlank = " \t\r\n";
  std::string_view key = alias;
  std::size_t b = key.find_first_not_of(kBlank);
  // An alias of blanks only becomes an empty key.
  key = b == std::string_view::npos ? std::string_view{} : key.substr(b, key.find_last_not_of(kBlank) - b + 1);
  std::string text = Localize(key);
  if (auto* label = GetComponent<engine::Text>()) label->SetText(text);
  return text;
}

}  // namespace UI
