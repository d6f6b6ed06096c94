/*
 * Holds the table of game actions with their names, scopes and default keys, and turns a verb key
 * followed by a letter into the press of a listed entry. KeyActions is the common source:
 * GameKeyMap takes its defaults into slots indexed by the enum, Set overwrites a slot by name, and
 * Clash compares slots using the table's scopes. In the router, OnKey matches a verb through that
 * map and Arm keeps it in pending_ and shows the prompt. The next key either completes the verb
 * through Act or drops it.
 */
#include "ui/game/GameKeys.h"

#include <algorithm>
#include <cctype>

#include "data/MatchState.h"
#include "data/Profile.h"
#include "engine/Stage.h"
#include "engine/Unicode.h"
#include "session/Session.h"
#include "ui/game/CanvasGame.h"
#include "ui/game/GameText.h"
#include "ui/log/LogLists.h"
#include "ui/log/ScrollCtrl.h"

namespace UI {

using engine::Key;
using engine::KeyCode;
namespace T = GameText;

const std::vector<KeyAction>& KeyActions() {
  using A = GameAction;
  using S = KeyScope;
  // The order within a row matters: its first key is the one Label shows on buttons. Two rows may
  // share a key if their scopes do not meet, as 'e' does for engine on the screen and equip in the
  // bag.
  static const std::vector<KeyAction> actions = {
      {A::MoveUp, "move_up", S::Screen, {GameKeys::UP, Key::Up}},
      {A::MoveDown, "move_down", S::Screen, {GameKeys::DOWN, Key::Down}},
      {A::MoveLeft, "move_left", S::Screen, {GameKeys::LEFT, Key::Left}},
      {A::MoveRight, "move_right", S::Screen, {GameKeys::RIGHT, Key::Right}},
      {A::Engine, "engine", S::Screen, {GameKeys::ENGINE}},
      {A::Hide, "hide", S::Screen, {GameKeys::HIDE}},
      {A::Snipe, "snipe", S::Screen, {GameKeys::SNIPER}},
      {A::Escape, "escape", S::Screen, {GameKeys::ESCAPE}},
      {A::Map, "map", S::Screen, {GameKeys::MAP}},
      {A::Skill, "skill", S::Screen, {GameKeys::SKILL}},
      {A::Slot1, "slot1", S::Screen, {GameKeys::SLOT1}},
      {A::Slot2, "slot2", S::Screen, {GameKeys::SLOT2}},
      {A::FastWrite, "fast", S::Screen, {GameKeys::FAST, U' '}},
      {A::Help, "help", S::Both, {GameKeys::HELP, Key::F1}},
      {A::Notices, "notices", S::Screen, {GameKeys::NOTICES}},
      {A::Weapons, "weapons", S::Both, {GameKeys::WEAPON}},
      {A::Ammo, "ammo", S::Both, {GameKeys::BULLET}},
      {A::Armor, "armor", S::Both, {GameKeys::ARMOR}},
      {A::Vehicles, "vehicles", S::Both, {GameKeys::VEHICLE}},
      {A::Supplies, "supplies", S::Both, {GameKeys::CONSUM}},
      {A::PickUp, "pick_up", S::Screen, {GameKeys::PICK_UP}},
      {A::Fight, "fight", S::Screen, {GameKeys::FIGHT}},
      {A::Look, "look", S::Screen, {GameKeys::LOOK}},
      {A::Try, "fight_anyway", S::Screen, {GameKeys::TRY}},
      {A::Equip, "equip", S::Bag, {GameKeys::EQUIP}},
      {A::Drop, "drop", S::Bag, {GameKeys::DROP}},
      {A::PutSlot1, "put_slot1", S::Bag, {GameKeys::SLOT1}},
      {A::PutSlot2, "put_slot2", S::Bag, {GameKeys::SLOT2}},
  };
  return actions;
}

// The search result is dereferenced unchecked, so the action must have a row; every GameAction but
// Count has one.
const KeyAction& KeyActionOf(GameAction action) {
  const auto& all = KeyActions();
  return *std::find_if(all.begin(), all.end(), [&](const KeyAction& a) { return a.action == action; });
}

namespace {

struct Named {
  const char* name;
  Key key;
  const char* label;
};

// Names are in lower case because ParseKeyName lowers its input before comparing. Labels are for
// display and need not parse: "PgUp" is shown for "pageup" but is not accepted as a name.
const Named kNamed[] = {
    {"up", Key::Up, "↑"},            {"down", Key::Down, "↓"},           {"left", Key::Left, "←"},
    {"right", Key::Right, "→"},  {"home", Key::Home, "Home"},        {"end", Key::End, "End"},
    {"pageup", Key::PageUp, "PgUp"}, {"pagedown", Key::PageDown, "PgDn"}, {"insert", Key::Insert, "Ins"},
    {"delete", Key::Delete, "Del"},  {"backspace", Key::Backspace, "Backspace"},
    {"f1", Key::F1, "F1"},           {"f2", Key::F2, "F2"},              {"f3", Key::F3, "F3"},
    {"f4", Key::F4, "F4"},           {"f5", Key::F5, "F5"},              {"f6", Key::F6, "F6"},
    {"f7", Key::F7, "F7"},           {"f8", Key::F8, "F8"},              {"f9", Key::F9, "F9"},
    {"f10", Key::F10, "F10"},        {"f11", Key::F11, "F11"},           {"f12", Key::F12, "F12"},
};

// Characters are compared in folded form, so 'e' and 'E' are the same key; for named keys the
// character is ignored.
bool Same(const KeyCode& a, const KeyCode& b) {
  if (a.key != b.key) return false;
  return a.key != Key::Char || KeyCode::Fold(a.ch) == KeyCode::Fold(b.ch);
}

// Screen and Bag do not meet, which is what lets the bag's verbs reuse screen keys; Both meets
// each scope.
bool Meet(KeyScope a, KeyScope b) { return a == b || a == KeyScope::Both || b == KeyScope::Both; }

}  // namespace

std::optional<KeyCode> ParseKeyName(std::string_view name) {
  std::string lower(name);
  // The unsigned char parameter keeps UTF-8 bytes of 0x80 and above within the range std::tolower
  // is defined for.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "space") return KeyCode(U' ');
  for (const Named& n : kNamed)
    if (lower == n.name) return KeyCode(n.key);
  // One printable character.
  const std::u32string chars = engine::ToU32(name);
  // A literal space is refused, since it is spelled "space", and so are the ASCII control
  // characters. Unknown longer names such as "pgup" fall through to nullopt.
  if (chars.size() == 1 && chars[0] > U' ' && chars[0] != 0x7f) return KeyCode(chars[0]);
  return std::nullopt;
}

std::string KeyLabel(const KeyCode& key) {
  if (key.key == Key::Char) {
    if (key.ch == U' ') return "Space";
    std::string s;
    // Only a to z are raised, by 32: 'e' (101) becomes 'E' (69). Other characters are appended as
    // they are.
    engine::AppendUtf8(s, key.ch >= U'a' && key.ch <= U'z' ? key.ch - 32 : key.ch);
    return s;
  }
  for (const Named& n : kNamed)
    if (n.key == key.key) return n.label;
  // Reached by keys that have no row in kNamed, such as Escape.
  return "?";
}

GameKeyMap::GameKeyMap() {
  // The enum value is the index, so the order of the table's rows does not affect lookups.
  keys_.resize(static_cast<std::size_t>(GameAction::Count));
  for (const KeyAction& a : KeyActions()) keys_[static_cast<std::size_t>(a.action)] = a.defaults;
}

const std::vector<KeyCode>& GameKeyMap::Keys(GameAction action) const {
  return keys_[static_cast<std::size_t>(action)];
}

bool GameKeyMap::Matches(GameAction action, const engine::KeyEvent& e) const {
  for (const KeyCode& k : Keys(action))
    if (k.Matches(e)) return true;
  return false;
}

std::string GameKeyMap::Label(GameAction action) const {
  const auto& k = Keys(action);
  return k.empty() ? std::string() : KeyLabel(k.front());
}

std::string GameKeyMap::Labels(GameAction action) const {
  std::string s;
  // The defaults of move_up give "K ↑", with a space between labels but none in front.
  for (const KeyCode& k : Keys(action)) s += (s.empty() ? "" : " ") + KeyLabel(k);
  return s;
}

// An empty result means success. The new list replaces the old one whole, so giving move_up a
// single key drops its arrow. Clashes are not looked for here, so two actions can swap keys in two
// calls; Clash judges the finished map.
std::optional<std::string> GameKeyMap::Set(std::string_view action, std::vector<KeyCode> keys) {
  for (const KeyAction& a : KeyActions())
    if (action == a.name) {
      if (keys.empty()) return "no key for " + std::string(action);
      keys_[static_cast<std::size_t>(a.action)] = std::move(keys);
      return std::nullopt;
    }
  return "unknown action '" + std::string(action) + "'";
}

std::optional<std::string> GameKeyMap::Clash() const {
  const auto& all = KeyActions();
  // Starting j at i also compares each action with itself, where y begins at x + 1 so that a key
  // does not meet itself. With engine remapped to 'g' the result is "key 'G' is taken by both
  // engine and pick_up".
  for (std::size_t i = 0; i < all.size(); ++i)
    for (std::size_t j = i; j < all.size(); ++j) {
      if (i != j && !Meet(all[i].scope, all[j].scope)) continue;
      const auto& a = Keys(all[i].action);
      const auto& b = Keys(all[j].action);
      for (std::size_t x = 0; x < a.size(); ++x)
        for (std::size_t y = i == j ? x + 1 : 0; y < b.size(); ++y)
          if (Same(a[x], b[y]))
            return "key '" + KeyLabel(a[x]) + "' is taken by both " + all[i].name + " and " + all[j].name;
    }
  return std::nullopt;
}

// --- the router ------------------------------------------------------------------

bool GameKeyRouter::ModalOpen() const {
  // A Modal on an inactive node, such as the hidden result panel, does not count.
  for (engine::Modal* m : stage().root().GetComponentsInChildren<engine::Modal>())
    if (m->isActiveAndEnabled()) return true;
  return false;
}

void GameKeyRouter::Cancel() {
  pending_.reset();
  if (promptNode) promptNode->SetActive(false);
}

void GameKeyRouter::Arm(GameAction verb) {
  pending_ = verb;
  const char* key = "UI_KEY_ASK_PICKUP";
  switch (verb) {
    case GameAction::Fight: key = "UI_KEY_ASK_FIGHT"; break;
    case GameAction::Look: key = "UI_KEY_ASK_LOOK"; break;
    case GameAction::Equip: key = "UI_KEY_ASK_EQUIP"; break;
    case GameAction::Drop: key = "UI_KEY_ASK_DROP"; break;
    case GameAction::PutSlot1:
    case GameAction::PutSlot2: key = "UI_KEY_ASK_SLOT"; break;
    default: break;
  }
  // The number fills in the slot prompt: "2" for PutSlot2 and "1" for every other verb.
  if (prompt)
    prompt->SetText(T::Value(key, {verb == GameAction::PutSlot2 ? "2" : "1"}) + "  [Esc] " + T::Get("UI_KEY_ASK_CANCEL"));
  if (promptNode) promptNode->SetActive(true);
}

void GameKeyRouter::Act(GameAction verb, char32_t letter) {
  CanvasGame* game = canvas.get();
  if (!game) return;
  switch (verb) {
    case GameAction::PickUp:
      // Without a scroll nothing is pressed, yet OnKey still reports the letter as used.
      if (game->scroll) PressLogEntry(*game->scroll, letter, LogEntryAction::PickUp);
      break;
    case GameAction::Fight:
      if (game->scroll) PressLogEntry(*game->scroll, letter, LogEntryAction::Fight);
      break;
    case GameAction::Look:
      if (game->scroll) PressLogEntry(*game->scroll, letter, LogEntryAction::Look);
      break;
    case GameAction::Equip: game->PressBagEntry(letter, BagVerb::Equip); break;
    case GameAction::Drop: game->PressBagEntry(letter, BagVerb::Drop); break;
    case GameAction::PutSlot1: game->PressBagEntry(letter, BagVerb::Slot1); break;
    case GameAction::PutSlot2: game->PressBagEntry(letter, BagVerb::Slot2); break;
    default: break;
  }
}

bool GameKeyRouter::OnKey(const engine::KeyEvent& e) {
  CanvasGame* game = canvas.get();
  // Nothing to act on once the match is over: the result takes any key.
  const bool over = Redzone::Find(&Redzone::Session::match) && Redzone::Session::Current().Match().isEnd;
  // Cancelling drops a verb armed before the popup opened, so a letter typed after it closes is
  // not taken for an entry.
  if (!game || over || ModalOpen()) {
    Cancel();
    return false;
  }
  if (pending_) {
    const GameAction verb = *pending_;
    if (e.key == Key::Escape) {
      Cancel();
      return true;
    }
    if (e.key == Key::Char && !e.ctrl && !e.alt && EntryOfLetter(e.ch) >= 0) {
      // The verb was copied out beforehand because Cancel empties pending_.
      Cancel();
      Act(verb, e.ch);
      return true;
    }
    // Anything else gives the verb up and does what it does by itself.
    Cancel();
    // The same press is not tried as a new verb, even when it is a verb's key.
    return false;
  }
  // The sniper's target list takes its letters alone: it is open for that.
  if (game->sniper().sniperPanel && game->sniper().sniperPanel->activeSelf() &&
      e.key == Key::Char && !e.ctrl && !e.alt && EntryOfLetter(e.ch) >= 0) {
    game->PressSniperEntry(e.ch);
    return true;
  }
  // This branch returns in every case, so the zone's verbs cannot be armed while the bag is open.
  if (game->InventoryShown()) {
    for (GameAction verb : {GameAction::Equip, GameAction::Drop})
      if (keys.Matches(verb, e)) {
        Arm(verb);
        return true;
      }
    // On the other tabs the quick-slot keys are passed on unused.
    if (game->invenSelectType == GameStruct::ItemType::CONSUMABLE)
      for (GameAction verb : {GameAction::PutSlot1, GameAction::PutSlot2})
        if (keys.Matches(verb, e)) {
          Arm(verb);
          return true;
        }
    return false;
  }
  for (GameAction verb : {GameAction::PickUp, GameAction::Fight, GameAction::Look})
    if (keys.Matches(verb, e)) {
      Arm(verb);
      return true;
    }
  return false;
}

}  // namespace UI
