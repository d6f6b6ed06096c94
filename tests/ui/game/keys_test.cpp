// The game screen's keys: every listed thing reached within its key budget,
// counted by feeding keys to the screen; a remapped map; leaving the match.
#include <gtest/gtest.h>

#include "ui/game/GameWidgets.h"

#include <algorithm>

#include "GameWorld.h"
#include "ui/game/GameKeys.h"
#include "ui/log/LogLists.h"
#include "ui/toolkit/Popup.h"

using engine::Key;
using engine::KeyEvent;
using GameStruct::ConsumableType;
using GameStruct::ItemType;

namespace {

KeyEvent Ch(char32_t c) { return KeyEvent::Char(c); }
KeyEvent K(Key k) { return KeyEvent::Of(k); }

// A zone with items and creatures shown in the log, and a full bag.
class KeyTable : public testing::Test {
 protected:
  explicit KeyTable(const UI::GameKeyMap& keys = UI::GameKeyMap(),
                    GameStruct::Language lang = GameStruct::Language::ENGLISH, int width = 80)
      : w(lang, width, 24, keys) {
    auto& log = w.log();
    log.onPickupItem = [this](int32_t zone, const std::shared_ptr<GameStruct::Item>& item) {
      w.requests.calls.push_back("Pickup(" + std::to_string(zone) + "," + std::to_string(item->Index) + ")");
    };
    log.onNPCBattle = [this](int32_t id) { w.requests.calls.push_back("NPCBattle(" + std::to_string(id) + ")"); };
    log.onNPCWarning = [this](int32_t id) { w.canvas().ShowNPCWarning(id); };
    log.onNPCInfo = [this](const GameStruct::NPC& npc) { w.requests.calls.push_back("Info(" + std::to_string(npc.ID) + ")"); };

    // The bag: five weapons with the Uzi last (a loot run's worth), ammunition,
    // armour, a vehicle and supplies.
    for (int32_t id : {3, 52, 10, 12, 20}) w.Add(ItemType::WEAPON, 100 + id, id);
    w.Add(ItemType::BULLET, 200, 1, 30);
    w.Add(ItemType::BULLET, 201, 4, 20);
    w.Add(ItemType::ARMOR, 300, 6, 1, 60);
    w.Add(ItemType::VEHICLE, 400, 4, 1, 40);
    w.Add(ItemType::CONSUMABLE, 500, 0, 3, 0, ConsumableType::BANDAGE);
    w.Add(ItemType::CONSUMABLE, 501, 0, 1, 0, ConsumableType::GRENADE);
    w.inv().WeaponIdx = 103;
    w.inv().VehicleIdx = 400;
    w.inv().ConsumeIdx = {500, 0};
    w.Show();

    // The zone: eight items and three creatures.
    auto& zone = w.match().zoneData;
    zone = std::make_shared<GameStruct::ZoneData>();
    auto item = [](ItemType type, int32_t index, int32_t id, int32_t count = 1) {
      auto it = std::make_shared<GameStruct::Item>();
      it->Type = type;
      it->Index = index;
      it->ID = id;
      it->Count = count;
      return it;
    };
    *zone->ItemList = {item(ItemType::WEAPON, 31, 20), item(ItemType::BULLET, 32, 1, 30), item(ItemType::ARMOR, 33, 6),
                       item(ItemType::VEHICLE, 34, 4), item(ItemType::VEST, 35, 4), item(ItemType::WEAPON, 36, 52),
                       item(ItemType::BULLET, 37, 4, 10), item(ItemType::WEAPON, 38, 3)};
    for (int32_t sub : {1, 6, 2}) {
      auto c = std::make_shared<GameStruct::Player>();
      c->SubID = sub;
      zone->NPCList->push_back(c);
    }
    log.ShowItemList(false);
    log.ShowNPCList();
    w.DrainLog();
  }

  // Presses the keys one by one, each in its own frame; how many were pressed.
  int Keys(std::initializer_list<KeyEvent> keys) {
    for (const KeyEvent& k : keys) w.h().Press(k);
    w.h().Step();
    return static_cast<int>(keys.size());
  }
  std::string Last() { return w.requests.calls.empty() ? "" : w.requests.calls.back(); }
  // The letter the log shows beside an item entry or a creature.
  char32_t ItemLetter(int32_t index) {
    for (auto* e : w.log().node().GetComponentsInChildren<UI::LogItemEntry>())
      if (e->item->Index == index) return e->letter;
    return 0;
  }
  std::vector<UI::LogNPCEntry*> Creatures() { return w.log().node().GetComponentsInChildren<UI::LogNPCEntry>(); }
  // The bag's open tab back to the game screen.
  void CloseBag() {
    if (w.canvas().InventoryShown()) w.h().Press(Key::Escape);
    ASSERT_FALSE(w.canvas().InventoryShown());
  }

