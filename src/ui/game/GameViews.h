#pragma once
// The game screen's views: one builder per region, each returning the
// widgets its controllers (CanvasGame and the screen's layout) work with.
// GameScreen.cpp assembles them in drawing order.
#include <array>
#include <memory>

#include "engine/Node.h"
#include "engine/Widgets.h"
#include "ui/game/GameKeys.h"

namespace UI {

class ButtonCtrl;

namespace GameViews {
using NodeRef = engine::Handle<engine::Node>;
using ButtonRef = engine::Handle<engine::Button>;
using TextRef = engine::Handle<engine::Text>;
using ImageRef = engine::Handle<engine::Image>;
using SpriteRef = std::shared_ptr<const engine::Sprite>;
using SpritePair = std::array<SpriteRef, 2>;
}  // namespace GameViews

// The top line: player, zone, match counter.
struct GameTopLine {
  GameViews::NodeRef line, nameLine, zoneLine, counterLine;
  GameViews::TextRef nameText, zoneText, remainKillText;
};

// The left column: status bars, equipment, skill, quick slots and the
// vaccine indicator.
struct GameLeftColumn {
  GameViews::NodeRef column, statusForm, equipForm, weaponRow;
  GameViews::ButtonRef btnSkill, btnCon1, btnCon2;
  GameViews::TextRef skillCooltime;
  GameViews::NodeRef vaccineObject;
  GameViews::NodeRef vaccineCenter;  // the indicator's usual parent ("Center")
  GameViews::ImageRef vaccineTime;
};

// The right column: the minimap with its cells and the direction pad.
struct GameRightColumn {
  GameViews::NodeRef column, minimapContent, pad;
  GameViews::ImageRef minimapPicture;
  GameViews::SpriteRef sprMapTokyo, sprMapSeoul, sprMapNewyork;
  engine::Handle<ButtonCtrl> buttonCtrl;
};

// The bottom rows: the action buttons and the inventory buttons.
struct GameActionBar {
  GameViews::NodeRef rule, actions, inventoryRow;
  GameViews::SpritePair sprActiveBtn;
  GameViews::ButtonRef btnStop, btnHide, btnSniper, btnEscape, btnMap, btnFastWrite;
  GameViews::ButtonRef btnInvenWeapon, btnInvenBullet, btnInvenArmor, btnInvenVehicle,
      btnInvenConsum, btnHelp;
};

// The inventory panel: tabs, titles, the item and vehicle lists.
struct GameInventoryPanel {
  GameViews::NodeRef inventoryPanel, tabStrip, plainTitle, vehicleTitle;
  GameViews::NodeRef itemScroll, itemList, vehicleScroll, vehicleList;
  GameViews::ButtonRef btnTabWeapon, btnTabBullet, btnTabArmor;
  GameViews::SpritePair sprActiveItem, sprActiveTab;
};

// The map panel: at least 25 cells, each with "Text" and "Radio".
struct GameMapPanel {
  GameViews::NodeRef mapPanel, mapGrid;
  GameViews::ImageRef mapPicture;
};

struct GameSniperPanel {
  GameViews::NodeRef sniperPanel, sniperList;
};

struct GameResultPanel {
  GameViews::NodeRef resultPanel, resultDeath, resultWin;
  GameViews::TextRef resultDeathText, resultWinDetail, resultWinContent;
  GameViews::TextRef resultDeathRecord, resultWinRecord;  // where the match record went
};

// The creature information panel and the warning panel with its "Try" button.
struct GameCreaturePanels {
  GameViews::NodeRef npcInfoPanel, npcWarningPanel;
  GameViews::TextRef npcInfoText;
  GameViews::ButtonRef npcTryButton;
};

// What a verb key waits for, on the log's last row.
struct GameKeyPrompt {
  GameViews::NodeRef prompt;
  GameViews::TextRef text;
};

// The effects over the log and the full-screen overlays.
struct GameEffects {
  GameViews::NodeRef smokeEffect, rainEffect, radioEffect, grenadeEffect, fireEffect;
  GameViews::NodeRef redEffect, flashEffect, deathEffect, vaccineFrontObject;
};

GameTopLine BuildTopLine(engine::Node& screen);
// `labelWidth`: the status labels' column.
GameLeftColumn BuildLeftColumn(engine::Node& screen, const GameKeyMap& keys, int labelWidth);
// The minimap comes without its cells (most of the screen's nodes): they are
// made by BuildMinimapCells when the screen first wakes.
GameRightColumn BuildRightColumn(engine::Node& screen, const GameKeyMap& keys);
void BuildMinimapCells(engine::Node& minimap);
GameActionBar BuildActionBar(engine::Node& screen, const GameKeyMap& keys);
GameInventoryPanel BuildInventoryPanel(engine::Node& panels, const GameKeyMap& keys);
GameMapPanel BuildMapPanel(engine::Node& panels);
GameSniperPanel BuildSniperPanel(engine::Node& panels);
// The notice history's panel, driven by the NoticeHistory on `noticeArea`.
void BuildNoticePanel(engine::Node& panels, engine::Node& noticeArea, const GameKeyMap& keys);
GameResultPanel BuildResultPanel(engine::Node& panels);
GameCreaturePanels BuildCreaturePanels(engine::Node& panels, const GameKeyMap& keys);
// Help over the whole screen, listing `keys`.
engine::Node* BuildHelpPanel(engine::Node& screen, const GameKeyMap& keys);
GameKeyPrompt BuildKeyPrompt(engine::Node& panels);
// The log's effects go under `panels`, the overlays on top of `screen`.
GameEffects BuildEffects(engine::Node& panels, engine::Node& screen);

// The width of the status labels' column for the language: the longest
// label and a blank, within 5..10.
int StatusLabelWidth();

}  // namespace UI
