// The text log's pacing, rows and scrolling, stepped at 64 frames a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "../toolkit/UiWorld.h"
#include "engine/Layout.h"
#include "engine/Unicode.h"
#include "support/MissingReports.h"
#include "ui/log/LogView.h"
#include "ui/log/ScrollCtrl.h"

using engine::Node;
using GameStruct::PlayerState;
using UI::ScrollCtrl;
using UI::ScrollData;
using UI::ScrollTag;
using UI::ScrollType;

namespace {

class LogFixture : public testing::Test {
 protected:
  explicit LogFixture(int width = 80, int height = 24) : world_(width, height) {
    log_ = UI::CreateLogView(&world_.root(), "Log");
    world_.SetState(PlayerState::ZONE);
    world_.h().Step();  // Start
    log_->popElapse = 0;
  }

  // Steps one frame; true when a row was added in it.
  bool StepFrame() {
    int before = Rows();
    world_.h().Step();
    return Rows() > before;
  }
  // Frames until the next row appears (at most `limit`).
  int FramesToNextRow(int limit = 64 * 10) {
    for (int i = 1; i <= limit; ++i)
      if (StepFrame()) return i;
    return -1;
  }
  int Rows() const { return log_->RowCount(); }
  std::string RowText(int i) {
    Node* row = log_->node().GetChild(i);
    if (auto* typing = row->GetComponentInChildren<UI::TypingText>(true))
      return typing->resultText + typing->remainingText;  // what the row will show
    auto* t = row->GetComponentInChildren<engine::Text>(true);
    return t ? t->text() : "";
  }
  bool CurrentDone() const { return !log_->currentText || log_->currentText->isDone; }
  void Idle(double seconds) { world_.h().StepSeconds(seconds); }

