// The game-wide handler against a scripted server: skills and their effects,
// the match's events, victory and death, and the hazards.
#include <gtest/gtest.h>

#include "MatchSupport.h"
#include "engine/RichText.h"
#include "engine/Unicode.h"
#include "protocol/StateGame.h"
#include "ui/scene/Templates.h"
#include "ui/toolkit/Util.h"

namespace {

using namespace protocol_test;
using GameStruct::ConsumableType;
using GameStruct::GameMode;
using GameStruct::ItemType;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;

// The local player's id. Messages that carry another id, such as 12, concern someone else.
constexpr int32_t kMe = 7;

// A row without a colour of its own matches nothing here. Alpha is left out of the comparison.
bool Same(const std::optional<engine::Color>& a, const engine::Color& b) {
  return a && std::abs(a->r - b.r) < 1e-4f && std::abs(a->g - b.g) < 1e-4f && std::abs(a->b - b.b) < 1e-4f;
}
const engine::Color kRed{1, 0, 0, 1};
const engine::Color kMagenta{1, 0, 1, 1};

// Messages carry their type as a plain int32, and kind says which enum it comes from: 0 for a
// player class, 1 for a consumable. The auto parameter lets one helper serve both enums.
int32_t I32(auto e) { return static_cast<int32_t>(e); }

struct GameTest : ::testing::Test {
  const Data::DataGame& game() { return GameWorld::Game(); }
  UI::CanvasGame& canvas() { return c.world.canvas(); }

  // The screen's mode, read from what it lets the player press.
  std::string Mode() {
    // A button that was not created counts as one that cannot be pressed.
    auto on = [](const UI::CanvasGame::ButtonRef& b) { return b && b->interactable; };
    auto& s = canvas();
    const bool pad = s.rightColumn().buttonCtrl && s.rightColumn().buttonCtrl->leftButton &&
                     s.rightColumn().buttonCtrl->leftButton->interactable;
    // The order matters, because each test relies on the ones above having failed. The left pad
    // button tells SMOKE from PROGRESS just for a screen where sniper and weapon are off and the
    // map is on; asked earlier, it would prove nothing.
    if (on(s.actions().btnSniper)) return "ZONE";
    if (on(s.actions().btnInvenWeapon)) return "BATTLE";
    if (!on(s.actions().btnMap)) return "LOBBY";
    return pad ? "SMOKE" : "PROGRESS";
  }
  bool Progressing() {
    // Rows already marked for destruction can still hang in the tree, so they are skipped along
    // with the finished ones. What remains is a bar that is really running.
    for (auto* bar : c.world.log().node().GetComponentsInChildren<UI::UIProgress>(true))
      if (!bar->pendingDestroy() && !bar->IsDone()) return true;
    return false;
  }

