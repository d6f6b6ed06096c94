#pragma once
// The settings the widgets adapt to: the dark theme and the language, read
// from the running scene's holders (their defaults when there are none).
#include <memory>
#include <string>
#include <string_view>

#include "engine/Color.h"
#include "engine/Resources.h"
#include "model/Enums.h"

namespace UI {

// Profile::optBlack; off without a profile.
bool IsDarkTheme();
// White in the dark theme, black in the light one.
engine::Color DefaultTextColor();
// The grey of the log's information lines, readable on either theme.
engine::Color InfoTextColor();
// DataText::lang; ENGLISH without a text holder.
GameStruct::Language CurrentLanguage();
// DataText::GetText; the key itself without a text holder.
std::string Localize(std::string_view key);

// Blank cells in the image's colour: what lies below does not show through.
std::shared_ptr<const engine::Sprite> BlankSprite();

}  // namespace UI
