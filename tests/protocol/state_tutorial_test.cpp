// The tutorial's handler and overlay against a scripted server: the start,
// steps queued behind the typing log, the one report per tap, the steps
// without an object, the kept text, every step's action and the panel that
// holds the game's input until step 27.
#include <gtest/gtest.h>

#include "MatchSupport.h"
#include "engine/Surface.h"
#include "messages/Catalogue.h"
#include "protocol/StateGame.h"
#include "protocol/StateTutorial.h"
#include "protocol/StateZone.h"
#include "ui/tutorial/Tutorial.h"
#include "ui/tutorial/TutorialPort.h"

namespace {

using namespace protocol_test;
using GameStruct::ConsumableType;
using GameStruct::Item;
using GameStruct::ItemType;

// Type, Index and ID are what the tests vary most. Count is fixed at 1, and weight and consumable
// type matter to just a few cases. The item is shared, so a zone and a bag can hold the same one.
std::shared_ptr<Item> MakeItem(ItemType type, int32_t index, int32_t id, float weight = 0,
                               ConsumableType consum = ConsumableType::NONE) {
  auto it = std::make_shared<Item>();
  it->Type = type;
  it->Index = index;
  it->ID = id;
  it->Count = 1;
  it->Weight = weight;
  it->ConsumType = consum;
  return it;
}

// A message's int32 fields in wire order, as "a,b"; others show as "?".
struct Int32Fields {
  std::string text;
  // A comma goes in front of every value but the first: 101 and then 6 give "101,6".
  void Add(const std::string& v) { text += (text.empty() ? "" : ",") + v; }
  // For an int32 this plain overload wins over the template below. Other types, narrower integers
  // included, match the template better and show as "?".
  void operator()(std::string_view, int32_t v) { Add(std::to_string(v)); }
  template <class... Rest> void operator()(std::string_view, const Rest&...) { Add("?"); }
};

// The fixture wires the real panel and handler to a scripted server. The tests send steps from the
// server's side, tap or act as the player, then compare the requests that came out.
struct TutorialTest : ::testing::Test {
  TutorialTest() {
    // The scene's wiring, with the tutorial panel.
    c.world.Register();
    c.world.session().tutorialPanel = c.world.canvas().tutorialPanel().get();
    // The port is added to the same panel node on which overlay() looks up the Tutorial component.
    c.world.session().tutorial.Set(c.world.canvas().tutorialPanel()->AddComponent<UI::TutorialPort>());
  }

  // The start answer, then the screen shown by the match start that follows.
  void Start() {
    c.Deliver(Messages::TutorialStartRes{});
    c.world.Show();
    // Pickup requests carry this zone, which is why the expected ones start with 101.
    c.player().ZoneID = 101;
    // The tests fill the zone's item and creature lists, so there has to be a zone even when the
    // start answer left none.
    if (!c.match().zoneData) c.match().zoneData = std::make_shared<GameStruct::ZoneData>();
  }
  // A step arrives as the server's progress answer. The extra frame afterwards lets the overlay
  // react before the test looks at it.
  void Step(int32_t index) {
    c.Deliver(Messages::TutorialProgressRes{.index = index});
    c.world.h().Step();
  }
  // Enter presses the shown step's button, so tests need not know where the button lies.
  void Tap() { c.world.h().Press(engine::Key::Enter); }

  UI::Tutorial& overlay() {
    return *c.world.canvas().tutorialPanel()->GetComponent<UI::Tutorial>();
  }
  // Gives false for an index without an object, so it can be asked about any step. Activity is
  // checked through the parents, as a step under a hidden panel is not visible.
  bool Shown(int32_t index) {
    engine::Node* step = overlay().StepObject(index);
    return step && step->activeInHierarchy() && overlay().SpeechBox()->activeInHierarchy();
  }
  std::string Explained() { return overlay().explainText->text(); }