  MatchClient c;
};

// --- skills ---

TEST_F(GameTest, AUseReplySpendsTheLocalUsersItemAndShowsItsEffect) {
  // The arguments run type, index, id, count, durability and consumable kind: two smoke bombs at
  // index 40 and one large box at 41.
  c.world.Add(ItemType::CONSUMABLE, 40, 0, 2, 0, ConsumableType::SMOKE_BOMB);
  c.world.Add(ItemType::CONSUMABLE, 41, 0, 1, 0, ConsumableType::LARGE_BOX);
  auto& inv = *c.player().Inventory;
  c.player().State = PlayerState::BATTLE;
  // The test sets the state directly, which does not touch the screen, so the matching mode has to
  // be set by hand.
  canvas().ChangeMode(UI::UIMode::BATTLE);

  c.Deliver(Messages::SkillUseRes{
      .result = 1, .kind = 1, .type = I32(ConsumableType::SMOKE_BOMB), .userName = "Bravo", .userId = 12});
  EXPECT_EQ(inv.GetConsum(ConsumableType::SMOKE_BOMB)->Count, 2) << "another player's bomb";
  EXPECT_EQ(Mode(), "BATTLE");
  EXPECT_TRUE(canvas().effects().smokeEffect->activeSelf()) << "the smoke is shown all the same";
  const std::string smoke = c.Text("UI_CONSUM_SMOKE_BOMB");
  ASSERT_EQ(c.Entries().size(), 1u);
  EXPECT_EQ(c.Entries()[0].text, c.TextValue("CODE_ITEM_USE", {"Bravo", smoke}));
  EXPECT_TRUE(Same(c.Entries()[0].color, UI::CanvasGame::InfoColor()));

  // The same message with the local id has two further effects: the stock drops from 2 to 1 and
  // the screen changes to SMOKE.
  c.Deliver(Messages::SkillUseRes{
      .result = 1, .kind = 1, .type = I32(ConsumableType::SMOKE_BOMB), .userName = "Alpha", .userId = kMe});
  EXPECT_EQ(inv.GetConsum(ConsumableType::SMOKE_BOMB)->Count, 1);
  EXPECT_EQ(Mode(), "SMOKE");

  c.Deliver(Messages::SkillUseRes{
      .result = 1, .kind = 1, .type = I32(ConsumableType::LARGE_BOX), .userName = "Alpha", .userId = kMe});
  // The box is spent by the effect message that ends its use, so spending it here as well would
  // cost two.
  EXPECT_EQ(inv.GetConsum(ConsumableType::LARGE_BOX)->Count, 1) << "a box is used up when left";

  c.Forget();
  // A refused use spends nothing and writes no line, whatever the remaining fields hold.
  c.Deliver(Messages::SkillUseRes{.result = 0});
  EXPECT_EQ(inv.GetConsum(ConsumableType::SMOKE_BOMB)->Count, 1);
  EXPECT_TRUE(c.Entries().empty());
}

TEST_F(GameTest, TheMechanicsSkillStartsTheCoolDownAndARepairThatCanFailOrSucceed) {
  c.world.NewPlayer(PlayerClassType::MECHANIC);
  // The vehicle starts at 20 of 45, which leaves room for the repair to show without reaching the
  // cap.
  c.world.Add(ItemType::VEHICLE, 60, 4, 1, 20);  // motorcycle, 45 new
  c.player().Inventory->VehicleIdx = 60;
  const auto mechanic = game().GetClass(PlayerClassType::MECHANIC);

  c.Deliver(Messages::SkillUseRes{
      .result = 1, .kind = 0, .type = I32(PlayerClassType::MECHANIC), .userName = "Alpha", .userId = kMe});
  EXPECT_TRUE(c.player().IsCoolTime);
  // The remaining time is kept in whole seconds, so the table's value is cut to an int before it
  // is compared.
  EXPECT_EQ(c.match().coolTimeRemaining, static_cast<int>(mechanic.CoolTime));
  EXPECT_TRUE(Progressing());
  EXPECT_EQ(Mode(), "PROGRESS");
  EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_ITEM_USE", {"Alpha", c.Text(mechanic.SkillAlias.c_str())}));

  // Sent with userId 0 and still applied to the local repair, so this event must not be filtered
  // by comparing that id with the player's. Outcome 0 ends the bar and leaves the durability at
  // 20.
  c.Deliver(Messages::SkillEffectNotify{
      .kind = 0, .type = I32(PlayerClassType::MECHANIC), .userId = 0, .userName = "Alpha", .event = 1, .outcome = 0});
  EXPECT_FALSE(Progressing());
  EXPECT_EQ(Mode(), "ZONE");
  EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_ITEM_FAIL", {"Alpha", c.Text(mechanic.SkillAlias.c_str())}));
  EXPECT_FLOAT_EQ(c.player().Inventory->VehicleItem()->Durability, 20);

  // The failed attempt put the screen back to ZONE, so PROGRESS is restored for the second outcome
  // to have something to leave.
  canvas().ChangeMode(UI::UIMode::PROGRESS);
  c.Deliver(Messages::SkillEffectNotify{
      .kind = 0, .type = I32(PlayerClassType::MECHANIC), .userId = 0, .userName = "Alpha", .event = 1, .outcome = 1});
  // Value1 is a percentage of the durability a new vehicle of that kind has, not of what is left.
  // A Value1 of 10 would add 4.5 to the 20.
  EXPECT_FLOAT_EQ(c.player().Inventory->VehicleItem()->Durability, 20 + mechanic.Value1 * 45 * 0.01f);
  EXPECT_EQ(Mode(), "ZONE");

  // Event 0 carries the cool-down flag, event 1 the end of the skill. The flag is applied as sent,
  // so 0 clears the cool-down and 1 sets it again.
  c.Deliver(Messages::SkillEffectNotify{.kind = 0, .type = I32(PlayerClassType::MECHANIC), .event = 0, .cooling = 0});
  EXPECT_FALSE(c.player().IsCoolTime) << "the cool-down event clears it";
  c.Deliver(Messages::SkillEffectNotify{.kind = 0, .type = I32(PlayerClassType::MECHANIC), .event = 0, .cooling = 1});
  EXPECT_TRUE(c.player().IsCoolTime);

  c.Deliver(Messages::SkillEffectNotify{
      .kind = 0, .type = I32(PlayerClassType::CAR_RACER), .userId = 0, .userName = "Bravo", .event = 1});
  EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_ITEM_END", {"Bravo", c.Text("UI_CLASS_CAR_RACER_SKILL")}));
}

TEST_F(GameTest, HealingIsTruncatedAndCappedForTheLocalUserOnly) {
  const auto kit = game().GetConsumable(ConsumableType::MEDICAL_KIT);
  ASSERT_FLOAT_EQ(kit.Value1, 75) << "95 x 0.75 = 71.25";
  c.player().MaxHealth = 95;
  struct Case {
    float before, after;
    int32_t user;
  };
  // The kit heals 75 percent of the maximum: 95 x 0.75 = 71.25, cut to 71. From 10 that gives 81;
  // from 50 it would give 121 and stops at 95. A heal for id 12 leaves the local player at 10.
  for (const Case k : {Case{10, 81, kMe}, Case{50, 95, kMe}, Case{10, 10, 12}}) {
    SCOPED_TRACE(k.before);
    c.player().Health = k.before;
    c.Deliver(Messages::SkillEffectNotify{.kind = 1,
                                          .type = I32(ConsumableType::MEDICAL_KIT),
                                          .userId = k.user,
                                          .userName = k.user == kMe ? "Alpha" : "Bravo"});
    EXPECT_FLOAT_EQ(c.player().Health, k.after);
    // The line names the kit's percentage, 75, and not the 71 points gained. It is written for
    // other players' heals as well.
    EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_ITEM_HEAL", {k.user == kMe ? "Alpha" : "Bravo", "75"}));
    EXPECT_TRUE(Same(c.Entries().back().color, kMagenta));
  }
}

TEST_F(GameTest, TheLargeBoxIsEnteredAndLeftByItsEffects) {
  c.world.Add(ItemType::CONSUMABLE, 41, 0, 2, 0, ConsumableType::LARGE_BOX);
  auto& active = *c.player().ActiveItem;
  // State 0 enters the box: it becomes active, but the stock stays at 2 and nothing is written.
  c.Deliver(
      Messages::SkillEffectNotify{.kind = 1, .type = I32(ConsumableType::LARGE_BOX), .userName = "Alpha", .state = 0});
  EXPECT_EQ(active[ConsumableType::LARGE_BOX], 1);
  EXPECT_EQ(c.player().Inventory->GetConsum(ConsumableType::LARGE_BOX)->Count, 2);
  EXPECT_TRUE(c.Entries().empty());

  // State 1 leaves it, and this is where the box is paid for: the stock drops to 1 and the end is
  // logged.
  c.Deliver(
      Messages::SkillEffectNotify{.kind = 1, .type = I32(ConsumableType::LARGE_BOX), .userName = "Alpha", .state = 1});
  EXPECT_EQ(active[ConsumableType::LARGE_BOX], 0);
  EXPECT_EQ(c.player().Inventory->GetConsum(ConsumableType::LARGE_BOX)->Count, 1);
  EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_ITEM_END", {"Alpha", c.Text("UI_CONSUM_LARGE_BOX")}));
}

TEST_F(GameTest, TheWelderRepairsUpToTheKindsDurability) {
  const auto welder = game().GetConsumable(ConsumableType::WELDER);
  c.world.Add(ItemType::VEHICLE, 60, 4, 1, 35);  // motorcycle: 45 new
  c.player().Inventory->VehicleIdx = 60;
  // Guards the test's own premise. If the tables changed so that the repair stayed below 45, the
  // cap would no longer be exercised; today 35 percent of 45 is 15.75, which makes 50.75.
  ASSERT_GT(35 + welder.Value1 * 45 * 0.01f, 45.f);

  // The welder reports its progress through state: 0 starts the bar, 1 is a failure, 2 a success.
  c.Deliver(
      Messages::SkillEffectNotify{.kind = 1, .type = I32(ConsumableType::WELDER), .userName = "Alpha", .state = 0});
  EXPECT_TRUE(Progressing());
  EXPECT_EQ(Mode(), "PROGRESS");

  // Set to BATTLE so that the return from PROGRESS can be told apart from a fixed return to ZONE.
  c.player().State = PlayerState::BATTLE;
  c.Deliver(
      Messages::SkillEffectNotify{.kind = 1, .type = I32(ConsumableType::WELDER), .userName = "Alpha", .state = 1});
  EXPECT_FALSE(Progressing()) << "a failure stops the repair row";
  EXPECT_EQ(Mode(), "BATTLE") << "back to the mode of the player's state";
  EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_ITEM_FAIL", {"Alpha", c.Text("UI_CONSUM_WELDER")}));
  EXPECT_TRUE(Same(c.Entries().back().color, kRed));

  c.player().State = PlayerState::ZONE;
  c.Deliver(
      Messages::SkillEffectNotify{.kind = 1, .type = I32(ConsumableType::WELDER), .userName = "Alpha", .state = 2});
  EXPECT_FLOAT_EQ(c.player().Inventory->VehicleItem()->Durability, 45) << "capped, not 50.75";
  EXPECT_EQ(Mode(), "ZONE");
  EXPECT_TRUE(Same(c.Entries().back().color, UI::CanvasGame::InfoColor()));
}

TEST_F(GameTest, ThrownBombsHurtTheLocalTargetAndOnlyAGrenadeHidesTheTutorialsPlayer) {
  c.match().isTutorial = true;
  // A fire bomb in the tutorial still names its target as sent; the grenade below swaps the name
  // for the tutorial's own text.
  c.Deliver(Messages::SkillEffectNotify{
      .kind = 1, .type = I32(ConsumableType::FIRE_BOMB), .targetId = 12, .targetName = "Bravo", .damage = 6});
  EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_ITEM_DAMAGE", {"Bravo", "6"}));
  EXPECT_TRUE(Same(c.Entries().back().color, kRed));
  c.Deliver(Messages::SkillEffectNotify{
      .kind = 1, .type = I32(ConsumableType::GRENADE), .targetId = 12, .targetName = "Bravo", .damage = 30});
  EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_ITEM_DAMAGE", {c.Text("CODE_TUTORIAL_BOT"), "30"}));
  EXPECT_FLOAT_EQ(c.player().Health, 82) << "others were hit";

  // The local player keeps the name Alpha even in the tutorial, and takes the damage: 82 - 30 =
  // 52.
  c.Deliver(Messages::SkillEffectNotify{
      .kind = 1, .type = I32(ConsumableType::GRENADE), .targetId = kMe, .targetName = "Alpha", .damage = 30});
  EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_ITEM_DAMAGE", {"Alpha", "30"}));
  EXPECT_FLOAT_EQ(c.player().Health, 52);
  c.match().isTutorial = false;
}

TEST_F(GameTest, TimedEffectsEndAndTheLocalSmokeReturnsTheBattle) {
  c.player().State = PlayerState::BATTLE;
  canvas().ChangeMode(UI::UIMode::SMOKE);
  // The end of somebody else's smoke must not pull the local player out of an active one; the user
  // id decides.
  c.Deliver(Messages::SkillEffectNotify{
      .kind = 1, .type = I32(ConsumableType::SMOKE_BOMB), .userId = 12, .userName = "Bravo"});
  EXPECT_EQ(Mode(), "SMOKE") << "another player's smoke";
  c.Deliver(Messages::SkillEffectNotify{
      .kind = 1, .type = I32(ConsumableType::SMOKE_BOMB), .userId = kMe, .userName = "Alpha"});
  EXPECT_EQ(Mode(), "BATTLE");
  EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_ITEM_END", {"Alpha", c.Text("UI_CONSUM_SMOKE_BOMB")}));
  // With user id 0 the name is a text key, so it is localized before it goes into the line.
  c.Deliver(Messages::SkillEffectNotify{
      .kind = 1, .type = I32(ConsumableType::PAINKILLER), .userId = 0, .userName = "UI_NPC_STRAY_DOG_NAME"});
  EXPECT_EQ(c.Texts().back(),
            c.TextValue("CODE_ITEM_END", {c.Text("UI_NPC_STRAY_DOG_NAME"), c.Text("UI_CONSUM_PAINKILLER")}));

  // The vaccine has no line to check here. Its effect is the time limit the canvas takes from the
  // item's Value1.
  c.Deliver(Messages::SkillEffectNotify{.kind = 1, .type = I32(ConsumableType::VACCINE)});
  EXPECT_FLOAT_EQ(canvas().vaccineMaxTime, game().GetConsumable(ConsumableType::VACCINE).Value1);
}

// --- match events ---

TEST_F(GameTest, StartingItemsAreEquippedAndNamedByPositionAndMode) {
  auto item = [](ItemType t, int32_t index, int32_t id, ConsumableType consum = ConsumableType::NONE) {
    GameStruct::Item i;
    i.Type = t;
    i.Index = index;
    i.ID = id;
    i.Count = 1;
    i.ConsumType = consum;
    return i;
  };
  // The number is how many leading items count as starting equipment. SURVIVAL names the knife and
  // the jacket that way, TEAM just the knife, and the items after them are announced as rewards.
  for (const auto& [mode, starts] : {std::pair{GameMode::SURVIVAL, 2}, std::pair{GameMode::TEAM, 1}}) {
    SCOPED_TRACE(starts);
    c.world.NewPlayer(PlayerClassType::SNIPER, mode);
    c.Forget();
    c.Deliver(
        Messages::GameStartItemNotify{.items = {{.value = item(ItemType::WEAPON, 1, 1)},
                                                {.value = item(ItemType::ARMOR, 2, 1)},
                                                {.value = item(ItemType::BULLET, 3, 1)},
                                                {.value = item(ItemType::CONSUMABLE, 4, 0, ConsumableType::BANDAGE)},
                                                {.value = item(ItemType::VEHICLE, 5, 2)}}});
    const auto texts = c.Texts();
    // Five items make six rows, because a blank line closes the list.
    ASSERT_EQ(texts.size(), 6u);
    const char* names[] = {"UI_WEAPON_KITCHEN_KNIFE", "UI_ARMOR_PADDED_JACKET", "UI_BULLET_9MM",
                           "UI_CONSUM_BANDAGE", "UI_VEHICLE_BICYCLE"};
    for (int i = 0; i < 5; ++i) {
      const char* key = i < starts ? "CODE_GAME_START_ITEM" : "CODE_GAME_REWARD_ITEM";
      EXPECT_EQ(texts[i], c.TextValue(key, {c.Text(names[i])})) << i;
      EXPECT_TRUE(Same(c.Entries()[i].color, kMagenta));
    }
    EXPECT_EQ(texts[5], " ");
    const auto& inv = *c.player().Inventory;
    // The slots hold item indices, not ids: the bicycle has id 2 but is equipped by its index, 5.
    EXPECT_EQ(inv.WeaponIdx, 1);
    EXPECT_EQ(inv.ArmorIdx, 2);
    EXPECT_EQ(inv.VehicleIdx, 5);
  }
  c.Forget();
  c.Deliver(Messages::GameStartItemNotify{});
  EXPECT_EQ(c.Texts(), std::vector<std::string>{" "}) << "the blank line even without items";
}

TEST_F(GameTest, RemainingPlayersNoticesAndTheTeamForm) {
  // Six counts give four notices: 21 and 4 pass in silence, while 20, 10, 5 and 3 are announced.
  // The latest count is kept either way.
  for (const int32_t n : {21, 20, 10, 5, 4, 3}) c.Deliver(Messages::GameRemainingPlayer{.count = n});
  const std::deque<std::string> want = {
      c.TextValue("CODE_REMAIN_NOTIFY", {"20"}), c.TextValue("CODE_REMAIN_NOTIFY", {"10"}),
      c.TextValue("CODE_REMAIN_NOTIFY", {"5"}), c.TextValue("CODE_REMAIN_NOTIFY", {"3"})};
  EXPECT_EQ(c.Notices(), want);
  EXPECT_EQ(c.match().tempOrder, 3);

  c.Forget();
  c.player().Mode = GameMode::TEAM;
  // In TEAM the two sides are sent in place of one count, and the player's standing is taken from
  // their sum, 2 + 3 = 5.
  c.Deliver(Messages::GameRemainingPlayer{.mode = GameMode::TEAM, .red = 2, .blue = 3});
  EXPECT_EQ(c.match().tempRedRemain, 2);
  EXPECT_EQ(c.match().tempBlueRemain, 3);
  EXPECT_EQ(c.match().tempOrder, 5);
  EXPECT_TRUE(c.Notices().empty()) << "no notice in TEAM";

  c.Deliver(Messages::GameTeamSelectNotify{.team = GameStruct::TeamType::BLUE});
  EXPECT_EQ(c.player().TeamType, GameStruct::TeamType::BLUE);
}

TEST_F(GameTest, LostEquipmentAndDestroyedVehicles) {
  c.world.Add(ItemType::VEHICLE, 60, 4, 1, 20);
  c.world.Add(ItemType::WEAPON, 61, 1);
  c.world.Add(ItemType::WEAPON, 62, 2);
  c.player().Inventory->VehicleIdx = 60;
  c.player().IsStop = true;

  // Another player's losses carry no indices; the next message still reads right.
  c.Deliver(
      Messages::GameVehicleDestroyNotify{.kind = 1, .value = 2, .playerId = 12},
      Messages::GameVehicleDestroyNotify{.localId = kMe, .kind = 1, .value = 2, .playerId = kMe, .indices = {60, 61}});
  // Both messages have kind 1 and value 2, yet the first carries no indices. Reading some from it
  // would run into the second message and remove the wrong items.
  const auto& inv = *c.player().Inventory;
  EXPECT_FALSE(c.player().IsStop) << "on foot the engine runs again";
  ASSERT_EQ(inv.ItemList.size(), 1u);
  EXPECT_EQ(inv.ItemList[0]->Index, 62);
  // Index 60 was the vehicle in use, so its slot is cleared along with the item.
  EXPECT_EQ(inv.VehicleIdx, 0);

  c.Deliver(Messages::GameVehicleDestroyNotify{.kind = 0, .value = 0, .name = "UI_NPC_STRAY_DOG_NAME"});
  EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_BATTLE_DESTROY", {c.Text("UI_NPC_STRAY_DOG_NAME")}));
  EXPECT_TRUE(Same(c.Entries().back().color, kRed));
}

TEST_F(GameTest, DeathRecordsTheShareOutlivedAndShowsTheResult) {
  auto& record = c.profile().record;
  record.ModeMaxKill[GameMode::SURVIVAL] = 1;
  // Emptied so that the single entry checked later can have come from this match alone.
  record.ModeLiveProb[GameMode::SURVIVAL].clear();
  const int plays = record.ModePlay[GameMode::SURVIVAL];
  // Seventh of 20 means 13 players were outlived, and 13 / 20 is the 65 percent expected below.
  c.match().tempOrder = 7;
  c.match().tempStartUser = 20;
  c.match().tempMaxKill = 2;
  c.match().playTime = 75.6f;

  c.Deliver(Messages::GameDeathNotify{.victimId = kMe,
                                      .victimName = "Alpha",
                                      .deathType = GameStruct::DeathType::USER,
                                      .killerIsPlayer = 0,
                                      .killerName = "UI_NPC_STRAY_DOG_NAME"});
  EXPECT_TRUE(c.match().isDeath);
  EXPECT_TRUE(c.match().isEnd);
  EXPECT_EQ(Mode(), "LOBBY");
  EXPECT_TRUE(canvas().effects().deathEffect->activeSelf());
  EXPECT_EQ(c.vibrations, 1);

  ASSERT_EQ(record.ModeLiveProb[GameMode::SURVIVAL].size(), 1u);
  // The map's key is left unchecked; with a single entry, begin() is the one just recorded.
  EXPECT_FLOAT_EQ(record.ModeLiveProb[GameMode::SURVIVAL].begin()->second, 65.f);
  EXPECT_EQ(record.ModeMaxKill[GameMode::SURVIVAL], 2);
  EXPECT_EQ(record.ModePlay[GameMode::SURVIVAL], plays + 1);
  // Taken from the record and reused for the result text, because the clock ran on a little past
  // 75.6 while the frames were stepped.
  const float survived = record.ModeSurvivalTimes[GameMode::SURVIVAL].back();
  EXPECT_NEAR(survived, 75.6f, 0.5f) << "the play time (still counted while the frames ran)";
  const auto stored = c.profile().Store().GetRecord("record");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->ModePlay.at(GameMode::SURVIVAL), plays + 1);
  EXPECT_NE(c.Analytics().find("\"game_death\""), std::string::npos);

