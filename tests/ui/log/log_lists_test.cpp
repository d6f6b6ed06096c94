// The log's cards and lists: what the rows show, the order they type in, the
// danger rule and what their buttons ask for.
#include <gtest/gtest.h>

#include "../toolkit/UiWorld.h"
#include "engine/RichText.h"
#include "ui/log/LogLists.h"
#include "ui/log/ScrollCtrl.h"

using engine::Node;
using GameStruct::ItemType;
using GameStruct::PlayerState;
using UI::ScrollCtrl;

namespace {

// Runs the log in a headless world and checks its item, creature and battle rows against the real
// game data. A test fills the zone's lists or the player's inventory, asks the log to show them,
// steps frames until the typing ends, then reads the rows back as plain strings. Button presses
// arrive through the log's callbacks, which append a short text to calls_, so one comparison
// covers both what was asked for and in which order. The lists need a player, zone data and the
// ZONE state, which the constructor sets up before a test queues anything.
class ListFixture : public testing::Test {
 protected:
  ListFixture() {
    log_ = UI::CreateLogView(&world_.root(), "Log");
    world_.match().player = std::make_shared<GameStruct::Player>("Alpha", 7);
    world_.match().player->ZoneID = 1010;
    world_.match().zoneData = std::make_shared<GameStruct::ZoneData>();
    world_.SetState(PlayerState::ZONE);
    std::string error;
    // The icon check needs real sprites. A gtest ASSERT cannot be used in a constructor, so a
    // failed load throws and the test body does not run on a half-built world.
    if (!world_.stage().resources().LoadSpriteManifest(REDZONE_SOURCE_DIR "/assets/sprites.json", &error))
      throw std::runtime_error(error);
    world_.h().Step();
    log_->onPickupItem = [this](int32_t zone, const std::shared_ptr<GameStruct::Item>& item) {
      calls_.push_back("pickup " + std::to_string(zone) + " " + std::to_string(item->Index));
    };
    log_->onNPCBattle = [this](int32_t id) { calls_.push_back("battle " + std::to_string(id)); };
    log_->onNPCWarning = [this](int32_t id) { calls_.push_back("warning " + std::to_string(id)); };
    log_->onNPCInfo = [this](const GameStruct::NPC& npc) { calls_.push_back("info " + std::to_string(npc.ID)); };
  }

  const Data::DataGame& game() { return UiWorld::Game(); }
  GameStruct::Player& me() { return *world_.match().player; }
  // Index identifies this one item and ID names its kind, so two items may share an ID but need
  // different indexes. The object is not placed anywhere; Hold puts it in the inventory, and tests
  // put it in the zone list.
  std::shared_ptr<GameStruct::Item> Item(ItemType type, int32_t index, int32_t id, int32_t count = 1) {
    auto it = std::make_shared<GameStruct::Item>();
    it->Type = type;
    it->Index = index;
    it->ID = id;
    it->Count = count;
    return it;
  }
  std::shared_ptr<GameStruct::Item> Hold(ItemType type, int32_t index, int32_t id) {
    auto it = Item(type, index, id);
    me().Inventory->AddItem(it, true);
    return it;
  }
  // Fast typing shortens the wait, and the limit of 64 * 30 = 1920 frames, 30 seconds at 64 frames
  // a second, keeps a stalled queue from hanging the run. The extra frame at the end lets the log
  // settle after the last row.
  void Drain() {
    log_->FastWrite();
    for (int i = 0; i < 64 * 30 && log_->Remaining() > 0; ++i) world_.h().Step();
    world_.h().Step();
  }
  // Everything the rows will show, row by row, with the typed parts joined by '|'.
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (Node* row : log_->node().children()) {
      // A destroyed row can still be among the children until it is really removed, so counting it
      // would make a rebuilt list look doubled.
      if (row->pendingDestroy()) continue;
      std::string line = row->name + ":";
      // Joining the typed and the untyped text gives the whole line even in the middle of typing.
      // Each part is followed by '|', the last one too, so a single-part row reads "Text:after|".
      for (auto* t : row->GetComponentsInChildren<UI::TypingText>(true))
        if (!t->pendingDestroy() && !t->node().pendingDestroy())
          line += engine::StripRichText(t->resultText + t->remainingText) + "|";
      out.push_back(line);
    }
    return out;
  }
  // The name must match exactly, so "Battle" does not find the "Battle Zombie" row. The result is
  // null when no live row has the name.
  Node* Row(const char* name) {
    for (Node* row : log_->node().children())
      if (!row->pendingDestroy() && row->name == name) return row;
    return nullptr;
  }
  std::string T(const char* key) { return UiWorld::Text(key); }