  // Every request the server got, read whole, as "NAME(a,b)" with its int32 fields.
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    // Reading ends when no request has come for 100 ms. An empty result therefore means that
    // nothing was sent in that time, and each call empties the queue for the next check.
    while (auto r = c.NextRequest(std::chrono::milliseconds(100))) {
      std::string s = std::string(ProtocolName(static_cast<int16_t>(r->id))) + "(";
      // The callback gets one value of each message type. The one whose Id matches reads the
      // payload, and its fields are then visited into text; the rest return at once.
      Messages::ForEachMessage([&](auto m) {
        if (decltype(m)::Id != r->id) return;
        m = ReadWhole<decltype(m)>(r->payload);
        Int32Fields fields;
        m.Visit(fields);
        s += fields.text;
      });
      // A request without fields comes out as "NAME()", as with the tutorial start.
      out.push_back(s + ")");
    }
    return out;
  }
  // The text Sent() gives for a step's report, for example TUTORIAL_PROGRESS_REQ(1000) for step
  // 1000.
  static std::string Report(int32_t step) { return "TUTORIAL_PROGRESS_REQ(" + std::to_string(step) + ")"; }

  MatchClient c;
};

TEST_F(TutorialTest, StartPlaysASniperThenSetsTheTutorialMatchAndShowsOnlyTheLanguageGroup) {
  // Class, mode and zone group start at values the tutorial must change, so each check below shows
  // a real change.
  c.player().Class = GameStruct::PlayerClassType::MECHANIC;
  c.player().Mode = GameStruct::GameMode::ZOMBIE;
  c.match().currentZone.Group = 1000;
  c.manager->Tutorial().SendStartTutorial();
  // The class changes with the request, before any answer has come. Mode, group and the tutorial
  // flag are checked after the answer.
  EXPECT_EQ(c.player().Class, GameStruct::PlayerClassType::SNIPER);
  EXPECT_EQ(Sent(), std::vector<std::string>{"TUTORIAL_START_REQ()"});

  Start();
  EXPECT_TRUE(c.match().isTutorial);
  EXPECT_EQ(c.match().currentZone.Group, 0);
  EXPECT_EQ(c.player().Mode, GameStruct::GameMode::SURVIVAL);
  engine::Node& panel = *c.world.canvas().tutorialPanel();
  ASSERT_TRUE(panel.activeInHierarchy());
  for (const char* group : UI::Tutorial::GROUPS)
    EXPECT_EQ(panel.Find(group)->activeSelf(), std::string(group) == "English") << group;
  // The panel is up and takes touches before the first step, yet it has no speech box to show.
  EXPECT_FALSE(overlay().SpeechBox()->activeSelf());
  EXPECT_TRUE(overlay().TakesTouches());
  // Each step in the list must have its object in the panel, as a step without one is silently
  // passed over.
  for (int32_t step : UI::TutorialSteps()) EXPECT_NE(overlay().StepObject(step), nullptr) << step;
}

TEST_F(TutorialTest, AStepWithoutAnObjectIsNeitherShownNorReported) {
  Start();
  // Indices inside, between and beyond the numbered ranges, and a negative one. None has an
  // object.
  for (int32_t step : {0, 29, 102, 999, 1007, -1}) {
    SCOPED_TRACE(step);
    Step(step);
    EXPECT_FALSE(overlay().SpeechBox()->activeSelf());
    // With no step shown, Enter has no button to press, so the tap must not lead to a report.
    Tap();
    EXPECT_TRUE(Sent().empty());
  }
}

TEST_F(TutorialTest, ADoubleTapReportsOnceAndHidesTheStep) {
  Start();
  Step(1000);
  ASSERT_TRUE(Shown(1000));
  EXPECT_EQ(Explained(), c.Text("TUTORIAL_MSG_START"));
  Tap();
  Tap();
  EXPECT_FALSE(Shown(1000));
  // Two taps, one report: the first hides the step, and the second finds nothing to press.
  EXPECT_EQ(Sent(), std::vector<std::string>{Report(1000)});
  // Clicking the hidden button's place does nothing either.
  c.world.h().ClickOn(*overlay().StepObject(1000)->Find("Button"));
  EXPECT_TRUE(Sent().empty());
}

