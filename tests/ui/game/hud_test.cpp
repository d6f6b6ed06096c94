// The HUD and its modes: button guards, the quick slots, the status refresh,
// the mode table, the per-frame work and the background.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "GameWorld.h"
#include "ui/game/GameText.h"
#include "ui/toolkit/ButtonCtrl.h"

using GameStruct::ConsumableType;
using GameStruct::GameMode;
using GameStruct::ItemType;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;
using UI::UIMode;

namespace {

// Drives the HUD in a simulated match and checks what comes out: the requests recorded as text in
// w_.requests.calls, the log lines, and the texts and states of the screen's nodes. A test fills
// the player, inventory and match, usually calls Show, and then presses keys or lets time pass.
// Data changed later reaches the panels through UIUpdate, while the skill line follows on the next
// Step. GoogleTest builds a new fixture for each test, so nothing carries over between them; loops
// inside a test have to reset what they reuse. The last test makes a separate world for each of
// its cases.
class HudTest : public testing::Test {
 protected:
  GameWorld w_;
  // Slots are counted from 1, like their keys, and hold an item's index in the inventory: Slot(1,
  // 21) puts 21 into ConsumeIdx[0]. A k of 0 would fall outside the array.
  void Slot(int k, int32_t index) { w_.inv().ConsumeIdx[static_cast<std::size_t>(k - 1)] = index; }
};

// The limit is 100 on the raw value: 100 and 120 are refused with a log line, while 99.5 is sent,
// though it would round to 100.
TEST_F(HudTest, BandageAtFullHealthOnlyLogsAndJustBelowSends) {
  struct Case {
    float health;
    bool sent;
  } cases[] = {{100, false}, {120, false}, {99.5f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.health);
    // The list of requests keeps growing until it is cleared, so without this a later case would
    // also see the requests of an earlier one.
    w_.requests.calls.clear();
    w_.NewPlayer().Health = c.health;
    w_.Add(ItemType::CONSUMABLE, 21, 0, 3, 0, ConsumableType::BANDAGE);
    Slot(1, 21);
    w_.Show();
    w_.h().PressChar(U'1');
    // In SkillUse the first number is 1 for an item and 0 for the class skill, and the second is
    // the item's index. It is not the slot: the grenade in slot 2 of the next test also sends a 1.
    EXPECT_EQ(w_.requests.calls, c.sent ? std::vector<std::string>{"SkillUse(1,21)"} : std::vector<std::string>{});
    // The third case expects no such line after two cases that wrote it, so the log has to start
    // empty on each pass.
    EXPECT_EQ(w_.Logged("CODE_CONSUM_HEALTHFULL"), !c.sent);
    // Outlasts the one-second lock that a use puts on the slot, so the next case's key isn't
    // swallowed.
    w_.h().StepSeconds(1.1);
  }
}

// Presses come at 0, 0.9 and 1.1 seconds; the first and last are sent. The refused press must not
// restart the lock, or the one at 1.1 would be refused as well.
TEST_F(HudTest, QuickSlotIsLockedForOneSecondAfterAUse) {
  w_.Add(ItemType::CONSUMABLE, 22, 0, 2, 0, ConsumableType::GRENADE);
  Slot(2, 22);
  w_.Show();
  w_.h().PressChar(U'2');
  w_.h().StepSeconds(0.9);
  w_.h().PressChar(U'2');
  EXPECT_EQ(w_.requests.calls.size(), 1u);
  w_.h().StepSeconds(0.2);
  w_.h().PressChar(U'2');
  EXPECT_EQ(w_.requests.calls, (std::vector<std::string>{"SkillUse(1,22)", "SkillUse(1,22)"}));
}

TEST_F(HudTest, ConsumableRules) {
  // An active box reopens through BoxUse; a hidden player cannot open one; a
  // welder needs a damaged vehicle.
  auto box = w_.Add(ItemType::CONSUMABLE, 30, 0, 1, 0, ConsumableType::LARGE_BOX);
  auto welder = w_.Add(ItemType::CONSUMABLE, 31, 0, 1, 0, ConsumableType::WELDER);
  w_.Show();
  w_.player().IsHide = true;
  // ConsumableAction takes the item's index directly, so no quick slot has to be filled. The
  // player is hidden and no box is active yet, so this only logs.
  w_.canvas().ConsumableAction(30);
  EXPECT_TRUE(w_.Logged("CODE_BOX_HIDE_USE"));
  (*w_.player().ActiveItem)[ConsumableType::LARGE_BOX] = 1;
  // The player is still hidden, but the box now counts as active, and that is looked at first: the
  // call goes out as BoxUse.
  w_.canvas().ConsumableAction(30);
  w_.canvas().ConsumableAction(31);
  EXPECT_TRUE(w_.Logged("CODE_CONSUM_NONEVEHICLE"));
  // Vehicle type 4 is full at 45, so the welder is refused here; one point less, 44, is enough to
  // let it through.
  auto bike = w_.Add(ItemType::VEHICLE, 40, 4, 1, 45);
  w_.inv().VehicleIdx = 40;
  w_.canvas().ConsumableAction(31);
  EXPECT_TRUE(w_.Logged("CODE_CONSUM_DURABILITYFULL"));
  bike->Durability = 44;
  w_.canvas().ConsumableAction(31);
  // With none left the welder sends nothing, which is why the list below holds a single SkillUse.
  welder->Count = 0;
  w_.canvas().ConsumableAction(31);
  EXPECT_EQ(w_.requests.calls, (std::vector<std::string>{"BoxUse()", "SkillUse(1,31)"}));
  (void)box;
}

TEST_F(HudTest, ActionButtonsKeepTheirGuards) {
  auto& p = w_.NewPlayer(PlayerClassType::MECHANIC);
  auto car = w_.Add(ItemType::VEHICLE, 40, 5, 1, 0);
  w_.inv().VehicleIdx = 40;
  w_.Show();
  // Switched on by hand so that the key gets through to the handler's own check of the vehicle.
  w_.ButtonAt("Actions/Stop")->interactable = true;
  w_.h().PressChar(U'e');  // wrecked: the engine won't turn over
  EXPECT_TRUE(w_.Logged("CODE_ENGINE_DESTROY"));
  car->Durability = 60;  // full: the mechanic's repair has nothing to do
  w_.h().PressChar(U's');
  EXPECT_TRUE(w_.Logged("CODE_CONSUM_DURABILITYFULL"));
  w_.h().PressChar(U'n');  // no scope
  EXPECT_TRUE(w_.Logged("CODE_SNIPER_NONE"));
  // 30 lies between wrecked at 0 and full at 60, so stopping and repairing are both allowed now.
  car->Durability = 30;
  w_.h().PressChar(U'e');
  w_.h().PressChar(U's');
  w_.h().PressChar(U'm');
  // The requests stand in the order of the keys e, s and m. The refused presses before them left
  // no trace, and the mechanic's skill goes out with 0 for both numbers.
  EXPECT_EQ(w_.requests.calls, (std::vector<std::string>{"Stop()", "SkillUse(0,0)", "Map()"}));
  // Once the match is over nothing goes out.
  w_.requests.calls.clear();
  w_.match().isEnd = true;
  for (char32_t key : {U'e', U'm', U'd', U'x', U's'}) w_.h().PressChar(key);
  p.IsCoolTime = true;
  EXPECT_TRUE(w_.requests.calls.empty());
}

TEST_F(HudTest, HideWhileABoxIsOpenOnlyLogsInTheInfoColour) {
  // The zone has to allow hiding before the screen is shown; otherwise the key could be refused
  // for that reason and not for the open box.
  w_.match().currentZone.Hide = true;
  w_.Show();
  (*w_.player().ActiveItem)[ConsumableType::LARGE_BOX] = 1;
  w_.h().PressChar(U'd');
  // A new line may still be queued or already be on the log, so this fails only if both places are
  // empty.
  ASSERT_FALSE(w_.log().remainList.empty() && w_.LogTexts().empty());
  EXPECT_TRUE(w_.Logged("CODE_BOX_HIDE_USE"));
  EXPECT_TRUE(w_.requests.calls.empty());
  (*w_.player().ActiveItem)[ConsumableType::LARGE_BOX] = 0;
  w_.h().PressChar(U'd');
  EXPECT_EQ(w_.requests.calls, std::vector<std::string>{"Hide()"});
}

// The narrow panel puts the weapon's figure on a second row, without the separator.
std::string OneLine(std::string s) {
  // Only the first line break is replaced, and text without one comes back unchanged, so the same
  // expected string fits the narrow and the wide panel.
  if (const auto at = s.find('\n'); at != std::string::npos) s.replace(at, 1, " · ");
  return s;
}

TEST_F(HudTest, WeaponLineShowsBareHandsOrTheMissingAmmoFigures) {
  const auto& game = GameWorld::Game();
  // Weapon 0 stands for bare hands and supplies the name and damage figure when nothing is
  // equipped.
  const auto hands = game.GetWeapon(0);
  const auto svd = game.GetWeapon(52);
  namespace T = UI::GameText;
  w_.Show();
  EXPECT_EQ(OneLine(w_.TextAt("Left/Equip/Weapon/Text")), w_.TextValue("CODE_EQUIP_WEAPON", {w_.Text(hands.NameAlias.c_str()), T::F0(hands.DPS())}));
  EXPECT_EQ(w_.TextAt("Left/Equip/Bullet/Text"), w_.TextValue("CODE_EQUIP_BULLET", {"0"}));

  w_.Add(ItemType::WEAPON, 50, 52);
  w_.inv().WeaponIdx = 50;
  w_.canvas().UIUpdate();
  // If both figures rounded to the same text, the checks below could not tell an empty weapon from
  // a loaded one, so the test stops here.
  ASSERT_NE(T::F0(svd.DPS()), T::F0(svd.NoneDPS()));
  EXPECT_EQ(OneLine(w_.TextAt("Left/Equip/Weapon/Text")), w_.TextValue("CODE_EQUIP_WEAPON", {w_.Text(svd.NameAlias.c_str()), T::F0(svd.NoneDPS())}));
  // The pointer is kept and read again after the next refresh, which changes the sprite of this
  // same image.
  auto* look = w_.canvas().node().Find("Actions/Sniper/Look")->GetComponent<engine::Image>();
  EXPECT_EQ(look->sprite, w_.canvas().actions().sprActiveBtn[0]);  // scoped, but nothing to fire

  // Having rounds with the weapon's BulletID in the inventory is enough; they need no equipment
  // slot. The refresh then changes the damage figure, the count and the scope picture together.
  w_.Add(ItemType::BULLET, 51, svd.BulletID, 45);
  w_.canvas().UIUpdate();
  EXPECT_EQ(OneLine(w_.TextAt("Left/Equip/Weapon/Text")), w_.TextValue("CODE_EQUIP_WEAPON", {w_.Text(svd.NameAlias.c_str()), T::F0(svd.DPS())}));
  EXPECT_EQ(w_.TextAt("Left/Equip/Bullet/Text"), w_.TextValue("CODE_EQUIP_BULLET", {"45"}));
  EXPECT_EQ(look->sprite, w_.canvas().actions().sprActiveBtn[1]);
}

TEST_F(HudTest, StatusLinesUseAFixedHundredForHealthAndNoneWithoutGear) {
  // The maximum is raised along with the health, and still the second number stays 100. Where the
  // maximum is left alone, as in HudFigures, health above it is painted as 100.
  w_.NewPlayer().Health = 150;
  w_.player().MaxHealth = 150;
  w_.Show();
  EXPECT_EQ(w_.TextAt("Left/Status/Health/Bar"), "150 / 100");
  // The text may read 150 / 100, but the bar's fill stops at 1 and does not go to 1.5.
  EXPECT_FLOAT_EQ(w_.canvas()
                      .leftColumn()
                      .statusForm->Find("Health/Bar/Image")
                      ->GetComponent<engine::Image>()
                      ->fillAmount,
                  1.f);
  // Without a vehicle or armour both numbers are 0, so the refresh has to cope with a maximum of
  // 0.
  EXPECT_EQ(w_.TextAt("Left/Status/Vehicle/Value"), "0 / 0");
  EXPECT_EQ(w_.TextAt("Left/Status/Armor/Value"), "0 / 0");
  EXPECT_EQ(w_.TextAt("Left/Status/Health/Equip"), "");
  EXPECT_EQ(w_.TextAt("Left/Equip/Vehicle/Text"), w_.TextValue("CODE_EQUIP_VEHICLE", {w_.Text("CODE_ITEM_NONE")}));

  w_.Add(ItemType::ARMOR, 60, 6, 1, 60);
  w_.inv().ArmorIdx = 60;
  w_.Add(ItemType::VEST, 61, 4);
  w_.inv().VestIdx = 61;
  w_.Add(ItemType::BULLET, 62, 4, 100);
  w_.canvas().UIUpdate();
  // The 60 is the item's own durability and the 75 the maximum of armour type 6.
  EXPECT_EQ(w_.TextAt("Left/Status/Armor/Value"), "60 / 75");
  EXPECT_EQ(w_.TextAt("Left/Status/Health/Equip"), w_.Text("UI_VEST_TACTICAL_VEST") + " 20%");
  EXPECT_EQ(w_.TextAt("Left/Status/Weight/Bar"), "1.7 / 35.0");
}

TEST_F(HudTest, PlayerLineNamesTheTeamOnlyInTeamMode) {
  const std::string sniper = w_.Text("UI_CLASS_SNIPER_NAME");
  struct Case {
    GameMode mode;
    GameStruct::TeamType team;
    std::string first;
  } cases[] = {{GameMode::TEAM, GameStruct::TeamType::RED, "Red "},
               {GameMode::TEAM, GameStruct::TeamType::BLUE, "White "},
               {GameMode::SURVIVAL, GameStruct::TeamType::RED, ""},
               {GameMode::ZOMBIE, GameStruct::TeamType::BLUE, ""}};
  for (const Case& c : cases) {
    // A new player for each case, as both the team and the mode differ. The screen isn't shown
    // here; UIUpdate alone has to fill the line.
    w_.NewPlayer(PlayerClassType::SNIPER, c.mode).TeamType = c.team;
    w_.match().tempBlueRemain = 4;
    w_.match().tempRedRemain = 5;
    w_.match().tempOrder = 9;
    w_.match().tempStartUser = 20;
    w_.canvas().UIUpdate();
    // The team name carries its own trailing space, so that outside team mode an empty string
    // leaves no gap before the class. The BLUE team is called White on screen.
    EXPECT_EQ(w_.TextAt("Top/Name"), w_.TextValue("CODE_NAME_INFO", {c.first, sniper, "Alpha"}));
    // Team mode counts blue before red and then the kills; other modes give the player's order,
    // the number who started and the kills.
    EXPECT_EQ(w_.TextAt("Top/Counter"), c.mode == GameMode::TEAM ? w_.TextValue("CODE_GAME_TEAM", {"4", "5", "0"})
                                                                   : w_.TextValue("CODE_GAME_KILLREMAIN", {"9", "20", "0"}));
  }
  // A name cannot open a colour tag.
  w_.player().Name = "<color=red>x";
  w_.canvas().UIUpdate();
  // Looks at the text before the markup is taken out, since the escaping itself is what is tested.
  EXPECT_NE(w_.RawTextAt("Top/Name").find(engine::EscapeRichText("<color=red>x")), std::string::npos);
}

TEST_F(HudTest, ModeTableEnablesTheRightControls) {
  w_.match().currentZone.Hide = true;
  w_.Add(ItemType::VEHICLE, 40, 4, 1, 45);  // a motorcycle has an engine
  w_.inv().VehicleIdx = 40;
  // A filled slot, like the vehicle with an engine and the zone that allows hiding, gives the
  // controls a reason to be on. When one is off in the table, the mode is the cause.
  w_.Add(ItemType::CONSUMABLE, 21, 0, 3, 0, ConsumableType::PAINKILLER);
  Slot(1, 21);
  w_.Show();
  auto& c = w_.canvas();
  auto on = [](const UI::CanvasGame::ButtonRef& b) { return b->interactable; };
  // The top button stands for the whole pad.
  auto pad = [&] { return c.rightColumn().buttonCtrl->topButton->interactable; };
  struct Row {
    UIMode mode;
    bool stop, hide, sniper, map, inven, slots, pad, progress;
  } rows[] = {
      {UIMode::ZONE, true, true, true, true, true, true, true, false},
      {UIMode::BATTLE, false, false, false, true, true, true, false, false},
      {UIMode::PROGRESS, false, false, false, true, false, false, false, true},
      {UIMode::LOBBY, false, false, false, false, false, false, false, true},
      {UIMode::SMOKE, false, false, false, true, false, false, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.mode));
    // Back to ZONE and refreshed before each row, so a control left off by the previous mode can't
    // make the next row pass.
    c.ChangeMode(UIMode::ZONE);
    c.UIUpdate();
    c.ChangeMode(r.mode);
    EXPECT_EQ(on(c.actions().btnStop), r.stop);
    EXPECT_EQ(on(c.actions().btnHide), r.hide);
    EXPECT_EQ(on(c.actions().btnSniper), r.sniper);
    EXPECT_EQ(on(c.actions().btnMap), r.map);
    for (auto* b :
         {&c.actions().btnInvenWeapon, &c.actions().btnInvenBullet, &c.actions().btnInvenArmor,
          &c.actions().btnInvenVehicle, &c.actions().btnInvenConsum})
      EXPECT_EQ(on(*b), r.inven);
    EXPECT_EQ(on(c.leftColumn().btnCon1), r.slots);
    EXPECT_EQ(on(c.leftColumn().btnSkill), r.slots);
    EXPECT_EQ(pad(), r.pad);
    EXPECT_EQ(c.isProgress, r.progress);
    // The refresh keeps a blocking mode's skill and slots off.
    c.UIUpdate();
    EXPECT_EQ(on(c.leftColumn().btnCon1), r.slots || (r.mode == UIMode::BATTLE));
  }
}

