// The inventory panel, the minimap and map, the effects, the sniper list, the
// creature panels and the end of a match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "GameWorld.h"
#include "platform/Notification.h"
#include "ui/game/GameWidgets.h"
#include "ui/toolkit/Theme.h"

using GameStruct::ConsumableType;
using GameStruct::GameMode;
using GameStruct::ItemType;
using GameStruct::PlayerState;
using UI::EffectType;
using UI::UIMode;

namespace {

// Each test gets a fresh GameWorld whose game screen is already shown. Tests change the match, bag
// or player state directly, drive the canvas or the keys, then read nodes by name. Whatever the
// screen asks of the server ends up as text in w_.requests.calls, so comparing the whole vector
// also proves that nothing extra was sent.
class PanelTest : public testing::Test {
 protected:
  PanelTest() { w_.Show(); }

  // The live entries of the list the panel shows.
  std::vector<engine::Node*> Entries(engine::Node* list) {
    // A rebuilt list can still hold its old entries, marked for destruction, beside the new ones.
    // Skipping them keeps counts and indexes right when a test reads the list without stepping a
    // frame first.
    std::vector<engine::Node*> out;
    for (engine::Node* n : list->children())
      if (!n->pendingDestroy()) out.push_back(n);
    return out;
  }
  // The name must exist inside the entry and carry a Button, since the result of the lookup is
  // used without a check.
  engine::Button* EntryButton(engine::Node* entry, const char* name) {
    return UI::FindNamed(entry, name)->GetComponent<engine::Button>();
  }
  std::string EntryText(engine::Node* entry, const char* name) {
    return UI::FindNamed(entry, name)->GetComponent<engine::Text>()->text();
  }
  // Cells are numbered row by row on a grid 15 wide, so cell = x + 15 * y and runs from 0 to 224.
  // The named marker must exist in the cell even while it is hidden.
  bool Marker(int cell, const char* name) {
    return w_.canvas().rightColumn().minimapContent->GetChild(cell)->Find(name)->activeSelf();
  }