TEST_F(TutorialTest, AStepWaitsForTheLogAndANewerOneReplacesIt) {
  Start();
  // The other tests leave the log alone. Here it has to be active, because a step is held back
  // while text is being typed.
  c.world.log().node().SetActive(true);
  c.world.log().AddText("A long line that takes the log a while to type out, letter by letter.", 1);
  Step(1001);
  // Comes while 1001 is still waiting and takes its place, so there is one waiting step at most
  // and not a queue.
  Step(1002);
  c.world.h().Step(4);
  // Makes sure the log is still busy. If it had finished, the check that the step stays hidden
  // would prove nothing.
  EXPECT_GT(c.world.log().Remaining(), 0);
  EXPECT_FALSE(overlay().SpeechBox()->activeSelf()) << "shown while the log types";
  c.world.DrainLog();
  EXPECT_TRUE(Shown(1002));
  EXPECT_FALSE(Shown(1001));
  EXPECT_EQ(Explained(), c.Text("TUTORIAL_UI_2"));
  Tap();
  // Step 1001 was replaced before it was shown, so it is not reported either.
  EXPECT_EQ(Sent(), std::vector<std::string>{Report(1002)});
}

TEST_F(TutorialTest, StepsWithoutATextKeepThePreviousOne) {
  Start();
  c.player().Inventory->AddItem(MakeItem(ItemType::WEAPON, 4, 1), false);
  // The second step of each pair has no text of its own. After 15, step 16 must still show the
  // text of 15.
  for (auto [before, without] : {std::pair{15, 16}, std::pair{11, 101}, std::pair{7, 901}}) {
    SCOPED_TRACE(without);
    Step(before);
    Tap();
    Step(without);
    EXPECT_TRUE(Shown(without));
    EXPECT_EQ(Explained(), c.Text(UI::TutorialTextKey(before)));
    Tap();
    // Read and dropped, so that the requests of one pair do not pile up for the next.
    Sent();
  }
}

TEST_F(TutorialTest, StepSevenAndTheUiStepsReportWithoutAnAction) {
  Start();
  // A weapon and a creature are put in the zone so that a stray pickup or fight would have a
  // target and show up in the requests.
  c.match().zoneData->ItemList->push_back(MakeItem(ItemType::WEAPON, 5, 1));
  c.match().zoneData->NPCList->push_back(std::make_shared<GameStruct::Player>("", 0));
  for (int32_t step : {7, 11, 15, 16, 20, 25, 1000, 1003, 1006}) {
    SCOPED_TRACE(step);
    Step(step);
    Tap();
    // The report alone: any action by the step would appear in front of it.
    EXPECT_EQ(Sent(), std::vector<std::string>{Report(step)});
  }
  EXPECT_FALSE(c.world.canvas().InventoryShown());
  // Opening a window sends no request, so the bag and the creature card are checked separately.
  EXPECT_FALSE(c.world.canvas().creature().npcInfoPanel->activeSelf());
}

