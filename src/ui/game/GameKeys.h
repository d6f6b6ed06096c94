#pragma once
// The game screen's key map: every action with its name in the settings
// file, its keys (defaults, or as the `[keys]` table remaps them), and where
// the keys count. Listed things are reached with a verb key and then the
// entry's letter: G a picks up the zone's item a), A d fights creature d),
// I d looks at it; in the open bag E, D, 1 and 2 followed by a letter equip,
// drop or put into a quick slot the tab's entry with that letter.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Input.h"
#include "engine/Widgets.h"

namespace UI {

class CanvasGame;

// The default keys of the screen (letters match either case); GameKeyMap
// holds the ones in use.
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
// Verbs: then an entry's letter.
inline constexpr char32_t PICK_UP = U'g';
inline constexpr char32_t FIGHT = U'a';
inline constexpr char32_t LOOK = U'i';
inline constexpr char32_t EQUIP = U'e';
inline constexpr char32_t DROP = U'd';
// The direction pad: the arrow keys and these.
inline constexpr char32_t LEFT = U'h';
inline constexpr char32_t DOWN = U'j';
inline constexpr char32_t UP = U'k';
inline constexpr char32_t RIGHT = U'l';
}  // namespace GameKeys

enum class GameAction : int {
  MoveUp, MoveDown, MoveLeft, MoveRight,
  Engine, Hide, Snipe, Escape, Map, Skill, Slot1, Slot2, FastWrite, Help, Notices,
  Weapons, Ammo, Armor, Vehicles, Supplies,
  PickUp, Fight, Look, Try,
  Equip, Drop, PutSlot1, PutSlot2,
  Count
};

// Where an action's keys count: the game screen, the open bag (whose verbs
// stand in for screen keys while it is open), or both.
enum class KeyScope { Screen, Bag, Both };

struct KeyAction {
  GameAction action;
  const char* name;  // in the settings file's [keys] table
  KeyScope scope;
  std::vector<engine::KeyCode> defaults;
};

// Every action, in the order the help lists them.
const std::vector<KeyAction>& KeyActions();
const KeyAction& KeyActionOf(GameAction action);

// "e", "?", "1", "space", "f1", "up", "pagedown", ... (letters either case).
// Escape, Tab, Shift+Tab and Enter belong to the screen's navigation and are
// not names a key map takes.
std::optional<engine::KeyCode> ParseKeyName(std::string_view name);
// "E", "?", "Space", "F1", "Up", "PgDn".
std::string KeyLabel(const engine::KeyCode& key);

class GameKeyMap {
 public:
  GameKeyMap();

  const std::vector<engine::KeyCode>& Keys(GameAction action) const;
  bool Matches(GameAction action, const engine::KeyEvent& e) const;
  // The first key's label, as buttons show it: "E".
  std::string Label(GameAction action) const;
  // All of them: "K Up".
  std::string Labels(GameAction action) const;

  // Replaces an action's keys; an error text for an unknown action or an
  // empty list.
  std::optional<std::string> Set(std::string_view action, std::vector<engine::KeyCode> keys);
  // The first key taken by two actions whose scopes meet, as
  // "key 'E' is taken by both engine and pick_up"; nothing when every key is
  // taken once.
  std::optional<std::string> Clash() const;

 private:
  std::vector<std::vector<engine::KeyCode>> keys_;
};

// On the game screen's topmost node: turns a verb and an entry letter into
// the press of that entry's button, and shows what the verb waits for. Stands
// aside while a popup (or anything else modal) holds the keyboard.
class GameKeyRouter : public engine::Behaviour {
 public:
  engine::Handle<CanvasGame> canvas;
  GameKeyMap keys;
  engine::Handle<engine::Node> promptNode;
  engine::Handle<engine::Text> prompt;

  std::optional<GameAction> pending() const { return pending_; }
  void Cancel();

 protected:
  bool OnKey(const engine::KeyEvent& e) override;
  void OnDisable() override { Cancel(); }
  bool NeedsFrames() const override { return false; }

 private:
  void Arm(GameAction verb);
  void Act(GameAction verb, char32_t letter);
  bool ModalOpen() const;
  std::optional<GameAction> pending_;
};

}  // namespace UI
