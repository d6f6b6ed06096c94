#pragma once
// The text log: producers queue entries, the per-frame update pops them one
// at a time, paced by POP_INTERVAL, once the row before has finished typing
// and no progress bar runs.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Widgets.h"
#include "model/Item.h"
#include "model/Player.h"
#include "model/Records.h"
#include "ui/toolkit/TypingText.h"
#include "ui/toolkit/UIProgress.h"

namespace UI {

enum class ScrollType : int {
  TEXT = 0,
  TEXT_LEFT_CHAT = 1,
  TEXT_RIGHT_CHAT = 2,
  ITEM = 3,
  ITEM_SAMPLE = 4,
  NPC = 5,
  NPC_SAMPLE = 6,
  BATTLE = 7,
  BATTLE_ZOMBIE = 8,
};

enum class ScrollTag : int { NONE = 0, SYSTEM = 1, INFO = 2 };

struct ScrollData {
  ScrollType type = ScrollType::TEXT;
  std::string text;
  int space = 0;
  ScrollTag tag = ScrollTag::NONE;
  std::optional<engine::Color> color;
  std::string name;
  engine::Handle<engine::Node> clone;
  std::shared_ptr<GameStruct::Item> item;
  bool force = false;
  std::shared_ptr<GameStruct::Player> npc;
  std::string targetName;
  int weaponId = 0;
  int armorId = 0;
  int vehicleId = 0;
  int health = 0;
  int dodge = 0;
  // Who is near, who moves, fighting nearby: what the player hears of others.
  bool awareness = false;
  // Says nothing of the zone being left or entered (hazard damage, battle
  // rows, notices): it need not wait for a progress bar to finish.
  bool pastBar = false;
  // The log's clock when the entry joined the queue (negative: not yet seen).
  double queuedAt = -1;
};

// The log view's own widgets, built by CreateLogView (LogView.h).
struct LogViewParts {
  engine::Handle<engine::ScrollRect> scrollRect;  // found above the log when not given
  engine::Handle<engine::Node> arrow;             // "new rows below"
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
};

class ScrollCtrl : public engine::Behaviour {
 public:
  static constexpr float BOTTOM_INTERVAL = 0.05f;
  static constexpr float POP_INTERVAL = 0.35f;
  static constexpr int LINE_LIMIT = 40;
  static constexpr float LIMIT_INTERVAL = 5;
  // Catching up: once more than CATCH_UP_START seconds of typing wait in the
  // queue (at the base pace; a long row typing alone keeps its pace), rows
  // type and pop CATCH_UP_MIN times faster or more, so that the backlog
  // clears in about CATCH_UP_WINDOW, until less than CATCH_UP_END is left.
  static constexpr float CATCH_UP_START = 1.0f;
  static constexpr float CATCH_UP_END = 0.5f;
  static constexpr float CATCH_UP_WINDOW = 0.5f;
  static constexpr float CATCH_UP_MIN = 4.0f;
  static constexpr float AUTO_SCROLL_RATE = 0.1f;
  static constexpr float MOMENTUM_DECAY = 0.075f;
  // A flying icon this close (in cells) to the inventory button has arrived.
  static constexpr float ICON_ARRIVE = 1;
  static constexpr float ICON_RATE = 0.075f;

  static constexpr const char* TEXT_ROW = "Prefabs/UI/Scroll/Text";
  static constexpr const char* LEFT_CHAT_ROW = "Prefabs/UI/Scroll/Text Left Chat";
  static constexpr const char* RIGHT_CHAT_ROW = "Prefabs/UI/Scroll/Text Right Chat";
  static constexpr const char* PROGRESS_ROW = "Prefabs/UI/Scroll/Progress";
  // The cards and lists (LogLists.cpp). A template missing from the store is
  // registered with the log's own look the first time it is needed.
  static constexpr const char* BATTLE_ROW = "Prefabs/UI/Scroll/Battle";
  static constexpr const char* BATTLE_ZOMBIE_ROW = "Prefabs/UI/Scroll/Battle Zombie";
  static constexpr const char* ITEM_ROW = "Prefabs/UI/Scroll/Item";
  static constexpr const char* ITEM_SAMPLE_ROW = "Prefabs/UI/Scroll/Item Sample";
  static constexpr const char* NPC_ROW = "Prefabs/UI/Scroll/NPC";
  static constexpr const char* NPC_SAMPLE_ROW = "Prefabs/UI/Scroll/NPC Sample";
  static constexpr const char* EMPTY_SYMBOL = "□";
  static constexpr const char* FILL_SYMBOL = "■";

  // Queueing; empty texts are ignored.
  void AddText(const std::string& text, int space = 0, ScrollTag tag = ScrollTag::NONE,
               std::optional<engine::Color> color = std::nullopt);
  void AddTextLChat(const std::string& text, const std::string& name, int space = 0, ScrollTag tag = ScrollTag::NONE,
                    std::optional<engine::Color> color = std::nullopt);
  void AddTextRChat(const std::string& text, int space = 0, ScrollTag tag = ScrollTag::NONE,
                    std::optional<engine::Color> color = std::nullopt);
  // A text row that may be typed below a running progress bar.
  void AddTextPastBar(const std::string& text, int space = 0, ScrollTag tag = ScrollTag::NONE,
                      std::optional<engine::Color> color = std::nullopt);
  // Any entry (the list and card kinds too) at the end of the queue.
  void Enqueue(ScrollData entry);