// The step's requests before its report, from a zone and a bag set up for it.
TEST_F(TutorialTest, EachStepsActionGoesOutBeforeItsReport) {
  Start();
  const auto bullet = [](int32_t idx, float w = 0) { return MakeItem(ItemType::BULLET, idx, 1, w); };
  const auto consum = [](int32_t idx, ConsumableType t) { return MakeItem(ItemType::CONSUMABLE, idx, 1, 0, t); };
  struct Case {
    int32_t step;
    std::vector<std::shared_ptr<Item>> zone;
    std::vector<std::shared_ptr<Item>> bag;
    int32_t creature;  // SubID of the zone's first creature; 0 for none
    // The requests expected before the report, which the loop adds itself. An empty list means the
    // step finds nothing to do but still reports.
    std::vector<std::string> want;
  };
  // Most zones and bags hold a decoy next to the right item. Step 5 has to pass over grenade 2 and
  // take kit 3. Step 1 takes the first bullet, 6, and leaves 7, while step 21 takes everything.
  // Step 23 skips weapon 4, already in hand, and armor 5 to equip weapon 8.
  const std::vector<Case> cases = {
      {1, {MakeItem(ItemType::WEAPON, 5, 1), bullet(6), bullet(7)}, {}, 0, {"ZONE_PICKUP_ITEM_REQ(101,6)"}},
      {1, {MakeItem(ItemType::WEAPON, 5, 1)}, {}, 0, {}},
      {1, {bullet(6, 1e6f)}, {}, 0, {}},  // too heavy: the pickup's own check refuses it
      {2, {}, {}, 0, {"ZONE_PLAYER_MOVE_REQ(201)"}},
      {4, {}, {}, 3, {"ZONE_NPC_BATTLE_REQ(3)"}},
      {4, {}, {}, 0, {}},
      {5,
       {consum(2, ConsumableType::GRENADE), consum(3, ConsumableType::MEDICAL_KIT)},
       {},
       0,
       {"ZONE_PICKUP_ITEM_REQ(101,3)"}},
      {6, {}, {consum(9, ConsumableType::MEDICAL_KIT)}, 0, {"SKILL_USE_REQ(1,9)"}},
      {6, {}, {}, 0, {}},
      {8, {bullet(6), MakeItem(ItemType::VEHICLE, 7, 2)}, {}, 0, {"ZONE_PICKUP_ITEM_REQ(101,7)"}},
      {9, {MakeItem(ItemType::ARMOR, 6, 1), MakeItem(ItemType::WEAPON, 8, 1)}, {}, 0, {"ZONE_PICKUP_ITEM_REQ(101,8)"}},
      {10, {}, {}, 0, {"ZONE_PLAYER_MOVE_REQ(301)"}},
      {101, {MakeItem(ItemType::WEAPON, 8, 1)}, {}, 0, {"ZONE_PICKUP_ITEM_REQ(101,8)"}},
      {12, {MakeItem(ItemType::VEHICLE, 9, 2)}, {}, 0, {"ZONE_PICKUP_ITEM_REQ(101,9)"}},
      {13, {MakeItem(ItemType::VEST, 6, 1), MakeItem(ItemType::ARMOR, 10, 1)}, {}, 0, {"ZONE_PICKUP_ITEM_REQ(101,10)"}},
      {14, {}, {}, 0, {"ZONE_PLAYER_MOVE_REQ(401)"}},
      {19, {}, {}, 0, {"ZONE_PLAYER_MOVE_REQ(501)"}},
      {21,
       {bullet(11), MakeItem(ItemType::VEST, 12, 1), bullet(13)},
       {},
       0,
       {"ZONE_PICKUP_ITEM_REQ(101,11)", "ZONE_PICKUP_ITEM_REQ(101,12)", "ZONE_PICKUP_ITEM_REQ(101,13)"}},
      {23,
       {},
       {MakeItem(ItemType::WEAPON, 4, 1), MakeItem(ItemType::ARMOR, 5, 1), MakeItem(ItemType::WEAPON, 8, 1)},
       0,
       {"ZONE_PLAYER_EQUIP_REQ(8,0,1)"}},
      {24, {}, {}, 0, {"ZONE_PLAYER_MOVE_REQ(601)"}},
      {26,
       {},
       {consum(3, ConsumableType::SMOKE_BOMB), consum(11, ConsumableType::GRENADE)},
       0,
       {"SKILL_USE_REQ(1,11)"}},
      {26, {}, {}, 0, {}},
      {901,
       {consum(2, ConsumableType::MEDICAL_KIT), consum(14, ConsumableType::GRENADE)},
       {},
       0,
       {"ZONE_PICKUP_ITEM_REQ(101,14)"}},
      {27, {}, {}, 0, {"SKILL_USE_REQ(0,0)"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.step);
    // A new player for each case means an empty bag, but also no zone, so the zone id is set again
    // right after.
    c.world.NewPlayer();
    c.player().ZoneID = 101;
    c.match().zoneData = std::make_shared<GameStruct::ZoneData>();
    *c.match().zoneData->ItemList = k.zone;
    // With SubID 3 step 4 sends a battle request for 3. With 0 the creature list stays empty and
    // the step has nobody to fight.
    if (k.creature) {
      auto creature = std::make_shared<GameStruct::Player>("", 0);
      creature->SubID = k.creature;
      c.match().zoneData->NPCList->push_back(creature);
    }
    for (const auto& item : k.bag) c.player().Inventory->AddItem(item, false);
    // The first weapon is the one in hand.
    if (k.step == 23) c.player().Inventory->WeaponIdx = 4;
    Step(k.step);
    ASSERT_TRUE(Shown(k.step));
    Tap();
    std::vector<std::string> want = k.want;
    // The report goes last because the action must reach the server first: step 1 gives the pickup
    // of 6 and then the report of 1.
    want.push_back(Report(k.step));
    EXPECT_EQ(Sent(), want);
  }
}

// The player's own request for a step reports it, without the step's scripted
// action; a request of another kind leaves the step waiting.
TEST_F(TutorialTest, ThePlayersOwnRequestReportsItsStepAndAnotherOneDoesNot) {
  Start();
  const auto weapon = MakeItem(ItemType::WEAPON, 5, 1);
  const auto bullet = MakeItem(ItemType::BULLET, 6, 1);
  const auto kit = MakeItem(ItemType::CONSUMABLE, 9, 1, 0, ConsumableType::MEDICAL_KIT);
  const auto rifle = MakeItem(ItemType::WEAPON, 8, 1);
  struct Case {
    int32_t step;
    // Run in this order: other must leave the step waiting, so that own can still complete it.
    std::function<void()> other, own;  // a request that is not the step's, then the step's
    std::vector<std::string> otherSent, ownSent;
  };
  // What counts depends on the request's content and not just its kind: for step 1 a bullet but
  // not a weapon, for step 2 a move to 201 but not to 701, for step 27 skill (0,0) but not (1,9).
  const std::vector<Case> cases = {
      {1, [&] { c.manager->Zone().SendPickupItem(101, weapon); }, [&] { c.manager->Zone().SendPickupItem(101, bullet); },
       {"ZONE_PICKUP_ITEM_REQ(101,5)"}, {"ZONE_PICKUP_ITEM_REQ(101,6)"}},
      {2, [&] { c.manager->Zone().SendPlayerMove(701); }, [&] { c.manager->Zone().SendPlayerMove(201); },
       {"ZONE_PLAYER_MOVE_REQ(701)"}, {"ZONE_PLAYER_MOVE_REQ(201)"}},
      {4, [&] { c.manager->Game().SendSkillUse(0, 0); }, [&] { c.manager->Zone().SendNPCBattle(3); }, {"SKILL_USE_REQ(0,0)"},
       {"ZONE_NPC_BATTLE_REQ(3)"}},
      {6, [&] { c.manager->Game().SendSkillUse(0, 0); }, [&] { c.manager->Game().SendSkillUse(1, 9); }, {"SKILL_USE_REQ(0,0)"},
       {"SKILL_USE_REQ(1,9)"}},
      // The weapon already in hand is not the other one.
      {23, [&] { c.manager->Zone().SendPlayerEquip(4, 0, true); }, [&] { c.manager->Zone().SendPlayerEquip(8, 0, true); },
       {"ZONE_PLAYER_EQUIP_REQ(4,0,1)"}, {"ZONE_PLAYER_EQUIP_REQ(8,0,1)"}},
      {27, [&] { c.manager->Game().SendSkillUse(1, 9); }, [&] { c.manager->Game().SendSkillUse(0, 0); }, {"SKILL_USE_REQ(1,9)"},
       {"SKILL_USE_REQ(0,0)"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.step);
    c.world.NewPlayer();
    c.player().ZoneID = 101;
    c.match().zoneData = std::make_shared<GameStruct::ZoneData>();
    *c.match().zoneData->ItemList = {weapon, bullet};
    // Weapons 4 and 8 are both in the bag and 4 is in hand, so equipping 8 is the swap step 23
    // asks for and equipping 4 is not.
    for (const auto& item : {MakeItem(ItemType::WEAPON, 4, 1), rifle, kit}) c.player().Inventory->AddItem(item, false);
    c.player().Inventory->WeaponIdx = 4;
    Step(k.step);
    ASSERT_TRUE(Shown(k.step));
    EXPECT_FALSE(overlay().TakesTouches()) << "the keys are the player's";
    k.other();
    // The foreign request goes out unchanged and without a report, and reading it here keeps it
    // out of the next comparison.
    EXPECT_EQ(Sent(), k.otherSent);
    EXPECT_TRUE(Shown(k.step));
    k.own();
    std::vector<std::string> want = k.ownSent;
    // The player's request appears once. If the scripted action ran as well, the list would hold a
    // second one before the report.
    want.push_back(Report(k.step));
    EXPECT_EQ(Sent(), want);
    EXPECT_FALSE(Shown(k.step));
    // The overlay remembers which steps the player completed by a request of their own; the newest
    // is last.
    EXPECT_EQ(overlay().PlayerSteps().back(), k.step);
    // For the other steps the panel takes the input back once the step is reported. After
    // FREE_STEP it leaves the input with the player.
    EXPECT_EQ(overlay().TakesTouches(), k.step != UI::Tutorial::FREE_STEP) << "held again until the next step";
    // Its button is gone with it: Enter reports nothing more.
    Tap();
    EXPECT_TRUE(Sent().empty());
  }
}

TEST_F(TutorialTest, PanelStepsOpenTheCreatureCardAndTheBagAndCloseThem) {
  Start();
  auto creature = std::make_shared<GameStruct::Player>("", 0);
  // The battle request of step 4 names this SubID, so 2 is expected there.
  creature->SubID = 2;
  c.match().zoneData->NPCList->push_back(creature);
  UI::CanvasGame& screen = c.world.canvas();

  Step(3);
  Tap();
  EXPECT_TRUE(screen.creature().npcInfoPanel->activeSelf());
  // Opening the card is local to the screen, so the server hears of the report and nothing else.
  EXPECT_EQ(Sent(), std::vector<std::string>{Report(3)});
  // The fight closes the card the player could not close under the held panel.
  Step(4);
  Tap();
  EXPECT_FALSE(screen.creature().npcInfoPanel->activeSelf());
  EXPECT_EQ(Sent(), (std::vector<std::string>{"ZONE_NPC_BATTLE_REQ(2)", Report(4)}));

  Step(17);
  EXPECT_TRUE(Shown(17));
  // The bag opens on the tap and not when the step appears.
  Tap();
  EXPECT_TRUE(screen.InventoryShown());
  EXPECT_EQ(screen.invenSelectType, ItemType::WEAPON);
  // The next step is drawn over the bag it opened.
  Step(18);
  engine::Node* panels = screen.tutorialPanel()->parent();
  // The last child is drawn on top, so the panel has to be moved behind the opened bag in child
  // order to remain visible.
  EXPECT_EQ(panels->GetChild(panels->childCount() - 1), screen.tutorialPanel().get());
  Tap();
  EXPECT_FALSE(screen.InventoryShown());

  Step(22);
  Tap();
  EXPECT_TRUE(screen.InventoryShown());
  Step(23);
  Tap();
  EXPECT_FALSE(screen.InventoryShown());
  // Four steps, four reports. Step 23 sends no equip request here, as this test puts no second
  // weapon in the bag, but it still closes the bag.
  EXPECT_EQ(Sent(), (std::vector<std::string>{Report(17), Report(18), Report(22), Report(23)}));
}

TEST_F(TutorialTest, ThePanelHoldsTheGameUntilStepTwentySevenAndALaterStepTakesItAgain) {
  Start();
  Step(25);
  ASSERT_TRUE(Shown(25));
  auto& h = c.world.h();
  // Dimmed around the speech box; a game key and a click on the map button reach nothing.
  const engine::Surface& painted = h.Paint();
  // The cell at column 1, row 2 lies outside the speech box. It is looked at again after step 27,
  // when the dimming must be gone.
  EXPECT_TRUE(painted.at(1, 2).attrs & engine::kDim);
  // Just the start of the text is looked for, because the box may wrap it over several rows.
  EXPECT_NE(h.Screen().find(c.Text("TUTORIAL_MSG_BT1").substr(0, 12)), std::string::npos);
  EXPECT_NE(h.Screen().find("[Enter] " + c.Text("UI_TUTORIAL_CONTINUE")), std::string::npos);
  // (The screen's own requests go to the world's recorder.)
  auto& pressed = c.world.requests.calls;
  h.PressChar(U'm');
  h.ClickOn(c.world.canvas().actions().btnMap->node());
  EXPECT_TRUE(pressed.empty());
  Tap();
  EXPECT_EQ(Sent(), std::vector<std::string>{Report(25)});
  h.PressChar(U'm');
  EXPECT_TRUE(pressed.empty()) << "still held after the tap";

  // The tap on this step frees the game's input. Its skill request still goes out ahead of the
  // report.
  Step(27);
  Tap();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"SKILL_USE_REQ(0,0)", Report(27)}));
  EXPECT_FALSE(overlay().TakesTouches());
  // The screen is painted again here, since the earlier surface shows the state before the
  // release.
  EXPECT_FALSE(h.Paint().at(1, 2).attrs & engine::kDim);
  h.PressChar(U'm');
  // Exactly one entry: the key works now, and the presses made while the panel held the input were
  // not saved up and sent later.
  EXPECT_EQ(pressed, std::vector<std::string>{"Map()"});

  Step(28);
  EXPECT_TRUE(overlay().TakesTouches());
  h.PressChar(U'm');
  // The count stays at 1, so the panel holds the keys again as soon as the later step is shown.
  EXPECT_EQ(pressed.size(), 1u);
  Tap();
  EXPECT_EQ(Sent(), std::vector<std::string>{Report(28)});
}