  GameWorld w_;
};

// In battle the bag can be looked at but not changed, apart from putting supplies in the quick
// slots.
TEST_F(PanelTest, BattleDisablesEquipAndDropButKeepsTheQuickSlotButtons) {
  w_.Add(ItemType::WEAPON, 10, 3);
  w_.Add(ItemType::VEHICLE, 11, 2, 1, 20);
  w_.Add(ItemType::CONSUMABLE, 12, 0, 2, 0, ConsumableType::BANDAGE);
  w_.player().State = PlayerState::BATTLE;
  auto& c = w_.canvas();
  c.ChangeMode(UIMode::BATTLE);
  c.ShowInventoryItem(ItemType::WEAPON);
  auto weapon = Entries(c.inventory().itemList.get());
  // Checked with ASSERT because the next lines index the first entry.
  ASSERT_EQ(weapon.size(), 1u);
  EXPECT_FALSE(EntryButton(weapon[0], "Equip")->interactable);
  EXPECT_FALSE(EntryButton(weapon[0], "Drop")->interactable);
  c.ShowInventoryItem(ItemType::VEHICLE);
  EXPECT_FALSE(EntryButton(Entries(c.inventory().vehicleList.get())[0], "VDrop")->interactable);
  c.ShowInventoryItem(ItemType::CONSUMABLE);
  auto consum = Entries(c.inventory().itemList.get());
  EXPECT_TRUE(EntryButton(consum[0], "Slot 1")->interactable);
  EXPECT_FALSE(EntryButton(consum[0], "Drop")->interactable);
  EntryButton(consum[0], "Slot 2")->Press();
  // The request carries the item's index, the slot number and whether it goes on or comes off.
  // Slot 2 is sent as 2, counted from 1 as on the button.
  EXPECT_EQ(w_.requests.calls, std::vector<std::string>{"PlayerEquip(12,2,true)"});
  // Back in the zone the mode change rebuilds the open panel.
  w_.player().State = PlayerState::ZONE;
  c.ChangeMode(UIMode::ZONE);
  // The entries are fetched again because the rebuild replaced them; the pointers in consum belong
  // to the list as it was in battle.
  EXPECT_TRUE(EntryButton(Entries(c.inventory().itemList.get())[0], "Drop")->interactable);
}

TEST_F(PanelTest, QuickSlotButtonsAndDropFollowTheSlotsAndTheBox) {
  w_.Add(ItemType::CONSUMABLE, 12, 0, 2, 0, ConsumableType::BANDAGE);
  w_.Add(ItemType::CONSUMABLE, 13, 0, 1, 0, ConsumableType::LARGE_BOX);
  w_.Add(ItemType::VEST, 14, 4);
  // ConsumeIdx counts from 0 while the buttons count from 1, so element 0 holding item 12 means
  // the bandage sits in Slot 1.
  w_.inv().ConsumeIdx[0] = 12;
  auto& c = w_.canvas();
  c.ShowInventoryItem(ItemType::CONSUMABLE);
  auto e = Entries(c.inventory().itemList.get());
  ASSERT_EQ(e.size(), 2u);  // the vest never shows
  // An item already in a slot cannot be put there again, but it can still go to the other one.
  EXPECT_FALSE(EntryButton(e[0], "Slot 1")->interactable);
  EXPECT_TRUE(EntryButton(e[0], "Slot 2")->interactable);
  EXPECT_TRUE(UI::FindNamed(e[0], "EquipText")->activeSelf());
  EXPECT_EQ(e[0]->GetComponent<engine::Image>()->sprite, c.inventory().sprActiveItem[0]);
  EXPECT_FALSE(UI::FindNamed(e[1], "EquipText")->activeSelf());
  EXPECT_EQ(EntryText(e[0], "Name"), w_.Text("UI_CONSUM_BANDAGE") + " x 2");

  (*w_.player().ActiveItem)[ConsumableType::LARGE_BOX] = 1;
  // Changing ActiveItem does not redraw the panel by itself in this test, so the update is asked
  // for and the entries are read anew.
  c.InventoryUpdate();
  e = Entries(c.inventory().itemList.get());
  // While the large box is active, both slot buttons are off for both supplies, the bandage
  // included. Drop is decided per item, as the next checks show.
  for (engine::Node* entry : e) {
    EXPECT_FALSE(EntryButton(entry, "Slot 1")->interactable);
    EXPECT_FALSE(EntryButton(entry, "Slot 2")->interactable);
  }
  EXPECT_TRUE(EntryButton(e[0], "Drop")->interactable);   // a bandage can go
  EXPECT_FALSE(EntryButton(e[1], "Drop")->interactable);  // the open box cannot
  EntryButton(e[0], "Drop")->Press();
  EXPECT_EQ(w_.requests.calls, std::vector<std::string>{"DropItem(1010,12)"});
}

TEST_F(PanelTest, WornAndUnloadedItemsShowInRed) {
  // The expected name, damage and bullet type come from the game data rather than being written
  // out, so the checks follow the data when it changes.
  const auto svd = GameWorld::Game().GetWeapon(52);
  w_.Add(ItemType::ARMOR, 20, 6, 1, 75);
  w_.Add(ItemType::ARMOR, 21, 6, 1, 74);
  // The bag holds no bullets for this weapon yet, which is what turns its name red below.
  w_.Add(ItemType::WEAPON, 22, 52);
  w_.inv().ArmorIdx = 21;
  auto& c = w_.canvas();
  c.ShowInventoryItem(ItemType::ARMOR);
  auto e = Entries(c.inventory().itemList.get());
  EXPECT_EQ(EntryText(e[0], "Explain"), w_.TextValue("CODE_INV_ARMOR", {"5.0", "75", "75"}));
  // One point below the full 75 is enough to colour the current value: 74 is wrapped in red, while
  // 75 of 75 above stays plain. The maximum is not coloured in either case.
  EXPECT_EQ(EntryText(e[1], "Explain"), w_.TextValue("CODE_INV_ARMOR", {"5.0", "<color=red>74</color>", "75"}));
  EXPECT_EQ(UI::FindNamed(e[1], "Equip")->Find("Text")->GetComponent<engine::Text>()->text(), w_.Text("CODE_INVENTORY_UNEQUIP"));
  EntryButton(e[1], "Equip")->Press();
  EntryButton(e[0], "Equip")->Press();
  // The same button works both ways. The worn armour 21 sends false to come off and the spare 20
  // sends true to go on. Neither press alters ArmorIdx here, as the requests are just recorded.
  EXPECT_EQ(w_.requests.calls, (std::vector<std::string>{"PlayerEquip(21,0,false)", "PlayerEquip(20,0,true)"}));

  c.ShowInventoryItem(ItemType::WEAPON);
  e = Entries(c.inventory().itemList.get());
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(EntryText(e[0], "Name"), "<color=red>" + w_.Text(svd.NameAlias.c_str()) + "</color>");
  EXPECT_NE(EntryText(e[0], "Explain").find(std::to_string(svd.NonMinDamage)), std::string::npos);
  EXPECT_EQ(EntryText(e[0], "Scope"), w_.TextValue("CODE_INV_WEAPON_SCOPE", {"4"}));
  // Bullets of the matching type clear the red from the name, and their count of 30 appears after
  // the bullet's name in the explanation.
  w_.Add(ItemType::BULLET, 23, svd.BulletID, 30);
  c.InventoryUpdate();
  e = Entries(c.inventory().itemList.get());
  EXPECT_EQ(EntryText(e[0], "Name"), w_.Text(svd.NameAlias.c_str()));
  const std::string rounds = w_.Text(GameWorld::Game().GetBullet(svd.BulletID).NameAlias.c_str());
  EXPECT_NE(EntryText(e[0], "Explain").find(rounds + " (30)"), std::string::npos) << "a blank before the count";
}

TEST_F(PanelTest, PanelsAreMutuallyExclusiveAndEscapeClosesThem) {
  auto& c = w_.canvas();
  // One value for each of the map's 25 cells.
  c.ShowMap(std::vector<int32_t>(25, 0));
  EXPECT_TRUE(c.MapShown());
  w_.h().PressChar(U'w');
  EXPECT_FALSE(c.MapShown());
  EXPECT_TRUE(c.InventoryShown());
  EXPECT_TRUE(c.inventory().tabStrip->activeSelf());
  EXPECT_EQ(c.inventory().tabStrip->GetChild(2),
            &c.inventory().btnTabWeapon->node());  // the chosen tab on top
  w_.h().PressChar(U'c');
  // Supplies are shown under a plain title, while weapons have the tab strip, so switching between
  // them must swap the two headers.
  EXPECT_FALSE(c.inventory().tabStrip->activeSelf());
  EXPECT_TRUE(c.inventory().plainTitle->activeSelf());
  c.ShowNPCWarning(5);  // stands apart from the four
  EXPECT_TRUE(c.InventoryShown());
  // Escape closes one thing per press. The warning goes first and leaves the inventory open behind
  // it; the second press closes the inventory.
  w_.h().Press(engine::Key::Escape);
  EXPECT_FALSE(c.creature().npcWarningPanel->activeSelf());
  EXPECT_TRUE(c.InventoryShown());
  w_.h().Press(engine::Key::Escape);
  EXPECT_FALSE(c.InventoryShown());
  // The map button closes an open map instead of asking for one.
  c.ShowMap(std::vector<int32_t>(25, 0));
  w_.h().PressChar(U'm');
  EXPECT_FALSE(c.MapShown());
  EXPECT_TRUE(w_.requests.calls.empty());
}

TEST_F(PanelTest, MinimapRadialSkipsClosedCellsAndClears) {
  // As cell numbers, these closed points are 0, 14 + 15 * 14 = 224 and 7. All three lie on the
  // outer ring, so the marking below would reach them if closed cells were not skipped.
  w_.match().deactiveZone = {{0, 0}, {14, 14}, {7, 0}};
  auto& c = w_.canvas();
  c.MinimapReset();
  // The four numbers are how deep the radiation reaches in from the sides. With 1 each, exactly
  // the outer ring is meant: cell 15 is (0,1), 29 is (14,1) and 220 is (10,14), while 16 is (1,1),
  // the first cell inside.
  c.UpdateMinimapRadial(1, 1, 1, 1);
  EXPECT_FALSE(Marker(0, "Radial"));
  EXPECT_FALSE(Marker(7, "Radial"));
  EXPECT_FALSE(Marker(224, "Radial"));
  EXPECT_TRUE(Marker(1, "Radial"));
  EXPECT_TRUE(Marker(15, "Radial"));    // left column
  EXPECT_TRUE(Marker(29, "Radial"));    // right column
  EXPECT_TRUE(Marker(220, "Radial"));   // bottom row
  EXPECT_FALSE(Marker(16, "Radial"));
  // Zero depth on all sides must also remove the marks left by the call before, since the minimap
  // is not reset in between.
  c.UpdateMinimapRadial(0, 0, 0, 0);
  for (int n = 0; n < 225; ++n) ASSERT_FALSE(Marker(n, "Radial")) << n;
  c.UpdateMinimapRadial(99, 0, 0, 0);  // deeper than the grid: every open cell
  // Cell 223 is (13,14), right beside the closed corner 224. A depth of 99 has to be cut to the
  // grid rather than run past its end.
  EXPECT_TRUE(Marker(224 - 1, "Radial"));
}

TEST_F(PanelTest, MinimapMarkersForMeTeamAerialAndTimedOnes) {
  auto& c = w_.canvas();
  const auto& game = GameWorld::Game();
  // Turns a zone ID into a cell number from the zone's coordinates. It adds neither room offset
  // nor zombie border, so it holds while the offset is {0, 0} and the mode is not ZOMBIE.
  auto cellOf = [&](int32_t id) {
    auto p = game.GetZone(1000, id).Coordinate;
    return p.X + 15 * p.Y;
  };
  w_.match().roomOffset = {0, 0};
  c.UpdateMinimapMe();
  EXPECT_TRUE(Marker(cellOf(1010), "Me"));
  c.UpdateMinimapTeam({1001, 1002});
  EXPECT_TRUE(Marker(cellOf(1001), "Team"));
  // Each team update replaces the one before, so 1001 loses its mark. A teammate in the player's
  // own zone gets no Team mark there.
  c.UpdateMinimapTeam({1010});  // only the player's own zone
  EXPECT_FALSE(Marker(cellOf(1001), "Team"));
  EXPECT_FALSE(Marker(cellOf(1010), "Team"));
  // The first ID is the zone being bombed and gets its own marker; other zones in the list get the
  // plain Aerial one. Passing false at the end takes the marks away.
  c.UpdateMinimapAerial(1003, {1003, 1004}, true);
  EXPECT_TRUE(Marker(cellOf(1003), "Aerial Bomb"));
  EXPECT_FALSE(Marker(cellOf(1004), "Aerial Bomb"));
  EXPECT_TRUE(Marker(cellOf(1004), "Aerial"));
  c.UpdateMinimapAerial(1003, {1003, 1004}, false);
  EXPECT_FALSE(Marker(cellOf(1004), "Aerial"));
  c.UpdateMinimapOther(1005);
  c.UpdateMinimapSupply(1006);
  // The two checks stand on either side of 3 seconds: the People mark is still there at 2.9 and
  // gone at 3.1. The Supply mark outlasts it and is gone by about 15.1.
  w_.h().StepSeconds(2.9);
  EXPECT_TRUE(Marker(cellOf(1005), "People"));
  w_.h().StepSeconds(0.2);
  EXPECT_FALSE(Marker(cellOf(1005), "People"));
  EXPECT_TRUE(Marker(cellOf(1006), "Supply"));
  w_.h().StepSeconds(12);
  EXPECT_FALSE(Marker(cellOf(1006), "Supply"));
}

TEST_F(PanelTest, ZoneConversionAddsTheZombieBorderAndTakesTheRoomOffset) {
  auto& c = w_.canvas();
  // Gives -1 when the canvas finds no cell, so that a point off the grid can be compared like any
  // other result.
  auto index = [&](GameStruct::Point p) {
    engine::Node* cell = c.GetMinimapChild(p);
    return cell ? cell->GetSiblingIndex() : -1;
  };
  EXPECT_EQ(index({0, 0}), 0);
  w_.match().roomOffset = {2, 1};
  // The offset is subtracted first: (5 - 2, 4 - 1) = (3, 3), which is cell 3 + 15 * 3 = 48.
  EXPECT_EQ(index({5, 4}), 3 + 15 * 3);
  EXPECT_EQ(index({1, 4}), -1);  // off the grid: no cell rather than a wrong one
  w_.match().roomOffset = {0, 0};
  w_.player().Mode = GameMode::ZOMBIE;
  // In zombie mode the point moves three cells right and three down, so (0, 0) lands on (3, 3),
  // again cell 48. The offset is back at zero, so the shift comes from the mode alone.
  EXPECT_EQ(index({0, 0}), 48);
}

TEST_F(PanelTest, MapShowsNamesColoursAndRadioMarks) {
  auto& c = w_.canvas();
  // A map value is a zone ID, with 10000 added when the zone is radioactive. So 11010 is zone 1010
  // under radiation, and 10000 is a radioactive cell without a zone. Both -1 and 10000 are drawn
  // as X.
  std::vector<int32_t> list(25, 0);
  list[0] = -1;
  list[1] = 10000;
  list[2] = 10000 + 1010;  // the player's zone inside the red zone
  list[3] = 1010;
  list[4] = 10000 + 1011;
  list[5] = 1011;
  c.ShowMap(list);
  auto cell = [&](int i) { return c.map().mapGrid->GetChild(i); };
  auto text = [&](int i) { return cell(i)->Find("Text")->GetComponent<engine::Text>(); };
  auto radio = [&](int i) { return cell(i)->Find("Radio")->activeSelf(); };
  const std::string own = w_.Text(GameWorld::Game().GetZone(1000, 1010).NameAlias.c_str());
  EXPECT_EQ(text(0)->text(), "X");
  EXPECT_EQ(text(1)->text(), "X");
  EXPECT_TRUE(radio(1));
  // The player's cell carries a glyph, not only a colour; a word too long for
  // the cell is shortened with a mark rather than broken.
  EXPECT_EQ(text(2)->text(), "@\nGwang… Square");
  // Colour combines two facts. The player's own zone is magenta under radiation and blue outside
  // it; another zone is red under radiation and white outside it.
  EXPECT_EQ(text(2)->color, engine::Color::magenta);
  EXPECT_TRUE(radio(2));
  EXPECT_EQ(text(3)->color, engine::Color::RGB(71, 172, 255));
  EXPECT_FALSE(radio(3));
  EXPECT_EQ(text(4)->color, engine::Color::red);
  EXPECT_EQ(text(5)->color, engine::Color::white);
  c.SetZoneName(own);
  EXPECT_EQ(w_.TextAt("Top/Zone"), w_.TextValue("CODE_CURRENT_ZONE", {own}));
}

TEST_F(PanelTest, EffectsAfterDeathAreIgnoredButDeathItselfWorks) {
  auto& c = w_.canvas();
  c.ShowEffect(EffectType::RAIN, true);
  EXPECT_TRUE(c.effects().rainEffect->activeSelf());
  // With health at zero the canvas turns down further effects. DEATH has to be let through all the
  // same, and it also hides the rain that was already showing.
  w_.player().Health = 0;
  c.ShowEffect(EffectType::DEATH, true);
  EXPECT_TRUE(c.effects().deathEffect->activeSelf());
  EXPECT_FALSE(c.effects().rainEffect->activeSelf());
  for (EffectType t : {EffectType::AERIAL, EffectType::RADIO, EffectType::GRENADE, EffectType::SMOKE,
                       EffectType::FLASHBOMB, EffectType::FIREBOMB, EffectType::RAIN})
    c.ShowEffect(t, true);
  for (auto* e : {&c.effects().redEffect, &c.effects().radioEffect, &c.effects().grenadeEffect,
                  &c.effects().smokeEffect, &c.effects().flashEffect, &c.effects().fireEffect,
                  &c.effects().rainEffect})
    EXPECT_FALSE((*e)->activeSelf()) << (*e)->name;
  // Health is still zero here, so hiding the death effect must not depend on the player being
  // alive again.
  c.ShowEffect(EffectType::DEATH, false);
  EXPECT_FALSE(c.effects().deathEffect->activeSelf());
}

TEST_F(PanelTest, RedZoneOffAndOnWithinThreeSecondsKeepsTheRadiation) {
  auto& c = w_.canvas();
  c.ShowEffect(EffectType::RADIO, true);
  // Switching radiation off hides it after 3 seconds, not at once. Switching it on again has to
  // cancel that pending hide.
  c.ShowEffect(EffectType::RADIO, false);
  w_.h().StepSeconds(2);
  c.ShowEffect(EffectType::RADIO, true);
  // Four seconds have passed since the switch-off. The hide due at 3 seconds would have struck by
  // now had it not been cancelled.
  w_.h().StepSeconds(2);
  EXPECT_TRUE(c.effects().radioEffect->activeSelf());
  c.ShowEffect(EffectType::RADIO, false);
  w_.h().StepSeconds(2.9);
  EXPECT_TRUE(c.effects().radioEffect->activeSelf());
  w_.h().StepSeconds(0.2);
  EXPECT_FALSE(c.effects().radioEffect->activeSelf());
}

TEST_F(PanelTest, TimedEffectsHideThemselvesAndOverlaysRecoverAfterDeath) {
  auto& c = w_.canvas();
  c.ShowEffect(EffectType::GRENADE, true);
  EXPECT_TRUE(c.effects().grenadeEffect->activeSelf());
  EXPECT_TRUE(c.effects().grenadeEffect->GetComponent<engine::Particles>()->isPlaying());
  // The grenade effect was shown once and never switched off, so it must have hidden itself within
  // 1.6 seconds.
  w_.h().StepSeconds(1.6);
  EXPECT_FALSE(c.effects().grenadeEffect->activeSelf());
  // A new match clears the death look; the next alert is visible again.
  c.ShowEffect(EffectType::DEATH, false);
  EXPECT_TRUE(c.effects().redEffect->GetComponent<UI::ScreenTint>()->color.invisible());
  // Even with false, AERIAL brings up a short red alert that goes away by itself, unlike the false
  // that ends RADIO or DEATH.
  c.ShowEffect(EffectType::AERIAL, false);
  w_.h().Step();
  EXPECT_TRUE(c.effects().redEffect->activeSelf());
  EXPECT_FALSE(c.effects().redEffect->GetComponent<UI::ScreenTint>()->color.invisible());
  w_.h().StepSeconds(1.5);
  EXPECT_FALSE(c.effects().redEffect->activeSelf());
}

TEST_F(PanelTest, SniperTargetNeedsAmmunitionAndTheListClosesEitherWay) {
  auto& c = w_.canvas();
  // The test brings its own notice component so that it can read textQueue and see which message
  // the refused shot produced.
  auto* notice = w_.h().root().AddChild("Notice")->AddComponent<Platform::Notification>();
  w_.session().notices = notice;
  w_.Add(ItemType::WEAPON, 50, 52);
  w_.inv().WeaponIdx = 50;
  // The stack is of the right bullet type but holds zero rounds, so finding such an item in the
  // bag must not be enough to allow a shot.
  auto ammo = w_.Add(ItemType::BULLET, 51, 4, 0);
  c.ShowTargetList({{0, 3, "<b>Bravo", 1011}, {9, 0, "Charlie", 1012}});
  auto targets = Entries(c.sniper().sniperList.get());
  ASSERT_EQ(targets.size(), 2u);
  // Names are shown with markup off, so the tag in this target's name appears as plain characters
  // and cannot style the list.
  EXPECT_FALSE(UI::FindNamed(targets[0], "Text")->GetComponent<engine::Text>()->richText);
  targets[0]->GetComponent<engine::Button>()->Press();
  EXPECT_TRUE(w_.requests.calls.empty());
  EXPECT_FALSE(c.sniper().sniperPanel->activeSelf());
  ASSERT_FALSE(notice->textQueue.empty());
  EXPECT_EQ(notice->textQueue.back(), w_.Text("CODE_SNIPER_AMMO"));
  // The returned pointer is the item in the bag itself, so changing its count is enough to load
  // the rifle.
  ammo->Count = 5;
  c.ShowTargetList({{9, 0, "Charlie", 1012}});
  Entries(c.sniper().sniperList.get())[0]->GetComponent<engine::Button>()->Press();
  // The request repeats the target's own numbers, 9, 0 and 1012, from the entry that was pressed.
  EXPECT_EQ(w_.requests.calls, std::vector<std::string>{"SniperAttack(9,0,1012)"});
}

TEST_F(PanelTest, CreatureInfoKeepsNumbersAndLocalizesKeys) {
  auto& c = w_.canvas();
  const auto& game = GameWorld::Game();
  GameStruct::NPC npc = game.GetNPC(game.npcData.begin()->first);
  // A copy, taken before the loop alters the shared description, which keeps the original
  // parameter for the restore at the end of each round.
  auto desc = game.GetNPCDesc(npc.DescID);
  // Parameter 6 is tried once as a plain number, which must appear unchanged, and once as a text
  // key, which must be translated.
  for (const std::string& six : {std::string("1.5"), desc.Parameter[0]}) {
    // The game data is shared and read-only through its getter, hence the cast. The checks below
    // use EXPECT, which does not leave the loop, so the restoring line is reached even when one
    // fails.
    auto& stored = const_cast<GameStruct::NPCDesc&>(game.GetNPCDesc(npc.DescID));
    stored.Parameter[6] = six;
    c.ShowNPCInfo(npc);
    std::vector<std::string> v;
    for (int i = 0; i < 8; ++i) v.push_back(w_.Text(desc.Parameter[static_cast<std::size_t>(i)].c_str()));
    // An empty parameter 5 has to stay blank in the final text instead of going through the
    // translation.
    if (desc.Parameter[5].empty()) v[5] = "";
    v[6] = six == "1.5" ? "1.5" : w_.Text(six.c_str());
    EXPECT_EQ(c.creature().npcInfoText->text(), w_.TextValue(desc.Desc.c_str(), v));
    EXPECT_TRUE(c.creature().npcInfoPanel->activeSelf());
    stored.Parameter[6] = desc.Parameter[6];
  }
}

TEST_F(PanelTest, TryOnTwoWarningsSendsOnlyTheSecondCreature) {
  auto& c = w_.canvas();
  c.ShowNPCWarning(3);
  c.ShowNPCWarning(8);
  // The warning is titled as a warning, not as the creature's information.
  EXPECT_EQ(c.creature().npcWarningPanel->Find("Title")->GetComponent<engine::Text>()->text(),
            w_.Text("UI_NPC_WARNING_TITLE"));
  // Showing the second warning must replace the button's action rather than add to it; otherwise
  // this one press would send NPCBattle(3) as well.
  c.creature().npcTryButton->Press();
  EXPECT_EQ(w_.requests.calls, std::vector<std::string>{"NPCBattle(8)"});
  EXPECT_FALSE(c.creature().npcWarningPanel->activeSelf());
}

TEST_F(PanelTest, ResultWaitsForTheLogThenReturnsToTheLobby) {
  auto& c = w_.canvas();
  int reviews = 0, menus = 0;
  c.lobbyReview = [&] { ++reviews; };
  c.lobbyShowPageMenu = [&] { ++menus; };
  // Hidden first, so that finding it active at the end shows that leaving the result brought it
  // up.
  w_.lobby().SetActive(false);
  w_.match().isDeath = w_.match().isEnd = true;
  std::string longLine(900, 'a');  // about 27 s of typing
  w_.log().AddText(longLine);
  // Taken right before the popup is asked for, because the 3-second steps are counted from that
  // moment.
  const double t0 = w_.h().stage().time();
  c.ShowResultPopup("killed by Bravo", true);
  // Just past the first step. The log is still typing, so the result has to wait for a later one.
  w_.h().StepSeconds(3.05);
  EXPECT_FALSE(c.result().resultPanel->activeSelf());
  ASSERT_GT(w_.log().Remaining(), 0);
  while (w_.log().Remaining() > 0) w_.h().Step();
  const double idleAt = w_.h().stage().time();
  // The 10-second limit covers several steps and ends the loop even if the panel stays away, so
  // the test fails at the ASSERT instead of hanging.
  while (!c.result().resultPanel->activeSelf() && w_.h().stage().time() < idleAt + 10)
    w_.h().Step();
  ASSERT_TRUE(c.result().resultPanel->activeSelf());
  // Shown on a 3-second step, never in between.
  const double shownAfter = w_.h().stage().time();
  // The remainder is how far past a multiple of 3 the panel came up. The tiny addition keeps a
  // time just under a multiple, such as 29.9999999, from giving nearly 3; with it the remainder is
  // close to 0. A panel at 31 would give 1 and fail.
  EXPECT_NEAR(std::fmod(shownAfter - t0 + 1e-6, 3.0), 0.0, 0.05);
  EXPECT_TRUE(c.result().resultDeath->activeSelf());
  EXPECT_FALSE(c.result().resultWin->activeSelf());
  EXPECT_EQ(c.result().resultDeathText->text(), "killed by Bravo");
  // It stays until the player presses a key.
  w_.h().StepSeconds(30);
  EXPECT_TRUE(c.node().activeSelf());
  EXPECT_EQ(menus, 0);
  w_.h().Press(engine::Key::Enter);
  w_.h().Step(2);
  EXPECT_FALSE(c.node().activeSelf());
  EXPECT_TRUE(w_.lobby().activeSelf());
  EXPECT_EQ(w_.player().State, PlayerState::LOBBY);
  EXPECT_FALSE(w_.match().isDeath);
  EXPECT_FALSE(w_.match().isEnd);
  // Both callbacks run exactly once for one return to the lobby, after the key and not when the
  // result appears.
  EXPECT_EQ(reviews, 1);
  EXPECT_EQ(menus, 1);
}

TEST_F(PanelTest, WinResultShowsTheWinText) {
  auto& c = w_.canvas();
  // The second argument picks the look: true shows the death panel, false the winning one with the
  // text as its detail.
  c.ShowResultPopup("20 players", false);
  w_.h().StepSeconds(3.1);
  ASSERT_TRUE(c.result().resultPanel->activeSelf());
  EXPECT_FALSE(c.result().resultDeath->activeSelf());
  EXPECT_EQ(c.result().resultWinDetail->text(), "20 players");
  EXPECT_EQ(c.result().resultWinContent->text(), w_.Text("CODE_GAME_WIN"));
}

}  // namespace