  // Cards: ids are item kind ids (0 or less: none).
  void ShowBattleStatus(const std::string& targetName, int weaponId, int armorId, int vehicleId);
  void ShowZombieBattleStatus(const std::string& targetName, int weaponId, int health, int dodge);
  // Lists: drop what is queued of the kind, then queue the list (the item
  // list updates the shown one in place unless forced).
  void ShowItemList(bool force);
  void ShowNPCList();
  // One entry for list row `clone`, at queue position `index` (0: next).
  void AddItemList(engine::Node* clone, std::shared_ptr<GameStruct::Item> item, int index);
  void AddNPCList(engine::Node* clone, std::shared_ptr<GameStruct::Player> npc, int index);
  void ClearItemList();
  void ClearNPCList();
  // At once: the picked-up item's entry leaves the shown list, its icon
  // flies to the inventory button, and the zone's item list forgets it.
  void PickupItem(const GameStruct::Item& item);

  // A progress row at once; it holds the queue until done or stopped, all
  // but the entries marked pastBar, which go on popping in their order.
  void AddProgress(const std::string& text, float duration);
  // Stops every bar whose label (the whole label, typed or not) contains name.
  void StopProgress(const std::string& name);
  int Remaining() const;
  // Seconds of typing waiting behind the row that types (or the next one,
  // when none does), at the base pace; cards and lists count one pop each,
  // chat rows nothing. While catching up, that row's rest counts as well.
  float Backlog() const;
  // The speed-up now in force (1: the base pace).
  float Pace() const { return pace_; }
  void FastWrite() { fastWrite = true; }
  void ForceAuto();
  void Clear();
  void ClearButton();
  void ClearContain(const std::string& contain);
  // Drops the queued awareness lines (the player stands elsewhere now).
  void ClearAwareness();
  // While set (the player is on the way to another zone), awareness lines
  // and the zone's lists are not queued: by the time they could be shown
  // they would describe the zone left behind. Clear unsets it.
  bool awarenessMuted = false;

  // Drag callbacks of the scroll view.
  void OnBeginDrag();
  void OnDrag(engine::Vector2 delta);
  void OnEndDrag();

  // An icon that glides from the log to the inventory button.
  void AddPickupIcon(engine::Node* icon);
  int RowCount() const;

  const LogViewParts& view() const { return view_; }
  bool forceAdd = false;
  bool autoScroll = true;
  bool forceAuto = false;
  bool pressed = false;
  bool fastWrite = false;
  Vector3 deltaPos;
  float elapse = 0;
  float popElapse = 0;
  std::vector<engine::Handle<engine::Node>> pickupIcon;
  int prevItemCount = 0;
  std::deque<ScrollData> remainList;
  engine::Handle<TypingText> currentText;
  engine::Handle<UIProgress> progressText;
  // Seconds of frames this log has run.
  double clock = 0;
  // An entry is wholly on screen: a text row once its last character is
  // typed, any other row when it is made. Entries dropped unshown are not
  // reported.
  std::function<void(const ScrollData& entry)> onShown;

  // Set by the screens: where flying icons go (the game screen's inventory
  // button) and what a left chat row's report button does (the lobby's
  // report popup).
  std::function<engine::Vector2()> inventoryPos;
  std::function<void(const std::string& name)> onReport;
  // What the list entries ask for: a pickup in the player's zone, a creature
  // fight at once (with a vehicle) or through the warning (on foot), and a
  // creature's description. Without a hook a tap sends nothing.
  std::function<void(int32_t zoneId, const std::shared_ptr<GameStruct::Item>& item)> onPickupItem;
  std::function<void(int32_t npcId)> onNPCBattle;
  std::function<void(int32_t npcId)> onNPCWarning;
  std::function<void(const GameStruct::NPC& npc)> onNPCInfo;
  // Every entry as it leaves the queue for the screen (the match record).
  std::function<void(const ScrollData& entry)> onPop;
  // Where picked-up icons fly, over the log; by default the scroll view's parent.
  engine::Handle<engine::Node> iconLayer;
  // The key that asks for fast typing (FastWrite); PageUp and PageDown
  // scroll the log like the wheel does.
  engine::KeyCode fastWriteKey = U' ';

 protected:
  void Start() override;
  void OnEnable() override;
  void Update(float dt) override;
  bool NeedsFrames() const override;
  bool OnKey(const engine::KeyEvent& e) override;

 private:
  friend ScrollCtrl* CreateLogView(engine::Node* parent, const std::string& name);

  float Position() const;
  void SetPosition(float p);
  void HideArrow();
  void Limit();
  void MoveIcons();
  // True when the entry made or filled a row.
  bool Pop(const ScrollData& entry);
  void Shown(const ScrollData& entry);
  void ReportTyped();
  void AddTextRow(const ScrollData& entry);
  void AddChatRow(const ScrollData& entry, bool left);
  // LogLists.cpp
  engine::Node* NewRow(const char* path, engine::Node* parent);
  void BuildBattleCard(const ScrollData& entry);
  void BuildZombieCard(const ScrollData& entry);
  void BuildItemList(bool force);
  void BuildItemEntry(const ScrollData& entry);
  void BuildNPCList();
  void BuildNPCEntry(const ScrollData& entry);
  void InsertAt(ScrollData entry, int index);
  engine::Node* IconLayer();
  std::string WithTag(const ScrollData& entry) const;
  bool TypingDone() const;
  // The queue position of the next entry that may pop now, or npos.
  std::size_t NextPop() const;
  void UpdatePace();
  // In a battle, awareness lines at the head of the queue go out whole at
  // once: the battle's lines never wait behind them.
  void FlushAwareness();
  LogViewParts view_;
  bool bound_ = false;
  float pace_ = 1;
  // The entry of currentText while it types.
  std::optional<ScrollData> typing_;
};

}  // namespace UI