  UiWorld world_;
  ScrollCtrl* log_ = nullptr;
  std::vector<std::string> calls_;
};

TEST_F(ListFixture, EntriesTypeAfterTheirTitleAndBeforeLaterLines) {
  auto& items = *world_.match().zoneData->ItemList;
  items = {Item(ItemType::WEAPON, 31, 1), Item(ItemType::BULLET, 32, 1, 12), Item(ItemType::ARMOR, 33, 1)};
  log_->ShowItemList(true);
  log_->AddText("after");
  // Every pop waits for the row before to finish typing.
  std::vector<std::string> order;
  const UI::TypingText* last = nullptr;
  for (int i = 0; i < 64 * 30 && log_->Remaining() > 0; ++i) {
    world_.h().Step();
    // A row stays current for many frames while it types; comparing with the last pointer records
    // it once. Watching frame by frame also needs normal typing speed, so Drain is not used here.
    if (auto* t = log_->currentText.get(); t && t != last) {
      last = t;
      order.push_back(t->node().name);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Title", "Label", "Label", "Label", "Text"}));
  std::vector<std::string> names;
  for (Node* part : Row("Item")->children()) names.push_back(part->name);
  // Entry nodes are named after the item's Index. All three items have ID 1, so naming them by ID
  // would make them impossible to tell apart.
  EXPECT_EQ(names, (std::vector<std::string>{"Title", "31", "32", "33"}));
  EXPECT_EQ(Shown().back(), "Text:after|");
}

TEST_F(ListFixture, ItemLabelsNameTheKindWithItsSuffix) {
  auto vehicle = Item(ItemType::VEHICLE, 1, 4);
  vehicle->Durability = 12.5f;
  int32_t gun = -1;
  // Taking the first weapon that uses bullets from the data keeps the test free of a fixed weapon
  // ID.
  for (const auto& [id, w] : game().weaponData)
    if (w.BulletID > 0 && gun < 0) gun = id;
  ASSERT_GT(gun, 0);
  const auto weapon = game().GetWeapon(gun);
  auto worn = Item(ItemType::VEHICLE, 7, 4);
  worn->Durability = -3;
  auto overhauled = Item(ItemType::VEHICLE, 8, 4);
  overhauled->Durability = 9999;
  auto consum = Item(ItemType::CONSUMABLE, 3, 0, 2);
  consum->ConsumType = GameStruct::ConsumableType::BANDAGE;
  struct Case {
    std::shared_ptr<GameStruct::Item> item;
    std::string want;
  };
  // A weapon that fires bullets carries its bullet's name in brackets, while a stack of bullets or
  // consumables carries its count, as in "x30".
  const std::string bulletSuffix =
      weapon.BulletID > 0 ? " [" + T(game().GetBullet(weapon.BulletID).NameAlias.c_str()) + "]" : "";
  // Vehicle kind 4 has a maximum durability of 45, so 12.5 reads "12.5/45", -3 reads "0/45" and
  // 9999 reads "45/45". Weapon 0 is bare hands and has a name, but the unknown weapon 99999 and a
  // supply give an empty label.
  const std::vector<Case> cases = {
      {vehicle, T("UI_VEHICLE_MOTORCYCLE") + " [12.5/45]"},
      {Item(ItemType::WEAPON, 2, gun), T(weapon.NameAlias.c_str()) + bulletSuffix},
      {Item(ItemType::WEAPON, 2, 0), T("UI_WEAPON_HANDS")},
      {Item(ItemType::BULLET, 4, 1, 30), T(game().GetBullet(1).NameAlias.c_str()) + " x30"},
      {consum, T(game().GetConsumable(GameStruct::ConsumableType::BANDAGE).NameAlias.c_str()) + " x2"},
      {Item(ItemType::SUPPLY, 5, 1), ""},
      {Item(ItemType::WEAPON, 6, 99999), ""},
      // A server's figures beyond their range are shown within it.
      {worn, T("UI_VEHICLE_MOTORCYCLE") + " [0/45]"},
      {overhauled, T("UI_VEHICLE_MOTORCYCLE") + " [45/45]"},
      {Item(ItemType::BULLET, 4, 1, -30), T(game().GetBullet(1).NameAlias.c_str()) + " x0"},
  };
  for (const auto& k : cases) EXPECT_EQ(UI::ItemEntryLabel(*k.item), k.want) << static_cast<int>(k.item->Type);
}

TEST_F(ListFixture, MarkersAndTheTapThatAsksForThePickup) {
  int32_t scoped = -1;
  for (const auto& [id, w] : game().weaponData)
    if (w.Scope > 0 && scoped < 0) scoped = id;
  auto supply = Item(ItemType::BULLET, 32, 1, 5);
  supply->IsSupply = true;
  *world_.match().zoneData->ItemList = {Item(ItemType::WEAPON, 31, scoped), supply};
  log_->ShowItemList(true);
  Drain();
  Node* list = Row("Item");
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->Find("31/Sniper")->activeSelf());
  EXPECT_FALSE(list->Find("31/Supply")->activeSelf());
  EXPECT_FALSE(list->Find("32/Sniper")->activeSelf());
  EXPECT_TRUE(list->Find("32/Supply")->activeSelf());
  EXPECT_EQ(list->Find("32/Count")->GetComponent<engine::Text>()->text(), "5");
  EXPECT_TRUE(list->Find("31/Icon")->GetComponent<engine::Image>()->sprite);

  auto* tap = list->Find("32")->GetComponent<engine::Button>();
  (*me().ActiveItem)[GameStruct::ConsumableType::LARGE_BOX] = 1;
  // With a large box active the tap must not reach the pickup callback; it queues a grey hint
  // instead. The hint is read before another frame runs, while it is still in remainList.
  tap->Press();
  EXPECT_TRUE(calls_.empty());
  ASSERT_FALSE(log_->remainList.empty());
  EXPECT_EQ(log_->remainList.back().text, T("CODE_BOX_HIDE_PICK"));
  EXPECT_FLOAT_EQ(log_->remainList.back().color->r, 0.5f);
  (*me().ActiveItem)[GameStruct::ConsumableType::LARGE_BOX] = 0;
  tap->Press();
  // The request carries the zone, 1010, and the item's Index, 32, rather than its kind, which is
  // 1.
  EXPECT_EQ(calls_, std::vector<std::string>{"pickup 1010 32"});
}

TEST_F(ListFixture, CreaturesStrongerThanThePlayerCarryTheWarning) {
  const auto biker = game().GetNPC(6);  // weapon, armour and vehicle all count
  ASSERT_TRUE(biker.WeaponID > 0 && biker.ArmorID > 0 && biker.VehicleID > 0);
  ASSERT_GT(UI::CreatureRankPoints(biker), 0);
  auto& creatures = *world_.match().zoneData->NPCList;
  auto creature = std::make_shared<GameStruct::Player>();
  // A creature in the zone list is a Player object whose SubID points to its NPC data.
  creature->SubID = biker.ID;
  creatures = {creature};
  const std::string id = std::to_string(biker.ID);
  // Child 0 is the list's title, so child 1 is the first creature. The row is looked up on every
  // press because ShowNPCList replaces it.
  auto press = [&](const char* button) {
    Row("NPC")->GetChild(1)->Find(button)->GetComponent<engine::Button>()->Press();
  };

  log_->ShowNPCList();
  Drain();
  const std::string name = T(biker.NameAlias.c_str());
  EXPECT_EQ(Shown().back(), "NPC:" + T("CODE_NPC_TITLE") + "|" + T("CODE_NPC_WARNING_TAG") + " " + name + "|");
  auto* label = Row("NPC")->GetComponentsInChildren<UI::TypingText>(true).back();
  EXPECT_EQ(label->contentText->color, engine::Color(1, 0, 0, 1));
  press("Battle");
  EXPECT_EQ(calls_, std::vector<std::string>{"warning " + id}) << "on foot the warning asks first";

  // The same kinds: the same sum, no warning.
  Hold(ItemType::WEAPON, 50, biker.WeaponID);
  Hold(ItemType::ARMOR, 51, biker.ArmorID);
  Hold(ItemType::VEHICLE, 52, biker.VehicleID);
  // Equal points are the edge case: the warning is only for a creature that is strictly stronger,
  // so matching its equipment must remove it.
  ASSERT_FLOAT_EQ(UI::PlayerRankPoints(me()), UI::CreatureRankPoints(biker));
  log_->ShowNPCList();
  Drain();
  EXPECT_EQ(Shown().back(), "NPC:" + T("CODE_NPC_TITLE") + "|" + name + "|");
  EXPECT_EQ(Shown().size(), 1u) << "the list is rebuilt, not added to";

  calls_.clear();
  press("Battle");
  press("View");
  // While the player hides, Battle only queues the hint, so calls_ keeps just the two entries from
  // the presses before.
  me().IsHide = true;
  press("Battle");
  EXPECT_EQ(calls_, (std::vector<std::string>{"battle " + id, "info " + id}));
  EXPECT_EQ(log_->remainList.back().text, T("CODE_BOX_HIDE_PICK"));

  creatures.clear();
  log_->ShowNPCList();
  Drain();
  EXPECT_EQ(Shown().back(), "NPC:" + T("CODE_NPC_EMPTY") + "|");
}

TEST_F(ListFixture, CardsShowBothSidesAndListsNeedTheZoneState) {
  Hold(ItemType::WEAPON, 50, 1);
  world_.SetState(PlayerState::BATTLE);
  log_->ShowItemList(true);
  // The opponent has weapon 0, armour 1 and no vehicle, given as -1. The card lists each line as
  // player then opponent, so the player's missing armour comes before the opponent's armour 1.
  log_->ShowBattleStatus("Dog", 0, 1, -1);
  Drain();
  const std::string none = T("CODE_ITEM_NONE");
  const std::string bare = T(game().GetWeapon(0).NameAlias.c_str());  // the status panel's words for no weapon
  ASSERT_EQ(Shown().size(), 1u) << "the list is dropped outside a zone";
  EXPECT_EQ(Shown()[0], "Battle:Alpha|Dog|" + T(game().GetWeapon(1).NameAlias.c_str()) + "|" + bare + "|" + none +
                            "|" + T(game().GetArmor(1).NameAlias.c_str()) + "|" + none + "|" + none + "|");
  // The opponent's column starts at one place on every line, however long the player's names.
  Node* card = Row("Battle");
  const float column = card->Find("Info/P2")->rectTransform().rect().x;
  for (const char* line : {"Weapon/P2", "Armor/P2", "Vehicle/P2"})
    EXPECT_EQ(card->Find(line)->rectTransform().rect().x, column) << line;

  // Zombie card: no weapon means weapon kind 0; no vehicle dodges 0.
  me().Inventory->RemoveItem(50);
  // 81.6 must show as 82, which tells rounding from cutting off.
  me().Health = 81.6f;
  const auto hands = game().GetWeapon(0);
  const auto theirs = game().GetWeapon(2);
  log_->ShowZombieBattleStatus("Zombie", 2, 55, 7);
  Drain();
  // Damage is the midpoint of the weapon's minimum and maximum, followed by health 82 and 55 and
  // dodge 0 and 7. This is row 1 because the battle card stays above it.
  EXPECT_EQ(Shown()[1], "Battle Zombie:Alpha|Zombie|" + std::to_string((hands.MinDamage + hands.MaxDamage) / 2) + "|" +
                            std::to_string((theirs.MinDamage + theirs.MaxDamage) / 2) + "|82|55|0|7|");
}

TEST_F(ListFixture, AZombieCardShowsTheServersFiguresWithinTheirRanges) {
  me().Health = 5000;
  log_->ShowZombieBattleStatus("Zombie", 0, -55, -7);
  Drain();
  const std::string card = Shown().back();
  // The four figures are health and then dodge, player before zombie: 5000 becomes 100, -55 and -7
  // become 0, and the player has no vehicle to dodge with. Damage comes earlier in the row and is
  // left out of the match.
  EXPECT_NE(card.find("|100|0|0|0|"), std::string::npos) << card;
  EXPECT_EQ(me().Health, 5000) << "only the display is clamped";
}

TEST_F(ListFixture, AZombieCardWithoutAmmunitionUsesTheUnloadedDamage) {
  int32_t gun = -1;
  for (const auto& [id, w] : game().weaponData)
    if (w.BulletID > 0 && gun < 0) gun = id;
  ASSERT_GT(gun, 0);
  const auto w = game().GetWeapon(gun);
  // The gun is held without any bullets in the inventory, so the card must use the NonMinDamage to
  // NonMaxDamage range.
  Hold(ItemType::WEAPON, 50, gun);
  Hold(ItemType::VEHICLE, 60, 4);
  log_->ShowZombieBattleStatus("Zombie", 0, 1, 1);
  Drain();
  auto shown = [&](const char* part) {
    auto* t = Row("Battle Zombie")->Find(part)->GetComponent<UI::TypingText>();
    return t->resultText + t->remainingText;
  };
  EXPECT_EQ(shown("Damage/P1"), std::to_string((w.NonMinDamage + w.NonMaxDamage) / 2));
  EXPECT_EQ(shown("Dodge/P1"), UI::FloatText(game().GetVehicle(4).Dodge));
}

}  // namespace