  GameWorld w;
};

TEST_F(KeyTable, EveryZoneItemIsPickedUpInTwoKeys) {
  const std::string screen = w.h().Screen();
  for (const auto& item : *w.match().zoneData->ItemList) {
    SCOPED_TRACE(item->Index);
    const char32_t letter = ItemLetter(item->Index);
    ASSERT_NE(letter, 0) << "every entry has a letter";
    EXPECT_EQ(Keys({Ch(U'g'), Ch(letter)}), 2);
    EXPECT_EQ(Last(), "Pickup(1010," + std::to_string(item->Index) + ")");
  }
  EXPECT_NE(screen.find("a) "), std::string::npos) << screen;
  // The verb beside the list's title; at 80 columns the key alone.
  const auto title = screen.find(w.Text("CODE_ITEM_TITLE"));
  ASSERT_NE(title, std::string::npos) << screen;
  EXPECT_LT(screen.find("[G]", title), screen.find('\n', title)) << screen;
  // Letters are one per entry across both lists.
  std::vector<char32_t> letters;
  for (auto* e : w.log().node().GetComponentsInChildren<UI::LogItemEntry>()) letters.push_back(e->letter);
  for (auto* e : Creatures()) letters.push_back(e->letter);
  std::sort(letters.begin(), letters.end());
  EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end());
  EXPECT_EQ(letters.size(), 11u);
}

// The verb at the end of the list's title line keeps a blank between them,
// or gives way to the key alone, in every language and width.
TEST(KeyHints, ThePickUpHintNeverTouchesTheListTitle) {
  struct Shown : KeyTable {
    Shown(GameStruct::Language lang, int width) : KeyTable(UI::GameKeyMap(), lang, width) {}
    void TestBody() override {}
    using KeyTable::w;
  };
  for (const auto lang : {GameStruct::Language::ENGLISH, GameStruct::Language::KOREAN, GameStruct::Language::JAPANESE,
                          GameStruct::Language::CHINESE_TRADITIONAL, GameStruct::Language::CHINESE_SIMPLIFIED})
    for (const int width : {80, 120}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(lang)) + " at " + std::to_string(width));
      Shown t(lang, width);
      const std::string screen = t.w.h().Screen();
      const std::string title = t.w.Text("CODE_ITEM_TITLE");
      const auto at = screen.find(title);
      ASSERT_NE(at, std::string::npos) << screen;
      const auto key = screen.find("[G]", at);
      ASSERT_LT(key, screen.find('\n', at)) << screen;
      EXPECT_GT(key, at + title.size()) << screen;
      EXPECT_EQ(screen[key - 1], ' ') << screen.substr(at, screen.find('\n', at) - at);
    }
}

TEST_F(KeyTable, EveryCreatureIsFoughtOrLookedAtInTwoKeys) {
  ASSERT_EQ(Creatures().size(), 3u);
  for (auto* c : Creatures()) {
    SCOPED_TRACE(c->npc.ID);
    EXPECT_EQ(Keys({Ch(U'i'), Ch(c->letter)}), 2);
    EXPECT_EQ(Last(), "Info(" + std::to_string(c->npc.ID) + ")") << "look, never fight";
    EXPECT_EQ(Keys({Ch(U'a'), Ch(c->letter)}), 2);
    EXPECT_EQ(Last(), "NPCBattle(" + std::to_string(c->npc.ID) + ")") << "fight, with a vehicle at once";
  }
  // On foot the fight goes through the warning, whose own key confirms.
  w.inv().VehicleIdx = 0;
  w.requests.calls.clear();
  auto* first = Creatures().front();
  EXPECT_EQ(Keys({Ch(U'a'), Ch(first->letter)}), 2);
  EXPECT_TRUE(w.canvas().creature().npcWarningPanel->activeSelf());
  EXPECT_TRUE(w.requests.calls.empty());
  Keys({Ch(U'y')});
  EXPECT_EQ(Last(), "NPCBattle(" + std::to_string(first->npc.ID) + ")");
  EXPECT_NE(w.h().Screen().find("[A] " + w.Text("UI_BTN_BATTLE")), std::string::npos);
}