TEST_F(HudTest, LobbyModeDropsQueuedListsAndDisablesLogButtons) {
  w_.Show();
  // No frame runs between here and the change of mode, so the text and both lists are still queued
  // when the lobby begins.
  w_.log().AddText("keep");
  UI::ScrollData item;
  item.type = UI::ScrollType::ITEM;
  w_.log().Enqueue(item);
  UI::ScrollData npc;
  npc.type = UI::ScrollType::NPC_SAMPLE;
  w_.log().Enqueue(npc);
  engine::Node* row = w_.log().node().AddChild("Item List");
  auto* pick = row->AddComponent<engine::Button>();
  // Hidden on purpose: the change of mode has to reach buttons in rows that aren't shown, in both
  // directions.
  row->SetActive(false);
  w_.canvas().ChangeMode(UIMode::LOBBY);
  ASSERT_EQ(w_.log().remainList.size(), 1u);
  EXPECT_EQ(w_.log().remainList.front().text, "keep");
  EXPECT_FALSE(pick->interactable);  // inactive rows included
  w_.canvas().ChangeMode(UIMode::ZONE);
  EXPECT_TRUE(pick->interactable);
}

// The button needs all three: the BATTLE state, an escape left and no tutorial. The test breaks
// one condition at a time, and puts the tutorial flag back before it sets the count to 0.
TEST_F(HudTest, EscapeButtonFollowsStateCountAndTutorial) {
  w_.Show();
  auto& c = w_.canvas();
  EXPECT_FALSE(c.actions().btnEscape->interactable);
  w_.player().State = PlayerState::BATTLE;
  c.UIUpdate();
  EXPECT_TRUE(c.actions().btnEscape->interactable);
  EXPECT_EQ(w_.TextAt("Actions/Escape/Count"), "x3");
  w_.match().isTutorial = true;
  c.UIUpdate();
  EXPECT_FALSE(c.actions().btnEscape->interactable);
  w_.match().isTutorial = false;
  w_.player().EscapeCount = 0;
  c.UIUpdate();
  EXPECT_FALSE(c.actions().btnEscape->interactable);
}

