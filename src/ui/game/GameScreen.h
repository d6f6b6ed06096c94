#pragma once
// The game screen's node tree, laid out for the terminal: the log in the
// centre; status, equipment, skill and quick slots on the left; the minimap
// and the direction pad on the right; the action buttons along the bottom.
// Panels open over the log. At 80 x 24 the columns narrow and the minimap
// takes one column per cell; from 100 x 32 on it takes two.
#include "engine/Node.h"
#include "engine/Resources.h"
#include "ui/game/CanvasGame.h"
#include "ui/game/GameKeys.h"

namespace UI {

class ScrollCtrl;


// Back flag indexes: the creature panels lie over the four panels, help over all.
inline constexpr int kPanelBackIndex = 10;
inline constexpr int kCreatureBackIndex = 20;
inline constexpr int kHelpBackIndex = 30;

// The entry templates of the inventory panel and the sniper list.
void RegisterGameTemplates(engine::ResourceStore& store, const GameKeyMap& keys = GameKeyMap());

// Builds the screen under `parent` (registering its templates in the stage's
// store) and returns its controller. The screen is left hidden; showing it
// runs the steps of a new match. The caller mounts the game log with
// AttachGameLog, sets `requests`, `canvasLobby` and the lobby hooks.
CanvasGame* BuildGameScreen(engine::Node& parent, const GameKeyMap& keys = GameKeyMap());
// The screen's key router (its keys and its verb prompt).
GameKeyRouter* KeyRouterOf(CanvasGame& canvas);

// Mounts a log view built under `canvas.logArea()` as the game log.
void AttachGameLog(CanvasGame& canvas, ScrollCtrl* log);

// The node the log view goes under, and the one-row node for the notice line.
engine::Node* GameLogArea(CanvasGame& canvas);
engine::Node* GameNoticeArea(CanvasGame& canvas);

}  // namespace UI