TEST_F(KeyTable, EveryBagEntryIsEquippedDroppedOrSlottedInThreeKeys) {
  struct Case {
    char32_t tab, verb, letter;
    std::string request;
  };
  // Tabs list their entries in bag order, lettered from a).
  const Case cases[] = {
      {U'w', U'e', U'a', "PlayerEquip(103,0,false)"},  // the worn bat comes off
      {U'w', U'e', U'e', "PlayerEquip(120,0,true)"},   // the Uzi, fifth weapon
      {U'w', U'd', U'e', "DropItem(1010,120)"},
      {U'w', U'd', U'b', "DropItem(1010,152)"},
      {U'b', U'd', U'b', "DropItem(1010,201)"},
      {U'r', U'e', U'a', "PlayerEquip(300,0,true)"},
      {U'r', U'd', U'a', "DropItem(1010,300)"},
      {U'v', U'd', U'a', "PlayerEquip(400,0,false)"},  // getting off
      {U'c', U'2', U'a', "PlayerEquip(500,2,true)"},
      {U'c', U'1', U'b', "PlayerEquip(501,1,true)"},
      {U'c', U'd', U'b', "DropItem(1010,501)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    CloseBag();
    w.requests.calls.clear();
    EXPECT_EQ(Keys({Ch(c.tab), Ch(c.verb), Ch(c.letter)}), 3);
    EXPECT_EQ(Last(), c.request);
  }
  const std::string screen = w.h().Screen();
  EXPECT_NE(screen.find("a) "), std::string::npos) << screen;
  EXPECT_NE(screen.find("[1] " + w.Text("UI_BTN_SLOT1")), std::string::npos) << screen;
}

TEST_F(KeyTable, ScreenActionsAndQuickSlotsTakeOneKey) {
  w.match().currentZone.Hide = true;
  w.inv().WeaponIdx = 152;  // the Dragunov
  w.Add(ItemType::BULLET, 202, 4, 5);
  w.canvas().ChangeMode(UI::UIMode::ZONE);
  w.canvas().UIUpdate();
  const std::pair<char32_t, std::string> cases[] = {
      {U'1', "SkillUse(1,500)"}, {U'e', "Stop()"}, {U'd', "Hide()"},
      {U'n', "SniperSearch()"},  {U'm', "Map()"},  {U's', "SkillUse(0,0)"},
  };
  for (const auto& [key, request] : cases) {
    SCOPED_TRACE(request);
    EXPECT_EQ(Keys({Ch(key)}), 1);
    EXPECT_EQ(Last(), request);
    if (w.canvas().MapShown()) w.h().Press(Key::Escape);
  }
}

TEST_F(KeyTable, ASniperTargetIsShotByItsLetter) {
  w.inv().WeaponIdx = 152;  // the Dragunov
  w.Add(ItemType::BULLET, 202, 4, 5);
  w.canvas().ShowTargetList({{3, 0, "Bravo", 1011}, {9, 0, "Charlie", 1012}, {4, 0, "Delta", 1013}});
  EXPECT_NE(w.h().Screen().find("c) Delta"), std::string::npos) << w.h().Screen();
  Keys({Ch(U'm')});
  EXPECT_TRUE(w.requests.calls.empty()) << "a letter no target has is not the map's key here";
  Keys({Ch(U'c')});
  EXPECT_EQ(Last(), "SniperAttack(4,0,1013)");
}

TEST_F(KeyTable, OnTheResultAVerbKeyIsJustAKey) {
  w.match().isEnd = true;
  w.canvas().ChangeMode(UI::UIMode::LOBBY);
  w.canvas().ShowResultPopup("over", true);
  w.h().StepSeconds(UI::CanvasGame::RESULT_STEP + 0.5);
  ASSERT_TRUE(w.canvas().result().resultPanel->activeSelf());
  // The key still held from the match (skip typing, a move) does not close it unseen.
  Keys({Ch(U'f')});
  w.h().Step(2);
  ASSERT_TRUE(w.canvas().node().activeSelf()) << "a key as the result came up closed it";
  w.h().StepSeconds(UI::AnyKey::kGraceSeconds);
  Keys({Ch(U'g')});
  EXPECT_FALSE(UI::KeyRouterOf(w.canvas())->pending());
  w.h().Step(2);
  EXPECT_FALSE(w.canvas().node().activeSelf()) << "the key led to the lobby";
}

TEST_F(KeyTable, AVerbWaitsForItsLetterAndAnythingElseGivesItUp) {
  auto* router = UI::KeyRouterOf(w.canvas());
  ASSERT_TRUE(router);
  w.h().PressChar(U'g');
  EXPECT_TRUE(router->pending());
  EXPECT_NE(w.h().Screen().find(w.Text("UI_KEY_ASK_PICKUP")), std::string::npos);
  // Escape drops the verb and nothing else: no leave prompt, no request.
  w.h().Press(Key::Escape);
  EXPECT_FALSE(router->pending());
  EXPECT_EQ(w.h().Screen().find(w.Text("UI_KEY_ASK_PICKUP")), std::string::npos);
  EXPECT_EQ(w.h().Screen().find(w.Text("UI_POPUP_LEAVE_MATCH")), std::string::npos);
  // A letter no entry has does nothing; an arrow gives the verb up and moves.
  Keys({Ch(U'g'), Ch(U'z')});
  EXPECT_TRUE(w.requests.calls.empty());
  bool moved = false;
  w.canvas().rightColumn().buttonCtrl->SetButton(GameStruct::Direction::UP, [&] { moved = true; });
  Keys({Ch(U'a'), KeyEvent::Of(Key::Up)});
  EXPECT_FALSE(router->pending());
  EXPECT_TRUE(moved);
  EXPECT_TRUE(w.requests.calls.empty());
}

TEST_F(KeyTable, AnItemWhoseCountChangesKeepsItsLetter) {
  const char32_t before = ItemLetter(32);
  auto& items = *w.match().zoneData->ItemList;
  items[1]->Count = 12;
  items.erase(items.begin());  // the first one, letter a), is taken by someone
  w.log().ShowItemList(false);
  w.DrainLog();
  EXPECT_EQ(ItemLetter(32), before);
  // A new item takes the lowest free letter.
  auto fresh = std::make_shared<GameStruct::Item>();
  fresh->Type = ItemType::WEAPON;
  fresh->Index = 39;
  fresh->ID = 10;
  items.push_back(fresh);
  w.log().ShowItemList(false);
  w.DrainLog();
  EXPECT_EQ(ItemLetter(39), U'a');
}

UI::GameKeyMap Remapped() {
  UI::GameKeyMap keys;
  EXPECT_FALSE(keys.Set("pick_up", {engine::KeyCode(U'p')}));
  EXPECT_FALSE(keys.Set("equip", {engine::KeyCode(U'q')}));
  EXPECT_FALSE(keys.Set("engine", {engine::KeyCode(Key::F5)}));
  EXPECT_FALSE(keys.Clash());
  return keys;
}

class RemappedKeys : public KeyTable {
 protected:
  RemappedKeys() : KeyTable(Remapped()) {}
};

TEST_F(RemappedKeys, TheNewKeysActAndShowAndTheOldOnesAreFree) {
  Keys({Ch(U'g')});
  EXPECT_FALSE(UI::KeyRouterOf(w.canvas())->pending()) << "g is no verb any more";
  Keys({Ch(U'p'), Ch(U'a')});
  EXPECT_EQ(Last(), "Pickup(1010,31)");
  Keys({K(Key::F5)});
  EXPECT_EQ(Last(), "Stop()");
  CloseBag();
  Keys({Ch(U'w'), Ch(U'q'), Ch(U'e')});
  EXPECT_EQ(Last(), "PlayerEquip(120,0,true)");
  const std::string screen = w.h().Screen();
  EXPECT_NE(screen.find("[Q] " + w.Text("CODE_INVENTORY_EQUIP")), std::string::npos) << screen;
  EXPECT_NE(screen.find("[F5] " + w.Text("UI_BTN_ENGINE")), std::string::npos) << screen;
  CloseBag();
  Keys({Ch(U'?')});
  EXPECT_NE(w.h().Screen().find("P + " + w.Text("UI_HELP_LETTER")), std::string::npos) << w.h().Screen();
}

TEST(GameKeyMap, AKeyTakenTwiceIsRefusedNamingBothActions) {
  UI::GameKeyMap keys;
  EXPECT_FALSE(keys.Clash()) << "the defaults";
  EXPECT_FALSE(keys.Set("engine", {engine::KeyCode(U'G')}));
  EXPECT_EQ(keys.Clash(), "key 'G' is taken by both engine and pick_up");
  // The bag's verbs share keys with the screen's by design, not with the tabs.
  UI::GameKeyMap bag;
  EXPECT_FALSE(bag.Set("drop", {engine::KeyCode(U'w')}));
  EXPECT_EQ(bag.Clash(), "key 'W' is taken by both weapons and drop");
  EXPECT_EQ(bag.Set("jump", {engine::KeyCode(U'j')}), "unknown action 'jump'");
  EXPECT_EQ(bag.Set("drop", {}), "no key for drop");
  struct Name {
    const char* text;
    const char* label;
  };
  for (const Name& n : {Name{"e", "E"}, Name{"E", "E"}, Name{"space", "Space"}, Name{"F12", "F12"},
                        Name{"pagedown", "PgDn"}, Name{"?", "?"}, Name{"é", "é"}}) {
    auto code = UI::ParseKeyName(n.text);
    ASSERT_TRUE(code) << n.text;
    EXPECT_EQ(UI::KeyLabel(*code), n.label);
  }
  for (const char* bad : {"", "escape", "tab", "enter", "ab", "f13", " "}) EXPECT_FALSE(UI::ParseKeyName(bad)) << bad;
}

TEST_F(KeyTable, EscapeWithNothingOpenAsksAndLeavingCountsTheMatch) {
  using UI::GlobalLayer;
  auto popupOpen = [&] {
    GlobalLayer* layer = GlobalLayer::Find(w.h().stage());
    return layer && layer->FindPopup(w.Text("UI_POPUP_LEAVE_MATCH"));
  };
  const auto mode = w.player().Mode;
  const int played = w.profile().record.ModePlay[mode];
  w.match().tempOrder = 5;
  w.match().tempStartUser = 20;
  // With a panel open, Escape closes it; then it asks; a second Escape says no.
  Keys({Ch(U'w')});
  Keys({K(Key::Escape)});
  EXPECT_FALSE(w.canvas().InventoryShown());
  EXPECT_FALSE(popupOpen());
  Keys({K(Key::Escape)});
  ASSERT_TRUE(popupOpen());
  Keys({Ch(U'g'), Ch(U'a')});
  EXPECT_TRUE(w.requests.calls.empty()) << "the popup holds the keys";
  Keys({K(Key::Escape)});
  EXPECT_FALSE(popupOpen());
  EXPECT_TRUE(w.canvas().node().activeSelf());

  // Yes (Enter on OK): the server is told, the record counts a play, the lobby.
  Keys({K(Key::Escape), K(Key::Enter)});
  EXPECT_EQ(w.requests.calls, std::vector<std::string>{"LeaveMatch()"});
  w.h().Step(2);
  EXPECT_FALSE(w.canvas().node().activeSelf());
  EXPECT_TRUE(w.lobby().activeSelf());
  EXPECT_EQ(w.player().State, GameStruct::PlayerState::LOBBY);
  EXPECT_EQ(w.profile().record.ModePlay[mode], played + 1);
  ASSERT_FALSE(w.profile().record.ModeLiveProb[mode].empty());
  EXPECT_FLOAT_EQ(w.profile().record.ModeLiveProb[mode].rbegin()->second, 75.f);
}

}  // namespace
namespace {

// The help lists the game screen's keys, whole, at the smallest size in every
// language: each action's keys and the last line are on screen.
TEST(GameHelp, ListsEveryKeyOfTheScreenAt80x24InEveryLanguage) {
  for (auto lang : {GameStruct::Language::ENGLISH, GameStruct::Language::KOREAN, GameStruct::Language::JAPANESE,
                    GameStruct::Language::CHINESE_TRADITIONAL, GameStruct::Language::CHINESE_SIMPLIFIED}) {
    SCOPED_TRACE(static_cast<int>(lang));
    GameWorld w(lang, 80, 24);
    w.Show();
    w.h().PressChar(U'?');
    const std::string screen = w.h().Screen();
    UI::GameKeyMap keys;
    for (const UI::KeyAction& a : UI::KeyActions())
      EXPECT_NE(screen.find(keys.Labels(a.action)), std::string::npos) << a.name << "\n" << screen;
    for (const char* desc : {"UI_HELP_PICKUP", "UI_HELP_FIGHT", "UI_HELP_LOOK", "UI_HELP_EQUIP", "UI_HELP_DROP",
                             "UI_HELP_PUTSLOT", "UI_HELP_NOTICES", "UI_HELP_FOCUS"})
      EXPECT_NE(screen.find(w.Text(desc)), std::string::npos) << desc << "\n" << screen;
  }
}

}  // namespace