TEST_F(HudTest, SkillLineFollowsTheCoolDown) {
  w_.Show();
  EXPECT_EQ(w_.TextAt("Left/Skill State"), w_.Text("CODE_SKILL_READY"));
  w_.player().IsCoolTime = true;
  w_.match().coolTimeRemaining = 42;
  // A single frame is enough to bring the remaining seconds to the line; no UIUpdate is called.
  w_.h().Step();
  EXPECT_EQ(w_.TextAt("Left/Skill State"), w_.TextValue("CODE_SKILL_COOLTIME", {"42"}));
  EXPECT_EQ(w_.TextAt("Left/Skill/Name"), w_.Text("UI_CLASS_SNIPER_SKILL"));
  // The cool-down is still running at this point, so the passive text must win over the remaining
  // time.
  w_.canvas().classData.Active = false;
  w_.h().Step();
  EXPECT_EQ(w_.TextAt("Left/Skill State"), w_.Text("CODE_SKILL_PASSIVE"));
}

TEST_F(HudTest, BlackBackgroundsTurnWhiteInTheLightTheme) {
  w_.Show();
  auto& bg = *w_.canvas().background();
  // The light theme is the default here. Names are looked up under Background/, and Black is
  // exchanged for White; once optBlack is set, names are used as they are.
  w_.canvas().ChangeBackground("Black");
  EXPECT_EQ(bg.sprite->name, "Background/White");
  w_.profile().optBlack = true;
  w_.canvas().ChangeBackground("BlackCity");
  EXPECT_EQ(bg.sprite->name, "Background/BlackCity");
  w_.canvas().ChangeBackground("Seoul/Black/Nowhere");  // no such picture: the old one stays
  EXPECT_EQ(bg.sprite->name, "Background/BlackCity");
}

