/*
 * Looks up the theme and language on each call, with nothing cached, so a changed setting shows at
 * the next read. Find tests for the holder before Session::Current() is used; without one, callers
 * get the light theme, English and raw keys.
 */
#include "ui/toolkit/Theme.h"

#include "data/MatchState.h"
#include "data/Profile.h"
#include "data/DataText.h"
#include "session/Session.h"

namespace UI {

bool IsDarkTheme() { return Redzone::Find(&Redzone::Session::profile) && Redzone::Session::Current().Profile().optBlack; }

engine::Color DefaultTextColor() { return IsDarkTheme() ? engine::Color::white : engine::Color::black; }

engine::Color InfoTextColor() { return engine::Color::Grey(IsDarkTheme() ? 0.8f : 0.2f); }

GameStruct::Language CurrentLanguage() {
  return Redzone::Find(&Redzone::Session::text) ? Redzone::Session::Current().Texts().lang : GameStruct::Language::ENGLISH;
}

std::string Localize(std::string_view key) {
  return Redzone::Find(&Redzone::Session::text) ? Redzone::Session::Current().Texts().GetText(key) : std::string(key);
}

}  // namespace UI