  // Once the log has typed everything, the result names the creature that killed.
  c.world.log().node().SetActive(true);
  // The result is held back until the log has finished typing. Then one step slightly longer than
  // RESULT_STEP brings up the panel.
  c.world.DrainLog();
  c.world.h().StepSeconds(UI::CanvasGame::RESULT_STEP + 0.1);
  EXPECT_TRUE(canvas().result().resultDeath->activeInHierarchy());
  EXPECT_EQ(canvas().result().resultDeathText->text(),
            c.TextValue("CODE_RESULT_DEATH", {UI::Util::TimeToString(static_cast<int>(survived)),
                                              "2", c.Text("UI_NPC_STRAY_DOG_NAME")}));
}

TEST_F(GameTest, TheMatchFileHoldsTheLogTheNoticesAndTheResult) {
  const auto folder = c.dir.path() / "matches";
  // Points the record at the test's own directory, so nothing is written to the player's folder.
  canvas().matchRecordDir = folder;
  // The notice line puts its notices up as it does on screen.
  c.notice->notifyText = c.world.h().root().AddChild("Notice Text")->AddComponent<engine::Text>();
  c.notice->elapse = 0;
  // Weapon id 52 is the SVD the file is expected to list, and the three bandages below it should
  // appear as x3.
  c.world.Add(ItemType::WEAPON, 80, 52);
  c.player().Inventory->WeaponIdx = 80;
  c.world.Add(ItemType::CONSUMABLE, 81, 0, 3, 0, ConsumableType::BANDAGE);
  c.match().tempMaxKill = 2;
  c.match().playTime = 75.6f;

  // One message of each sort: the rain goes out as a notice, which the file stores behind a
  // bracketed prefix, and the bombing damage as a plain log row.
  c.Deliver(Messages::RainDropNotify{}, Messages::AerialDamageNotify{.damage = 12.f});
  c.Deliver(Messages::GameDeathNotify{.victimId = kMe,
                                      .victimName = "Alpha",
                                      .deathType = GameStruct::DeathType::USER,
                                      .killerIsPlayer = 0,
                                      .killerName = "UI_NPC_STRAY_DOG_NAME"});
  EXPECT_TRUE(canvas().lastMatchRecord.empty()) << "written once the result shows";
  c.world.log().node().SetActive(true);
  c.world.DrainLog();
  c.world.h().StepSeconds(UI::CanvasGame::RESULT_STEP + 0.1);
  ASSERT_TRUE(canvas().result().resultDeath->activeInHierarchy());

  const auto file = canvas().lastMatchRecord;
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.parent_path(), folder);
  // The name ends with the mode and the map, so a record can be recognised without opening it.
  EXPECT_TRUE(file.filename().string().ends_with("_SURVIVAL_Seoul.txt")) << file;
  std::ifstream in(file);
  std::stringstream read;
  read << in.rdbuf();
  const std::string text = read.str();
  // Fragments are compared and not the whole file, since times vary from run to run. Newlines in
  // the fragments make sure that a value ends where it should, so 2 kills cannot match 20.
  for (const std::string& want :
       {"Result: " + c.Text("UI_RESULT_DEATH_TITLE") + "\n", "Cause of death: " + c.Text("UI_NPC_STRAY_DOG_NAME") + "\n",
        std::string("Kills: 2\n"), "  " + c.Text("UI_GAME_WEAPON") + ": " + c.Text("UI_WEAPON_SVD"),
        "  " + c.Text("UI_CONSUM_BANDAGE") + " x3\n", "] " + c.Text("CODE_RAIN_DROP") + "\n",
        "\n" + c.TextValue("CODE_AERIAL_DAMAGE", {"12"}) + "\n"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\nin:\n" << text;
  EXPECT_NE(canvas().result().resultDeathRecord->text().find(file.string()), std::string::npos);
  // The time of the death, not of the result that waited for the log.
  const auto at = text.find("Survival time: 01:1");
  ASSERT_NE(at, std::string::npos) << text;
  // The searched text is 19 characters long, so this is the last digit of the seconds. 75.6
  // seconds is 01:15, and 01:16 is accepted because the clock may tick on during the frames before
  // the death.
  EXPECT_TRUE(text[at + 19] == '5' || text[at + 19] == '6') << text.substr(at, 22);

  // Leaving a match writes its record at once.
  const auto left = canvas().RecordLeftMatch();
  ASSERT_FALSE(left.empty());
  // The second record gets a file of its own and does not overwrite the one written at death.
  EXPECT_NE(left, file);
  std::ifstream leftIn(left);
  std::stringstream leftText;
  leftText << leftIn.rdbuf();
  EXPECT_NE(leftText.str().find("Result: " + c.Text("UI_RESULT_LEFT") + "\n"), std::string::npos);
}

TEST_F(GameTest, AWinKeepsTheBetterBestAndTheTutorialRecordsNothing) {
  auto& record = c.profile().record;
  // The stored best of 5 is above this match's 2, so a handler that simply copied the new count
  // would be noticed.
  record.ModeMaxKill[GameMode::ZOMBIE] = 5;
  record.ModeLiveProb[GameMode::ZOMBIE].clear();
  c.player().Mode = GameMode::ZOMBIE;
  c.match().tempMaxKill = 2;
  const int32_t exp = record.Exp;
  const int wins = record.ModeWin[GameMode::ZOMBIE];

  c.Deliver(Messages::GameWinNotify{.exp = 140});
  EXPECT_TRUE(c.match().isEnd);
  EXPECT_FALSE(c.match().isDeath);
  EXPECT_EQ(Mode(), "LOBBY");
  EXPECT_EQ(record.Exp, exp + 140);
  EXPECT_EQ(record.ModeWin[GameMode::ZOMBIE], wins + 1);
  EXPECT_EQ(record.ModeMaxKill[GameMode::ZOMBIE], 5) << "the better best stays";
  ASSERT_EQ(record.ModeLiveProb[GameMode::ZOMBIE].size(), 1u);
  // A winner outlived everybody, hence a share of 100.
  EXPECT_FLOAT_EQ(record.ModeLiveProb[GameMode::ZOMBIE].begin()->second, 100.f);
  EXPECT_EQ(c.profile().Store().GetRecord("record")->ModeWin.at(GameMode::ZOMBIE), wins + 1);
  EXPECT_NE(c.Analytics().find("\"game_win\""), std::string::npos);

  // A copy on purpose: record refers to the live profile, and comparing that with itself would
  // prove nothing.
  const Data::Record before = record;
  c.match().isTutorial = true;
  c.Deliver(Messages::GameWinNotify{.exp = 140});
  // A death follows the tutorial's win, so one comparison covers both ways a match can end,
  // experience included.
  c.Deliver(
      Messages::GameDeathNotify{.victimId = kMe, .victimName = "Alpha", .deathType = GameStruct::DeathType::RADIAL});
  EXPECT_EQ(record, before) << "nothing of the tutorial is recorded";
  c.match().isTutorial = false;
}

TEST_F(GameTest, OtherPlayersDeathsAreNoticedByCause) {
  using GameStruct::DeathType;
  c.Deliver(Messages::GameDeathNotify{.victimId = 12,
                                      .victimName = "Bravo",
                                      .deathType = DeathType::USER,
                                      .killerIsPlayer = 0,
                                      .killerName = "UI_NPC_STRAY_DOG_NAME"});
  c.Deliver(Messages::GameDeathNotify{.victimId = 13,
                                      .victimName = "Charlie",
                                      .deathType = DeathType::USER,
                                      .killerIsPlayer = 1,
                                      .killerName = "Delta"});
  c.Deliver(Messages::GameDeathNotify{.victimId = 14, .victimName = "Echo", .deathType = DeathType::AERIAL});
  c.Deliver(Messages::GameDeathNotify{.victimId = 15, .victimName = "Fox", .deathType = static_cast<DeathType>(9)});
  // Four deaths, three notices: cause 9 is unknown and is passed over. The killer comes first in
  // the text. A creature's key is localized when killerIsPlayer is 0, and a player's name is used
  // as sent when it is 1.
  const std::deque<std::string> want = {
      c.TextValue("CODE_DEATH_BYPLAYER", {c.Text("UI_NPC_STRAY_DOG_NAME"), "Bravo"}),
      c.TextValue("CODE_DEATH_BYPLAYER", {"Delta", "Charlie"}),
      c.TextValue("CODE_DEATH_BYAERIAL", {"Echo"}),
  };
  EXPECT_EQ(c.Notices(), want);
  EXPECT_FALSE(c.match().isDeath);
  EXPECT_EQ(c.vibrations, 0);
}

// --- hazards ---

TEST_F(GameTest, TheRedZoneWarnsOnceOnEnteringAndBurnsDirectly) {
  // Keeps the bounds the same in each call, so the red flag and the number are all that can make a
  // difference.
  auto reduce = [](int32_t red, int32_t n) {
    return Messages::RedzoneReduceNotify{.redZone = red, .number = n, .left = 1, .right = 8, .top = 1, .down = 8};
  };
  // The flag is already set when the second message arrives, so it adds its number but no further
  // warning. That makes three notices and one vibration.
  c.Deliver(reduce(1, 3), reduce(1, 2));
  const std::deque<std::string> want = {c.Text("CODE_REDZONE_WARNING"), c.TextValue("CODE_REDZONE_EXPAND", {"3"}),
                                        c.TextValue("CODE_REDZONE_EXPAND", {"2"})};
  EXPECT_EQ(c.Notices(), want);
  EXPECT_EQ(c.vibrations, 1);
  EXPECT_TRUE(c.match().zoneData->RedZone);
  EXPECT_TRUE(canvas().effects().radioEffect->activeSelf());

  c.Forget();
  // Worn so that the test can show it is bypassed: the full 7 is felt and the armour stays at 30.
  c.world.Add(ItemType::ARMOR, 70, 1, 1, 30);
  c.player().Inventory->ArmorIdx = 70;
  c.player().Health = 50;
  // 7.9 is cut to 7 once for the text and the health alike, so 50 becomes 43 and the log can state
  // both figures.
  c.Deliver(Messages::RedzoneDamageNotify{.damage = 7.9f});
  EXPECT_EQ(c.Notices().back(), c.TextValue("CODE_REDZONE_DAMAGE", {"7"}));
  EXPECT_FLOAT_EQ(c.player().Health, 43) << "direct: past the armour";
  EXPECT_FLOAT_EQ(c.player().Inventory->ArmorItem()->Durability, 30);
  // The log keeps it too, with what is left.
  EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_REDZONE_DAMAGE_LOG", {"7", "43"}));
  EXPECT_TRUE(Same(c.Entries().back().color, kRed));

  // Leaving the zone arms the warning again; the message after this one enters it a second time
  // and vibrates.
  c.Deliver(reduce(0, 1));
  EXPECT_FALSE(c.match().zoneData->RedZone);
  c.Deliver(reduce(1, 1));
  EXPECT_EQ(c.vibrations, 2) << "entering again warns again";
}

// What hurts is written below a running move bar, not held for the arrival.
TEST_F(GameTest, HazardRowsDoNotWaitForAMoveBar) {
  // The hits in the list add up to 4 + 5 + 3 = 12, so the player is far from dying before the last
  // row is checked.
  c.player().Health = 90;
  // Built as finished frames, because the message types differ and one loop could not hold them
  // otherwise.
  const std::vector<transport_test::Bytes> hazards = {
      Frame(Messages::RedzoneDamageNotify{.damage = 4.f}), Frame(Messages::AerialDamageNotify{.damage = 5.f}),
      Frame(Messages::AerialMissNotify{}), Frame(Messages::GameSniperNotify{.hit = 1, .damage = 3.f, .zoneId = 1011}),
      Frame(Messages::GameSniperNotify{.hit = 0})};
  for (const auto& m : hazards) {
    const std::size_t before = c.Entries().size();
    c.Deliver({m});
    // Exactly one row per message, so the row checked next belongs to this hazard and not to an
    // earlier one.
    ASSERT_EQ(c.Entries().size(), before + 1);
    EXPECT_TRUE(c.Entries().back().pastBar) << c.Texts().back();
  }
}

TEST_F(GameTest, SniperFireShowsTheFloatAndAppliesTheWholePart) {
  c.player().Health = 82;
  // The text keeps the fraction while the health loses the whole part: 82 - 12 = 70. The two must
  // not share one rounded value.
  c.Deliver(Messages::GameSniperNotify{.hit = 1, .damage = 12.5f, .zoneId = 1011});
  EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_SNIPER_HIT", {"12.5"}));
  EXPECT_TRUE(Same(c.Entries().back().color, kRed));
  EXPECT_FLOAT_EQ(c.player().Health, 70);

  // A miss is one int32; the message after it still reads right.
  c.Deliver(Messages::GameSniperNotify{.hit = 0}, Messages::GameSniperNotify{.hit = 1, .damage = 3.f, .zoneId = 1011});
  const auto texts = c.Texts();
  // The last two rows belong to the pair just delivered: the miss, then the hit. Reading a damage
  // or a zone from the miss would have spoilt the second.
  EXPECT_EQ(texts[texts.size() - 2], c.Text("CODE_SNIPER_THROUGH"));
  EXPECT_TRUE(Same(c.Entries()[texts.size() - 2].color, kMagenta));
  EXPECT_EQ(texts.back(), c.TextValue("CODE_SNIPER_HIT", {"3"}));
}

TEST_F(GameTest, BombingRainAndTheZombieAlerts) {
  c.player().Health = 82;
  c.Deliver(Messages::AerialWarningNotify{.number = 30.8f});
  EXPECT_EQ(c.Notices().back(), c.TextValue("CODE_AERIAL_WARNING", {"30"}));
  EXPECT_EQ(c.vibrations, 1);
  // 33.3 counts as 33 in both the text and the health, leaving 82 - 33 = 49.
  c.Deliver(Messages::AerialDamageNotify{.damage = 33.3f});
  EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_AERIAL_DAMAGE", {"33"}));
  EXPECT_FLOAT_EQ(c.player().Health, 49);
  EXPECT_TRUE(canvas().effects().grenadeEffect->activeSelf());
  c.Deliver(Messages::AerialMissNotify{});
  EXPECT_EQ(c.Texts().back(), c.Text("CODE_AERIAL_MISS"));

  c.Forget();
  // Sent together, so the notices must also come out in the order of arrival. The supply message
  // names no zones and must not throw off the ones behind it.
  c.Deliver(Messages::RainDropNotify{}, Messages::GameZombieVirusAlertNotify{.number = 30},
            Messages::GameZombieVirusStartNotify{}, Messages::GameZombieSupplyNotify{},
            Messages::GameZombieVaccineAlertNotify{}, Messages::RainStopNotify{});
  const std::deque<std::string> want = {c.Text("CODE_RAIN_DROP"),   c.TextValue("CODE_VIRUS_ALERT", {"30"}),
                                        c.Text("CODE_VIRUS_START"), c.Text("CODE_VIRUS_DROP"),
                                        c.Text("CODE_VACCINE_ALERT"), c.Text("CODE_RAIN_STOP")};
  EXPECT_EQ(c.Notices(), want) << "a supply drop with no zones is still announced";
}

TEST_F(GameTest, ChatReachesTheLobbysLogDuringAMatch) {
  auto* lobbyLog = UI::CreateLogView(&c.world.lobby(), "LobbyLog");
  lobbyLog->node().SetActive(false);  // keeps what it was given queued
  c.world.Register();
  c.world.session().lobbyLog = lobbyLog;
  // Reported players are matched by name here, which drops the third entry below. The second is
  // left out too, as its leading 1 marks it as something other than lobby chat.
  c.profile().chatReportList = {"Troll"};
  // The sender's Guid decides the side: an entry carrying this one is the player's own and goes to
  // the right.
  c.player().Guid = "me";

  c.Deliver(Messages::LobbyChatRes{.entries = {{0, "g1", "hello", "Bravo"},
                                               {1, "g2", "system", "Server"},
                                               {0, "g3", "spam", "Troll"},
                                               {0, "me", "hi", "Alpha"}}});
  ASSERT_EQ(lobbyLog->remainList.size(), 2u);
  EXPECT_EQ(lobbyLog->remainList[0].type, UI::ScrollType::TEXT_LEFT_CHAT);
  EXPECT_EQ(lobbyLog->remainList[0].text, "Bravo : hello");
  EXPECT_EQ(lobbyLog->remainList[1].type, UI::ScrollType::TEXT_RIGHT_CHAT);
  EXPECT_EQ(lobbyLog->remainList[1].text, "Alpha : hi");
  EXPECT_TRUE(c.Entries().empty()) << "nothing in the game log";
}

}  // namespace

