#pragma once
// The match screen: status and equipment panels, skill and quick slots,
// action buttons, the inventory panel, the minimap and map, the effects, the
// sniper target list, the creature panels and the result. It keeps no game
// state beyond its own fields: everything it shows is read from the profile
// holder and the tables, and every request goes out through `requests`.
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/MatchRecord.h"
#include "engine/Layout.h"
#include "engine/Widgets.h"
#include "model/Enums.h"
#include "model/Item.h"
#include "model/Point.h"
#include "model/Records.h"
#include "protocol/ClientScreens.h"
#include "session/GameRequests.h"
#include "ui/game/GameKeys.h"
#include "ui/game/GameViews.h"

namespace UI {

class ScrollCtrl;
struct ScrollData;
class ButtonCtrl;

using Protocol::EffectType;
using Protocol::UIMode;

// What a verb key does to a bag entry.
enum class BagVerb { Equip, Drop, Slot1, Slot2 };

class CanvasGame : public engine::Behaviour {
 public:
  using NodeRef = engine::Handle<engine::Node>;
  using ButtonRef = engine::Handle<engine::Button>;
  using TextRef = engine::Handle<engine::Text>;
  using ImageRef = engine::Handle<engine::Image>;
  using SpriteRef = std::shared_ptr<const engine::Sprite>;
  using SpritePair = std::array<SpriteRef, 2>;

  // Marker children of every minimap cell, in drawing order (the last on top).
  static constexpr std::array<const char*, 7> MARKERS = {"Radial", "Aerial", "Supply", "People",
                                                          "Team", "Aerial Bomb", "Me"};
  static constexpr int MINIMAP_SIZE = 15;
  static constexpr int MAP_CELLS = Protocol::IGameScreen::MAP_CELLS;
  static constexpr float CONSUM_LOCK = 1;
  static constexpr float PEOPLE_TIME = 3;
  static constexpr float SUPPLY_TIME = 15;
  static constexpr float HIDE_DELAY = 3;
  static constexpr float RESULT_STEP = 3;
  static constexpr float VACCINE_FRONT = 0.2f;

  // Entry templates of the inventory panel and the sniper list.
  static constexpr const char* ITEM_ENTRY = "Prefabs/UI/Game/Inven Item";
  static constexpr const char* BULLET_ENTRY = "Prefabs/UI/Game/Inven Bullet";
  static constexpr const char* VEHICLE_ENTRY = "Prefabs/UI/Game/Inven Vehicle";
  static constexpr const char* CONSUM_ENTRY = "Prefabs/UI/Game/Inven Consum";
  static constexpr const char* SNIPER_ENTRY = "Prefabs/UI/Game/Sniper Target";

  // --- Wiring and state ---
  NodeRef canvasLobby;
  // The left column as the layout last set it: its width in cells, the
  // status labels' width, and whether the wide (one row per figure) layout is on.
  int panelWidth = 23, panelLabelWidth = 8;
  bool panelWide = false;
  engine::Coroutine consumCorou;
  bool consumCooltime = false;
  GameStruct::PlayerClass classData;
  GameStruct::ItemType invenSelectType = GameStruct::ItemType::WEAPON;
  float vaccineMaxTime = 0;
  float vaccineTimeElapse = 0;
  NodeRef prevMe;
  std::vector<NodeRef> prevZoneList;
  bool isProgress = false;
  // The game log, mounted by AttachGameLog.
  engine::Handle<ScrollCtrl> scroll;
  NodeRef scrollContent;

  // --- The views (GameViews.h), built by BuildGameScreen ---
  const GameTopLine& topLine() const { return topLine_; }
  const GameLeftColumn& leftColumn() const { return leftColumn_; }
  const GameRightColumn& rightColumn() const { return rightColumn_; }
  const GameActionBar& actions() const { return actions_; }
  const GameInventoryPanel& inventory() const { return inventory_; }
  const GameMapPanel& map() const { return map_; }
  const GameSniperPanel& sniper() const { return sniper_; }
  const GameResultPanel& result() const { return result_; }
  const GameCreaturePanels& creature() const { return creature_; }
  const GameEffects& effects() const { return effects_; }
  const ImageRef& background() const { return background_; }
  // The tutorial overlay's place over the log.
  const NodeRef& tutorialPanel() const { return tutorialPanel_; }

  // Requests go to the handlers through this; without one a press sends nothing.
  Redzone::IGameRequests* requests = nullptr;
  // The lobby's review and share prompt and its menu page, run by ToLobby.
  std::function<void()> lobbyReview;
  std::function<void()> lobbyShowPageMenu;

  // --- HUD and modes ---
  void ChangeMode(UIMode mode);
  void UIUpdate();
  void ChangeBackground(const std::string& name);
  void StartVaccineTimer(float max);
  engine::Routine ConsumCoolTime(float time);
  // What a quick slot press does with its item (after the lock checks).
  void ConsumableAction(int32_t itemIndex);
  // The quick slot k (1 or 2) pressed.
  void PressSlot(int k);