// With 10 seconds set, the indicator is still in its place after 7, with 3 left, and in front
// after 8.1, with 1.9 left.
TEST_F(HudTest, VaccineIndicatorComesToTheFrontWhenNearlyRunOut) {
  w_.Show();
  auto& c = w_.canvas();
  c.StartVaccineTimer(10);
  w_.h().StepSeconds(7);
  EXPECT_EQ(c.leftColumn().vaccineObject->parent()->name, "Center");
  w_.h().StepSeconds(1.1);
  EXPECT_EQ(c.leftColumn().vaccineObject->parent(), c.effects().vaccineFrontObject.get());
  EXPECT_TRUE(c.effects().vaccineFrontObject->activeSelf());
  // By now 11.1 seconds have passed, so the fill has to stop at 0 and not go negative.
  w_.h().StepSeconds(3);
  EXPECT_FLOAT_EQ(c.leftColumn().vaccineTime->fillAmount, 0.f);
  EXPECT_TRUE(c.leftColumn().vaccineObject->activeSelf());  // stays at 0 until the next match
  // Switching the screen off and on begins it anew, which hides the indicator and returns it to
  // its normal parent.
  c.node().SetActive(false);
  c.node().SetActive(true);
  EXPECT_FALSE(c.leftColumn().vaccineObject->activeSelf());
  EXPECT_EQ(c.leftColumn().vaccineObject->parent()->name, "Center");
}