TEST_F(TutorialTest, TheSpeechBoxFitsItsTextAndNamesWhatToLookAt) {
  Start();
  Step(1001);
  // The number of rows the text takes when wrapped to its own width, which varies with the
  // language's text.
  const int lines = overlay().explainText->LineCount(static_cast<int>(overlay().explainText->node().rect().width));
  // The box adds five rows to the text, so a text of 3 rows needs a height of 8.
  EXPECT_EQ(overlay().SpeechBox()->rect().height, lines + 5);
  const std::string look = "▶ " + c.TextValue("UI_TUTORIAL_LOOK", {c.Text("UI_TUTORIAL_AT_STATUS")});
  // Checks the expected string itself: the place's name must really have been filled in, or the
  // comparison below could match an unfilled text.
  EXPECT_NE(look.find(c.Text("UI_TUTORIAL_AT_STATUS")), std::string::npos);
  EXPECT_EQ(overlay().StepObject(1001)->Find("Look")->GetComponent<engine::Text>()->text(), look);
  // substr counts bytes, and the arrow alone takes three of them in UTF-8. The short start is
  // enough to find the line on the screen.
  EXPECT_NE(c.world.h().Screen().find(look.substr(0, 20)), std::string::npos);
  // The status panel it names is left undimmed.
  engine::Node* status = c.world.canvas().node().Find("Left/Status");
  // Converts the panel's layout rectangle to screen cells, so its top left cell can be checked for
  // dimming.
  const auto r = engine::CellRect::From(status->rect());
  EXPECT_FALSE(c.world.h().Paint().at(r.x, r.y).attrs & engine::kDim);
}

}  // namespace