  // --- Inventory panel ---
  void ShowInventoryItem(GameStruct::ItemType type);
  void InventoryUpdate();
  engine::Vector2 GetInventoryPos() const;
  bool InventoryShown() const;
  // Presses the button `verb` means on the open tab's entry lettered
  // `letter` (a) for the first); false when there is none.
  bool PressBagEntry(char32_t letter, BagVerb verb);

  // --- Minimap and map ---
  void MinimapReset();
  engine::Node* GetMinimapChild(GameStruct::Point point) const;
  void UpdateMinimapRadial(int left, int right, int top, int down);
  void UpdateMinimapMe();
  void UpdateMinimapTeam(const std::vector<int32_t>& zoneList);
  void UpdateMinimapAerial(int32_t center, const std::vector<int32_t>& zoneList, bool active);
  void UpdateMinimapOther(int32_t zoneId);
  void UpdateMinimapSupply(int32_t zoneId);
  void ShowMap(const std::vector<int32_t>& zoneList);
  void SetZoneName(const std::string& name);
  bool MapShown() const;

  // --- Effects, targets, results ---
  void AllPopupClose();
  void ShowEffect(EffectType type, bool active);
  void RadialHide();
  void RainHide();
  void ShowTargetList(const std::vector<GameStruct::SniperTarget>& list);
  // Shoots at the open target list's entry lettered `letter`; false when none.
  bool PressSniperEntry(char32_t letter);
  void ShowNPCInfo(const GameStruct::NPC& npc);
  void ShowNPCWarning(int32_t id);
  // cause: what killed the player, for the match record.
  void ShowResultPopup(const std::string& detail, bool death, const std::string& cause = {});
  void ToLobby(float time);
  // The back key with nothing open: asks whether to leave the match.
  void AskLeave();
  // Leaves the running match: the server is told, the match counts as
  // played, and the lobby comes back.
  void LeaveMatch();
  // Stops and hides every effect: nothing of them outlives the match.
  void EndEffects();

  // --- The match record ---
  // Where the record of each finished match is written (empty: nowhere), and
  // how many of those files are kept.
  std::filesystem::path matchRecordDir;
  int matchRecordKeep = 50;
  // The match's notices with their times; unset, the ones the notice line showed.
  std::function<std::vector<Data::MatchNotice>()> matchNotices;
  // The file the last record went to; empty when none was written.
  std::filesystem::path lastMatchRecord;
  // Leaving a match before its end writes its record at once.
  std::filesystem::path RecordLeftMatch();
  // The game log's hook: every entry it puts on screen.
  void NoteLogEntry(const ScrollData& entry);
  // The record of the match so far, worded with `result` and `cause`.
  Data::MatchRecord BuildMatchRecord(const std::string& result, const std::string& cause) const;

  // The info colour of the log: light grey in the dark theme, dark grey otherwise.
  static engine::Color InfoColor();

 protected:
  void Awake() override;
  void OnEnable() override;
  void Update(float dt) override;
  bool NeedsFrames() const override;

 private:
  void WireButtons();
  void Log(const char* key, bool info = false);
  bool Ended() const;
  void SetLook(engine::Button* button, int index) const;
  void RefreshSlots(const std::array<SpriteRef, 2>& icons, const std::array<std::string, 2>& counts,
                    const std::array<std::string, 2>& names);
  void PressSniperTarget(const GameStruct::SniperTarget& target);
  engine::Node* BuildInventoryEntry(const std::shared_ptr<GameStruct::Item>& item, engine::Node* list);
  void SetTabLook(engine::Button* tab, bool selected);
  void ClearList(engine::Node* list);
  void ToggleParticles(engine::Node* effect, bool play, bool clear = false);
  void RestartTimed(engine::Node* effect);
  void FlickOverlay(engine::Node* overlay);
  void MarkRadial(int n);
  engine::Node* Marker(engine::Node* cell, const char* name) const;
  engine::Node* ZoneCell(int32_t zoneId) const;
  engine::Routine TimedMarker(NodeRef marker, float seconds);
  engine::Routine HideLater(bool rain);
  engine::Routine ResultRoutine(std::string detail, bool death, std::string cause);
  std::filesystem::path WriteRecord(const std::string& result, const std::string& cause);
  void WatchNotices();
  engine::Routine LobbyRoutine(float time);

  friend CanvasGame* BuildGameScreen(engine::Node& parent, const GameKeyMap& keys);
  GameTopLine topLine_;
  GameLeftColumn leftColumn_;
  GameRightColumn rightColumn_;
  GameActionBar actions_;
  GameInventoryPanel inventory_;
  GameMapPanel map_;
  GameSniperPanel sniper_;
  GameResultPanel result_;
  GameCreaturePanels creature_;
  GameEffects effects_;
  ImageRef background_;
  NodeRef tutorialPanel_;

  engine::Coroutine radialHide_, rainHide_;
  bool left_ = false;  // the match was left, not finished
  // What the match record gathers while the match runs.
  std::vector<std::string> matchLog_;
  std::vector<Data::MatchNotice> seenNotices_;
  float noticeElapse_ = -1;
  std::string listTitle_;  // of a list whose entries have not come yet
  float endTime_ = -1;     // the play time when the match ended
};

}  // namespace UI