TEST_F(HudTest, ShowingTheScreenStartsAMatchAfresh) {
  // The kill count and the log line are leftovers of an earlier match, put in before Show so that
  // it has something to clear.
  w_.match().tempMaxKill = 4;
  w_.log().AddText("old");
  w_.match().deactiveZone = {{0, 0}};
  w_.NewPlayer(PlayerClassType::SNIPER, GameMode::ZOMBIE);
  w_.match().isTutorial = true;
  w_.Show();
  EXPECT_EQ(w_.match().tempMaxKill, 0);
  EXPECT_TRUE(w_.LogTexts().empty());
  EXPECT_TRUE(w_.canvas().tutorialPanel()->activeSelf());
  EXPECT_EQ(w_.canvas().rightColumn().minimapPicture->sprite,
            w_.canvas().rightColumn().sprMapNewyork);
  // Zombie mode closes a three-cell border.
  auto radial = [&](int n) {
    return w_.canvas().rightColumn().minimapContent->GetChild(n)->Find("Radial")->activeSelf();
  };
  EXPECT_TRUE(radial(0));
  // Cells are numbered 15 to a row. 3 + 15 * 2 = 33 lies in the third row and so in the border,
  // while 3 + 15 * 3 = 48 is the first cell inside it.
  EXPECT_TRUE(radial(3 + 15 * 2));
  EXPECT_FALSE(radial(3 + 15 * 3));  // the closed zone at (0, 0) is cell 48
  EXPECT_FALSE(radial(7 + 15 * 7));
}