namespace {

// Cells drawn by the weather: its glyphs, or text recoloured by it.
int WeatherCells(const engine::Surface& s) {
  // Converted to the 24-bit form in which a painted cell stores its colour, so the two can be
  // compared directly.
  const std::uint32_t colours[] = {engine::Color::RGB(110, 150, 255).ToRgb24(), engine::Color::RGB(220, 200, 40).ToRgb24(),
                                   engine::Color::RGB(184, 160, 0).ToRgb24()};
  int n = 0;
  // A cell counts once even if both its colour and its glyph match. The colours catch text that
  // the weather has tinted without replacing its characters.
  for (const engine::Cell& cell : s.cells())
    if (std::find(std::begin(colours), std::end(colours), cell.fg) != std::end(colours) || cell.ch == U'╷' ||
        cell.ch == U'˙' || cell.ch == U'☢')
      ++n;
  return n;
}

TEST_F(PanelTest, NothingOfTheWeatherOutlivesTheMatch) {
  auto& c = w_.canvas();
  w_.lobby().rectTransform().SetStretch(0, 0, 0, 0);
  // The lobby fills the screen with known text, so anything left over it would show up in the
  // comparison further down.
  w_.lobby().AddComponent<engine::Text>("Lobby\nRankings\nMessenger");
  w_.lobby().SetActive(false);
  w_.log().AddText("The rain falls on the square.");
  c.ShowEffect(EffectType::RAIN, true);
  c.ShowEffect(EffectType::RADIO, true);
  w_.h().StepSeconds(2);
  // Proves that the counter sees the weather at all; without this, the zero counts below would
  // mean nothing.
  ASSERT_GT(WeatherCells(w_.h().Paint()), 0) << w_.h().Screen();

  // Won with the rain on; the server goes on reporting weather after the end.
  w_.match().isEnd = true;
  c.ShowResultPopup("20 players", false);
  w_.h().StepSeconds(UI::CanvasGame::RESULT_STEP + 0.1);
  ASSERT_TRUE(c.result().resultPanel->activeSelf());
  // Late reports must not bring the weather back over the result, nor may the rain and radiation
  // that were already on stay visible.
  c.ShowEffect(EffectType::RAIN, true);
  c.ShowEffect(EffectType::SMOKE, true);
  w_.h().StepSeconds(1);
  EXPECT_EQ(WeatherCells(w_.h().Paint()), 0) << w_.h().Screen();
  EXPECT_NE(w_.h().Screen().find("20 players"), std::string::npos);

  // The result has been up for about a second by now, so the key counts. One pressed just as the
  // panel appears would be ignored.
  w_.h().PressChar(U'q');
  w_.h().StepSeconds(1);
  ASSERT_TRUE(w_.lobby().activeSelf());
  EXPECT_EQ(WeatherCells(w_.h().Paint()), 0) << w_.h().Screen();
  // The expected text is exactly 24 characters long, 5 + 1 + 8 + 1 + 9 with the two line breaks,
  // and must start at the top left corner.
  EXPECT_EQ(w_.h().Screen().substr(0, 24), "Lobby\nRankings\nMessenger");

  // The next match starts clear and shows rain again.
  w_.Show();
  EXPECT_FALSE(c.effects().rainEffect->activeSelf());
  c.ShowEffect(EffectType::RAIN, true);
  // The block on effects after the end belongs to that match alone and must be lifted when the
  // screen is shown again.
  EXPECT_TRUE(c.effects().rainEffect->activeSelf());
}

TEST_F(PanelTest, TheResultStaysUntilAKeyAndThatKeyReachesNothingUnderIt) {
  auto& c = w_.canvas();
  w_.lobby().SetActive(false);
  w_.match().isEnd = true;
  // Keys before the result shows are the game's, and do not dismiss it.
  c.ShowResultPopup("7 players", false);
  // This key comes before the panel is up, so it must be neither remembered nor used to close the
  // result later.
  w_.h().PressChar(U'q');
  w_.h().StepSeconds(UI::CanvasGame::RESULT_STEP + 0.1);
  ASSERT_TRUE(c.result().resultPanel->activeSelf());
  w_.h().StepSeconds(60);
  EXPECT_TRUE(c.result().resultPanel->activeInHierarchy()) << "no key, no lobby";
  EXPECT_FALSE(w_.lobby().activeSelf());
  const std::string screen = w_.h().Screen();
  EXPECT_NE(screen.find("7 players"), std::string::npos) << screen;
  EXPECT_NE(screen.find(UI::Localize("UI_RESULT_ANY_KEY")), std::string::npos) << screen;

  // The skill's key: it leaves the result and uses nothing.
  w_.requests.calls.clear();
  // During a match this key sends SkillUse(0,0). The list was cleared just before, so a single
  // entry would show that the key also reached the game beneath.
  w_.h().PressChar(U's');
  w_.h().StepSeconds(1);
  EXPECT_TRUE(w_.lobby().activeSelf());
  EXPECT_FALSE(c.node().activeSelf());
  // The message after the check is built when the check fails, so front() is not called on the
  // empty list of a passing run.
  EXPECT_TRUE(w_.requests.calls.empty()) << w_.requests.calls.front();
}

}  // namespace
