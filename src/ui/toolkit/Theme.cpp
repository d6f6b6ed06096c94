#include "ui/toolkit/Theme.h"

#include "data/DataPlay.h"
#include "data/DataText.h"

namespace UI {

bool IsDarkTheme() { return Data::DataPlay::HasInstance() && Data::DataPlay::Instance().optBlack; }

engine::Color DefaultTextColor() { return IsDarkTheme() ? engine::Color::white : engine::Color::black; }

GameStruct::Language CurrentLanguage() {
  return Data::DataText::HasInstance() ? Data::DataText::Instance().lang : GameStruct::Language::ENGLISH;
}

std::string Localize(std::string_view key) {
  return Data::DataText::HasInstance() ? Data::DataText::Instance().GetText(key) : std::string(key);
}

}  // namespace UI