namespace {

// What a rich-text line shows: its characters with the tags taken as tags.
std::string Shown(const std::string& text) {
  std::u32string out;
  // Glyphs are whole code points, so they are gathered as UTF-32 and converted once, which gives a
  // string that can be compared with the name as sent.
  for (const auto& g : engine::ParseRichText(text, true).glyphs) out += g.ch;
  return engine::ToUtf8(out);
}

TEST_F(GameTest, APlayersNameIsShownAsTypedInEveryKindOfLine) {
  using GameStruct::BattleResult;
  using GameStruct::DeathType;
  // Not the local player, so the messages below leave the client's own player alive and the loop
  // can go on.
  const int32_t other = 99;
  // A balanced tag, a tag left open, and a name that closes a noparse block. The last one would
  // break out of a plain noparse wrapper and have its bold tag take effect.
  for (const std::string name : {"<i>Eve</i>", "<color=red>Eve", "</noparse><b>Eve"}) {
    SCOPED_TRACE(name);
    // The state is set while the table is built, not at delivery. That holds because the battle
    // messages stand first and a loss leaves the battle running. EXIT ends it, so it has to stay
    // the last of the three.
    auto battle = [&](BattleResult r) {
      c.player().State = PlayerState::BATTLE;
      return Frame(Messages::BattleResultNotify{.result = r, .name = name, .id = other});
    };
    const std::vector<std::pair<const char*, transport_test::Bytes>> lines = {
        {"an exchange",
         [&] {
           c.player().State = PlayerState::BATTLE;
           return Frame(Messages::BattleInfoNotify{.effect = GameStruct::BattleEffect::NORMAL,
                                                   .weaponId = 0,
                                                   .damage = 3,
                                                   .attackerName = name,
                                                   .attackerId = other,
                                                   .bulletId = 0,
                                                   .defenderName = name,
                                                   .defenderHealth = 90,
                                                   .defenderId = other + 1});
         }()},
        {"a lost battle", battle(BattleResult::LOSE)},
        {"an opponent gone", battle(BattleResult::EXIT)},
        {"a class skill used",
         Frame(Messages::SkillUseRes{
             .result = 1, .kind = 0, .type = I32(PlayerClassType::SNIPER), .userName = name, .userId = other})},
        {"an item's effect ending",
         Frame(Messages::SkillEffectNotify{
             .kind = 1, .type = I32(ConsumableType::PAINKILLER), .userId = other, .userName = name})},
        {"a heal", Frame(Messages::SkillEffectNotify{
                       .kind = 1, .type = I32(ConsumableType::BANDAGE), .userId = other, .userName = name})},
        {"a grenade",
         Frame(Messages::SkillEffectNotify{
             .kind = 1, .type = I32(ConsumableType::GRENADE), .targetId = other, .targetName = name, .damage = 12})},
        {"a fire bomb",
         Frame(Messages::SkillEffectNotify{
             .kind = 1, .type = I32(ConsumableType::FIRE_BOMB), .targetId = other, .targetName = name, .damage = 12})},
        {"a failed weld", Frame(Messages::SkillEffectNotify{
                              .kind = 1, .type = I32(ConsumableType::WELDER), .userName = name, .state = 1})},
        {"a large box left", Frame(Messages::SkillEffectNotify{
                                 .kind = 1, .type = I32(ConsumableType::LARGE_BOX), .userName = name, .state = 1})},
        {"a mechanic's repair", Frame(Messages::SkillEffectNotify{.kind = 0,
                                                                  .type = I32(PlayerClassType::MECHANIC),
                                                                  .userId = 0,
                                                                  .userName = name,
                                                                  .event = 1,
                                                                  .outcome = 0})},
        {"a car racer's boost",
         Frame(Messages::SkillEffectNotify{
             .kind = 0, .type = I32(PlayerClassType::CAR_RACER), .userId = 0, .userName = name, .event = 1})},
        {"destroyed equipment", Frame(Messages::GameVehicleDestroyNotify{.kind = 0, .value = other, .name = name})},
        {"a death by a player", Frame(Messages::GameDeathNotify{.victimId = other,
                                                                .victimName = name,
                                                                .deathType = DeathType::USER,
                                                                .killerIsPlayer = 1,
                                                                .killerName = name})},
        {"a death by bombing",
         Frame(Messages::GameDeathNotify{.victimId = other, .victimName = name, .deathType = DeathType::AERIAL})},
    };
    for (const auto& [kind, msg] : lines) {
      SCOPED_TRACE(kind);
      // Cleared for each message, so that an earlier line cannot supply the name this kind is
      // expected to show.
      c.Forget();
      c.Deliver({msg});
      std::vector<std::string> all = c.Texts();
      // Some kinds write to the log and others put up a notice, so the two are searched as one
      // list.
      all.insert(all.end(), c.Notices().begin(), c.Notices().end());
      int named = 0;
      for (const std::string& line : all) {
        const std::string shown = Shown(line);
        // Eve occurs in all three names and outside their tags. A line that lost its tags is
        // therefore still found here and then fails the full comparison, while lines that name
        // nobody are skipped.
        if (shown.find("Eve") == std::string::npos) continue;
        ++named;
        EXPECT_NE(shown.find(name), std::string::npos) << "shown as: " << shown;
      }
      // Without this a kind that wrote nothing about the player would pass unseen, because the
      // loop would have compared nothing.
      EXPECT_GT(named, 0) << "no line names the player";
    }
  }
}

}  // namespace