  UiWorld world_;
  ScrollCtrl* log_;
};

constexpr int kPopFrames = 23;  // 0.35 s at 1/64 s: the 23rd frame

TEST_F(LogFixture, SavedUpTimeLetsRowsPopAsSoonAsTheOneBeforeIsTyped) {
  Idle(2);
  for (const char* t : {"one", "two", "six"}) log_->AddText(t);
  EXPECT_EQ(FramesToNextRow(), 1);
  for (int row = 1; row < 3; ++row) {
    int typing = 0;
    while (!CurrentDone()) {
      ASSERT_FALSE(StepFrame()) << "popped while typing";
      ++typing;
    }
    EXPECT_GE(typing, 4);  // three characters and the done step, 0.03 s each
    EXPECT_EQ(FramesToNextRow(), 1) << row;  // no fresh 0.35 s wait
  }
  EXPECT_EQ(RowText(2), "six");
  EXPECT_GT(log_->popElapse, 0.5f);  // 2 s saved, three pops paid
}

TEST_F(LogFixture, ALongLineDelaysTheNextByItsTypingTime) {
  const std::string longLine(60, 'x');
  log_->AddText(longLine);
  log_->AddText("next");
  EXPECT_EQ(FramesToNextRow(), kPopFrames);
  double start = world_.stage().time();
  ASSERT_GT(FramesToNextRow(), 0);
  EXPECT_GE(world_.stage().time() - start, 60 * 0.03);
  EXPECT_EQ(RowText(0), longLine);
}

TEST_F(LogFixture, RowsThatDoNotTypePopOnConsecutiveFramesThenEvery035Seconds) {
  world_.SetState(PlayerState::LOBBY);
  Idle(1);  // 1 s saved: two pops' worth
  for (int i = 0; i < 5; ++i) log_->AddTextRChat("me : hi " + std::to_string(i));
  std::vector<int> gaps;
  while (Rows() < 5) gaps.push_back(FramesToNextRow());
  EXPECT_EQ(gaps[0], 1);
  EXPECT_EQ(gaps[1], 1);
  for (std::size_t i = 3; i < gaps.size(); ++i) EXPECT_NEAR(gaps[i], 22.4, 1.0) << i;
}

TEST_F(LogFixture, AProgressRowHoldsTheQueueUntilDoneOrStopped) {
  Idle(1);
  log_->AddProgress("Moving east...", 1.f);
  log_->AddText("arrived");
  EXPECT_EQ(Rows(), 1);  // at once, not queued
  EXPECT_EQ(log_->Remaining(), 1);
  Idle(0.9);
  EXPECT_EQ(Rows(), 1);
  // The bar's 64th frame makes exactly 1 s; the log sees it done on the next frame.
  EXPECT_EQ(FramesToNextRow(), 65 - 58);
  EXPECT_EQ(RowText(1), "arrived");
  while (log_->Remaining() > 0) world_.h().Step();

  log_->AddProgress("Searching the building", 30.f);
  log_->AddText("found nothing");
  world_.h().Step(3);
  log_->StopProgress("building");  // the label is still typing: matched all the same
  EXPECT_EQ(FramesToNextRow(), 1);
  EXPECT_EQ(RowText(3), "found nothing");
}

// Under a running move bar, what says nothing of the zone (hazard damage,
// battle rows) is typed at once; the zone's own rows wait for the arrival,
// keeping their place in front of anything queued after the bar ends.
TEST_F(LogFixture, RowsPastTheBarTypeWhileAMoveRunsAndZoneRowsWaitForIt) {
  Idle(1);
  log_->AddProgress("Moving east...", 3.f);
  log_->AddText("The old market.", 1);
  log_->AddTextPastBar("Red zone: 12 damage (HP 88).", 1);
  log_->ShowBattleStatus("Raider", 0, 0, 0);
  log_->AddText("Items here:", 1);
  std::vector<std::string> shown;
  log_->onShown = [&](const ScrollData& e) { shown.push_back(e.type == ScrollType::TEXT ? e.text : "card"); };
  Idle(2);
  ASSERT_TRUE(log_->progressText);  // still on the way
  EXPECT_EQ(shown, (std::vector<std::string>{"Red zone: 12 damage (HP 88).", "card"}));
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(RowText(1), "\nRed zone: 12 damage (HP 88).");
  EXPECT_EQ(log_->remainList.size(), 2u);
  // The zone left behind: its lists would only show on arrival.
  log_->awarenessMuted = true;
  log_->ShowItemList(false);
  log_->ShowNPCList();
  EXPECT_EQ(log_->remainList.size(), 2u);
  Idle(3);
  EXPECT_EQ(shown, (std::vector<std::string>{"Red zone: 12 damage (HP 88).", "card", "The old market.", "Items here:"}));
}

TEST_F(LogFixture, ProgressRowShowsLabelAndTheTenSymbolBar) {
  log_->AddProgress("Moving", 2.f);
  world_.h().StepSeconds(1.05);
  std::string screen = world_.h().Screen();
  EXPECT_NE(screen.find("Moving ■■■■■■□□□□"), std::string::npos) << screen;
}

TEST_F(LogFixture, RemainingCountsQueueAndTheRowStillTyping) {
  EXPECT_EQ(log_->Remaining(), 0);
  log_->AddText("");  // ignored
  log_->AddText("abc");
  log_->AddText("de", 1, ScrollTag::INFO);
  EXPECT_EQ(log_->Remaining(), 2);
  FramesToNextRow();
  EXPECT_EQ(log_->Remaining(), 2);  // one queued, one typing
  FramesToNextRow();
  EXPECT_EQ(RowText(1).substr(0, 1), "\n");
  while (log_->Remaining() > 0) world_.h().Step();
  EXPECT_EQ(RowText(1), "\n[Info] de");
}

TEST_F(LogFixture, ClearWhileTypingDoesNotHoldBackTheNextEntry) {
  log_->AddText(std::string(100, 'y'));
  log_->AddProgress("Moving", 30.f);
  EXPECT_EQ(FramesToNextRow(64), -1);  // held by the bar
  log_->StopProgress("Moving");
  EXPECT_GT(FramesToNextRow(), 0);
  world_.h().Step(5);
  log_->Clear();
  log_->AddText("after clear");
  EXPECT_EQ(log_->Remaining(), 1);  // the destroyed row counts as absent at once
  int frames = FramesToNextRow();
  EXPECT_GT(frames, 0);
  EXPECT_LE(frames, kPopFrames);
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(RowText(0), "after clear");
}

TEST_F(LogFixture, TheCapKeepsTheNewest40RowsEveryFiveSeconds) {
  for (int i = 0; i < 45; ++i) log_->AddProgress("bar " + std::to_string(i), 0.f);
  EXPECT_EQ(Rows(), 45);
  log_->elapse = 0;
  Idle(4.9);
  EXPECT_EQ(Rows(), 45);
  Idle(0.2);
  EXPECT_EQ(Rows(), 40);
  auto* first = log_->node().GetChild(0)->GetComponentInChildren<UI::TypingText>(true);
  EXPECT_EQ(first->resultText + first->remainingText, "\nbar 5");
}

TEST_F(LogFixture, EntriesOutsideTheirStateAreDroppedWithoutATrace) {
  struct Case {
    PlayerState state;
    ScrollType type;
    bool row;
  } cases[] = {
      {PlayerState::ZONE, ScrollType::TEXT_LEFT_CHAT, false},  {PlayerState::BATTLE, ScrollType::TEXT_RIGHT_CHAT, false},
      {PlayerState::LOBBY, ScrollType::TEXT_LEFT_CHAT, true},  {PlayerState::LOBBY, ScrollType::TEXT_RIGHT_CHAT, true},
      {PlayerState::BATTLE, ScrollType::ITEM, false},          {PlayerState::LOBBY, ScrollType::NPC_SAMPLE, false},
      {PlayerState::ZONE, ScrollType::BATTLE, true},            {PlayerState::ZONE, ScrollType::TEXT, true},
  };
  for (const auto& c : cases) {
    log_->Clear();
    world_.h().Step();
    world_.SetState(c.state);
    ScrollData d;
    d.type = c.type;
    d.text = "Bravo : <color=red>hi</color>";
    d.name = "Bravo";
    log_->Enqueue(d);
    Idle(0.5);
    EXPECT_TRUE(log_->remainList.empty());
    EXPECT_EQ(Rows(), c.row ? 1 : 0) << static_cast<int>(c.type) << " in " << static_cast<int>(c.state);
  }
}

TEST_F(LogFixture, ChatRowsArePlainTextAndTheReportButtonNamesTheSender) {
  world_.SetState(PlayerState::LOBBY);
  std::string reported;
  log_->onReport = [&](const std::string& name) { reported = name; };
  log_->AddTextLChat("<b>Bravo</b> : <color=red>hi", "<b>Bravo</b>");
  Idle(0.5);
  ASSERT_EQ(Rows(), 1);
  auto* text = log_->node().GetChild(0)->Find("Bubble/Text")->GetComponent<engine::Text>();
  EXPECT_FALSE(text->richText);
  EXPECT_EQ(text->color, engine::Color::black);
  EXPECT_NE(world_.h().Screen().find("[!]  <b>Bravo</b> : <color=red>hi"), std::string::npos) << world_.h().Screen();
  log_->node().GetChild(0)->Find("Report")->GetComponent<engine::Button>()->Press();
  EXPECT_EQ(reported, "<b>Bravo</b>");
  EXPECT_EQ(log_->currentText, nullptr);  // a chat row never holds the queue
}

TEST_F(LogFixture, FastWriteLastsUntilTheQueueIsEmpty) {
  log_->FastWrite();
  world_.h().Step();
  EXPECT_FALSE(log_->fastWrite);  // nothing queued: cleared in the same frame

  log_->AddText(std::string(20, 'a'));
  log_->AddText(std::string(20, 'b'));
  log_->FastWrite();
  FramesToNextRow();
  EXPECT_TRUE(log_->currentText->isFast);
  FramesToNextRow();  // the queue is empty now
  EXPECT_FALSE(log_->fastWrite);
  EXPECT_FALSE(log_->currentText->isFast);  // created after the queue emptied

  log_->AddText("c");
  log_->AddText("d");
  world_.h().PressChar(U' ');  // the screen's key for it
  EXPECT_TRUE(log_->fastWrite);
}

// A backlog far beyond a few seconds of typing: every row is shown, whole
// and in order, within the bound, and then the base pace is back.
TEST_F(LogFixture, AFullQueueCatchesUpWithinItsBoundThenTypesAtTheBasePace) {
  std::vector<double> lags;
  std::vector<std::string> shown;
  log_->onShown = [&](const ScrollData& e) {
    lags.push_back(log_->clock - e.queuedAt);
    shown.push_back(e.text);
  };
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) lines.push_back("line " + std::to_string(i) + " " + std::string(50, 'a' + i % 26));
  for (const auto& l : lines) log_->AddText(l, 1);
  EXPECT_GT(log_->Backlog(), 60.f);  // a minute of typing at the base pace
  for (int i = 0; i < 64 * 20 && log_->Remaining() > 0; ++i) world_.h().Step();
  world_.h().Step();  // the last row's end is seen on the next frame
  ASSERT_EQ(shown.size(), lines.size());
  EXPECT_EQ(shown, lines);
  EXPECT_LE(*std::max_element(lags.begin(), lags.end()), 6.0);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(RowText(i), "\n" + lines[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(log_->Pace(), 1.f);

  // Caught up: a line types at its own pace again, and so does a short queue.
  Idle(1);
  log_->AddText(std::string(40, 'z'));
  log_->AddText("next");
  ASSERT_EQ(FramesToNextRow(), 1);
  const double start = world_.stage().time();
  ASSERT_GT(FramesToNextRow(), 0);
  EXPECT_GE(world_.stage().time() - start, 40 * 0.03);
  EXPECT_EQ(log_->Pace(), 1.f);
}

// A long row that was part of the backlog when the catch-up began is typed
// fast too, not at the base pace the moment it pops.
TEST_F(LogFixture, TheCatchUpLastsThroughTheLongRowThatStartedIt) {
  const std::string description(90, 'd');
  log_->AddText("COEX");
  log_->AddText(description, 1);
  ASSERT_GT(FramesToNextRow(), 0);
  ASSERT_GT(FramesToNextRow(), 0);
  ASSERT_EQ(RowText(1), "\n" + description);
  const double start = world_.stage().time();
  while (!CurrentDone()) world_.h().Step();
  EXPECT_LT(world_.stage().time() - start, 91 * 0.03 / 2) << "typed at the base pace";
  EXPECT_EQ(log_->Pace(), 1.f);
}

// A battle's lines never wait behind what the player heard before it; in a
// zone the same lines keep their turn.
TEST_F(LogFixture, AwarenessLinesQueuedBeforeABattleDoNotHoldItsLines) {
  auto heard = [](const std::string& text) {
    ScrollData d;
    d.text = text;
    d.space = 1;
    d.awareness = true;
    return d;
  };
  struct Case {
    PlayerState state;
    bool prompt;  // the fight line follows within a few frames
  };
  for (const Case& c : {Case{PlayerState::BATTLE, true}, Case{PlayerState::ZONE, false}}) {
    log_->Clear();
    world_.SetState(PlayerState::ZONE);
    log_->AddText("The zone.", 0);
    for (int i = 0; i < 6; ++i) log_->Enqueue(heard("Someone is right next door, to the south. " + std::to_string(i)));
    world_.h().Step();
    world_.SetState(c.state);
    log_->AddText("A fight begins!", 1);
    int frames = 0;
    while (frames < 64 * 30 && Rows() < 8) {
      world_.h().Step();
      ++frames;
    }
    ASSERT_EQ(Rows(), 8);
    EXPECT_EQ(RowText(7), "\nA fight begins!");
    for (int i = 1; i <= 6; ++i)
      EXPECT_EQ(RowText(i), "\nSomeone is right next door, to the south. " + std::to_string(i - 1));
    // "The zone." types first either way (about 20 frames).
    if (c.prompt)
      EXPECT_LE(frames, 32) << "the fight line waited behind the older lines";
    else
      EXPECT_GT(frames, 64) << "in a zone the lines keep their turn";
  }
}

class ScrollFixture : public LogFixture {
 protected:
  ScrollFixture() {
    for (int i = 0; i < 40; ++i) log_->AddProgress("row " + std::to_string(i), 0.f);
    world_.h().Step(64);
  }
  engine::ScrollRect& scroll() { return *log_->view().scrollRect; }
};

TEST_F(ScrollFixture, ScrollingUpStopsTheGlideAndNewRowsShowTheArrow) {
  EXPECT_LT(scroll().verticalNormalizedPosition(), ScrollCtrl::BOTTOM_INTERVAL);
  world_.h().Press(engine::Key::PageUp);  // like the wheel: begin drag, move, drag, end drag
  EXPECT_FALSE(log_->autoScroll);
  world_.h().Step(64);
  EXPECT_GT(scroll().verticalNormalizedPosition(), 0.2f);  // momentum moved it further, it stayed up
  EXPECT_FALSE(log_->view().arrow->activeSelf());
  log_->AddText("new below");
  Idle(0.5);
  EXPECT_TRUE(log_->view().arrow->activeSelf());
  EXPECT_FALSE(log_->autoScroll);

  log_->ForceAuto();
  log_->OnBeginDrag();  // a drag cannot stop a forced glide
  log_->OnEndDrag();
  EXPECT_TRUE(log_->autoScroll);
  world_.h().Step(64);
  EXPECT_LT(scroll().verticalNormalizedPosition(), ScrollCtrl::BOTTOM_INTERVAL);
  EXPECT_FALSE(log_->view().arrow->activeSelf());
  EXPECT_FALSE(log_->forceAuto);
  EXPECT_TRUE(log_->autoScroll);  // back at the bottom it follows again
}

TEST_F(LogFixture, PickupIconsGlideToTheInventoryAndVanish) {
  Node* icon = world_.root().AddChild("Icon");
  icon->rectTransform().SetRect(10, 10, 1, 1);
  world_.h().Step();
  log_->inventoryPos = [] { return engine::Vector2{70, 20}; };
  log_->AddPickupIcon(icon);
  engine::Handle<Node> watch = icon;
  world_.h().Step(10);
  ASSERT_TRUE(watch);
  float x = icon->rectTransform().position().x;
  EXPECT_GT(x, 10);
  EXPECT_LT(x, 70);
  world_.h().Step(120);
  EXPECT_FALSE(watch);
  EXPECT_TRUE(log_->pickupIcon.empty());
}

// The look in the terminal, at the smallest and a large size.
void FillSample(UiWorld& world, ScrollCtrl* log) {
  world.SetState(PlayerState::LOBBY);
  log->AddText("서울 · 강남역", 0, ScrollTag::SYSTEM);
  log->AddText("A wind blows between the towers. Somewhere to the east an engine starts, then stops again.", 1);
  log->AddTextLChat("Bravo : anyone near Gangnam? <3", "Bravo");
  log->AddTextRChat("Alpha : on my way");
  log->AddText("東京タワーの下で誰かが待っている。", 1, ScrollTag::INFO);
  world.h().StepSeconds(8);
  log->AddProgress("Moving east...", 2);
  world.h().StepSeconds(1.05);
}

TEST(LogLook, FitsTheTerminalAt80x24And160x48) {
  for (auto [w, h] : {std::pair{80, 24}, std::pair{160, 48}}) {
    UiWorld world(w, h);
    ScrollCtrl* log = UI::CreateLogView(&world.root(), "Log");
    world.h().Step();
    FillSample(world, log);
    const engine::Surface& s = world.h().Paint();
    std::string screen = s.ToString();
    if (std::getenv("REDZONE_PRINT_SCREENS")) std::cout << w << "x" << h << "\n" << screen << "\n";
    int chatLeft = -1, chatRight = -1, bar = -1;
    for (int y = 0; y < h; ++y) {
      std::string line = s.Line(y);
      if (line.find("[!]") != std::string::npos) chatLeft = y;
      if (line.find("Alpha : on my way") != std::string::npos) chatRight = y;
      if (line.find("Moving east... ■■■■■■□□□□") != std::string::npos) bar = y;
      EXPECT_LE(engine::DisplayWidth(line), w) << line;
    }
    ASSERT_GE(chatLeft, 0) << screen;
    ASSERT_GE(chatRight, 0) << screen;
    ASSERT_GE(bar, 0) << screen;
    EXPECT_EQ(s.Line(chatLeft).find("[!]"), 1u);                            // left, after the margin
    // The bubble (with its blank padding cell) ends at the log's right margin.
    EXPECT_EQ(engine::DisplayWidth(s.Line(chatRight)), w - 2) << s.Line(chatRight);
    EXPECT_NE(s.at(w - 2, chatRight).bg, engine::kDefaultColor);
    EXPECT_EQ(s.at(w - 1, chatRight).bg, engine::kDefaultColor);
    EXPECT_NE(screen.find("[System] 서울 · 강남역"), std::string::npos);
    EXPECT_NE(screen.find("[Info] 東京タワーの下で誰かが待っている。"), std::string::npos);
  }
}

}  // namespace

TEST(LogTemplates, AMissingRowIsLoggedOnceAndTheLogGoesOn) {
  UiWorld world(80, 24, false);
  ScrollCtrl* log = UI::CreateLogView(&world.root(), "Log");
  world.SetState(PlayerState::ZONE);
  world.h().Step();
  log->AddText("first");
  log->AddText("second");
  world.h().StepSeconds(3);
  // Both lines are dropped, the queue does not stall, and the name is logged once.
  EXPECT_EQ(log->RowCount(), 0);
  EXPECT_TRUE(log->remainList.empty());
  EXPECT_EQ(
      test_support::TakeMissingReports(),
      std::vector<std::string>{"missing template \"" + std::string(ScrollCtrl::TEXT_ROW) + "\""});
  UI::RegisterLogTemplates(world.stage().resources());
  log->AddText("third");
  world.h().StepSeconds(3);
  ASSERT_EQ(log->RowCount(), 1);
  EXPECT_EQ(log->node().GetChild(0)->GetComponent<UI::TypingText>()->resultText, "third");
}