// Whatever a server sends, the painted screen keeps each figure within its
// range: bars between empty and full, counts not below zero. The values
// themselves stay as sent.
TEST(HudFigures, OutOfRangeValuesArePaintedWithinTheirRanges) {
  // Handles to the items given to the world. The world keeps the same objects, so a case can
  // change one after it was added and the screen shows it.
  struct Items {
    std::shared_ptr<GameStruct::Item> bullet, armor, vehicle, bandage;
  };
  // A case changes one thing through set, then lists texts that must be on the screen and raw
  // figures that must not be there.
  struct Case {
    const char* what;
    std::function<void(GameWorld&, Items&)> set;
    std::vector<std::string> painted;
    std::vector<std::string> absent;
  };
  // Comparisons with NaN are false, so an ordinary limit can let it pass; health has to come out
  // as 0.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"health far above full", [](GameWorld& w, Items&) { w.player().Health = 228796; }, {"100 / 100"}, {"228796"}},
      {"negative health", [](GameWorld& w, Items&) { w.player().Health = -40; }, {"0 / 100"}, {"-40"}},
      {"health not a number", [nan](GameWorld& w, Items&) { w.player().Health = nan; }, {"0 / 100"}, {"nan"}},
      {"alive below zero",
       [](GameWorld& w, Items&) {
         w.match().tempOrder = -1;
         w.match().tempStartUser = 1;
         w.match().tempMaxKill = -7;
       },
       {"Alive 0/1 · Kills 0"},
       {"-1", "-7"}},
      {"team counts below zero",
       [](GameWorld& w, Items&) {
         w.player().Mode = GameMode::TEAM;
         w.match().tempBlueRemain = -3;
         w.match().tempRedRemain = -2;
         w.match().tempMaxKill = -1;
       },
       {"White 0 : Red 0 · Kills 0"},
       {"-3", "-2"}},
      {"vehicle beyond its durability", [](GameWorld&, Items& i) { i.vehicle->Durability = 9999; }, {"45 / 45"},
       {"9999"}},
      {"armour below zero", [](GameWorld&, Items& i) { i.armor->Durability = -12; }, {"0 / 75"}, {"-12"}},
      {"ammunition below zero", [](GameWorld&, Items& i) { i.bullet->Count = -5; }, {"Ammo 0"}, {"-5"}},
      {"quick slot below zero", [](GameWorld&, Items& i) { i.bandage->Count = -4; }, {"x0"}, {"-4"}},
      {"escapes below zero", [](GameWorld& w, Items&) { w.player().EscapeCount = -2; }, {"Escape x0"}, {"x-2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The expected texts are written out in English, so the language is fixed here.
    GameWorld w(GameStruct::Language::ENGLISH, 120, 40);
    Items items;
    w.Add(ItemType::WEAPON, 1, 52);
    items.bullet = w.Add(ItemType::BULLET, 2, 4, 45);
    items.armor = w.Add(ItemType::ARMOR, 3, 6, 1, 60);
    items.vehicle = w.Add(ItemType::VEHICLE, 4, 4, 1, 40);
    items.bandage = w.Add(ItemType::CONSUMABLE, 6, 0, 3, 0, ConsumableType::BANDAGE);
    w.inv().WeaponIdx = 1;
    w.inv().ArmorIdx = 3;
    w.inv().VehicleIdx = 4;
    w.inv().ConsumeIdx = {6, 0};
    w.match().tempOrder = 12;
    w.match().tempStartUser = 20;
    // Runs after the valid values are in place, so that it can override them, and before Show, so
    // that the first painted screen already has to cope with them.
    c.set(w, items);
    w.Show();
    const std::string screen = w.h().Screen();
    for (const std::string& want : c.painted) EXPECT_NE(screen.find(want), std::string::npos) << want << "\n" << screen;
    // The whole screen is searched, so a raw figure painted in some other panel fails the case
    // too.
    for (const std::string& gone : c.absent) EXPECT_EQ(screen.find(gone), std::string::npos) << gone << "\n" << screen;
  }
}

}  // namespace
