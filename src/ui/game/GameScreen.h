#pragma once
// The game screen's node tree, laid out for the terminal: the log in the
// centre; status, equipment, skill and quick slots on the left; the minimap
// and the direction pad on the right; the action buttons along the bottom.
// Panels open over the log. At 80 x 24 the columns narrow and the minimap
// takes one column per cell; from 100 x 32 on it takes two.
#include "engine/Node.h"
#include "engine/Resources.h"
#include "ui/game/CanvasGame.h"

namespace UI {

class ScrollCtrl;

// Keys of the screen (letters match either case).
namespace GameKeys {
inline constexpr char32_t ENGINE = U'e';
inline constexpr char32_t HIDE = U'd';
inline constexpr char32_t SNIPER = U'n';
inline constexpr char32_t ESCAPE = U'x';
inline constexpr char32_t MAP = U'm';
inline constexpr char32_t SKILL = U's';
inline constexpr char32_t SLOT1 = U'1';
inline constexpr char32_t SLOT2 = U'2';
inline constexpr char32_t FAST = U'f';
inline constexpr char32_t HELP = U'?';
inline constexpr char32_t WEAPON = U'w';
inline constexpr char32_t BULLET = U'b';
inline constexpr char32_t ARMOR = U'r';
inline constexpr char32_t VEHICLE = U'v';
inline constexpr char32_t CONSUM = U'c';
inline constexpr char32_t TRY = U'y';
inline constexpr char32_t NOTICES = U'o';
// The direction pad: the arrow keys and these.
inline constexpr char32_t LEFT = U'h';
inline constexpr char32_t DOWN = U'j';
inline constexpr char32_t UP = U'k';
inline constexpr char32_t RIGHT = U'l';
}  // namespace GameKeys

// Back flag indexes: the creature panels lie over the four panels, help over all.
inline constexpr int kPanelBackIndex = 10;
inline constexpr int kCreatureBackIndex = 20;
inline constexpr int kHelpBackIndex = 30;

// The entry templates of the inventory panel and the sniper list.
void RegisterGameTemplates(engine::ResourceStore& store);

// Builds the screen under `parent` (registering its templates in the stage's
// store) and returns its controller. The screen is left hidden; showing it
// runs the steps of a new match. The caller mounts the game log with
// AttachGameLog, sets `requests`, `canvasLobby` and the lobby hooks.
CanvasGame* BuildGameScreen(engine::Node& parent);

// Mounts a log view built under `canvas.logArea()` as the game log.
void AttachGameLog(CanvasGame& canvas, ScrollCtrl* log);

// The node the log view goes under, and the one-row node for the notice line.
engine::Node* GameLogArea(CanvasGame& canvas);
engine::Node* GameNoticeArea(CanvasGame& canvas);

}  // namespace UI
