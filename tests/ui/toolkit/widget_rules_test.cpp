// Typing text, progress bars, labels, time strings, the pool and the theme
// and behaviour helpers.
#include <gtest/gtest.h>

#include "UiWorld.h"
#include "engine/Resources.h"
#include "support/MissingReports.h"
#include "ui/toolkit/ObjectPool.h"
#include "ui/toolkit/Presentation.h"
#include "ui/toolkit/TypingText.h"
#include "ui/toolkit/UIProgress.h"
#include "ui/toolkit/UIText.h"
#include "ui/toolkit/Util.h"

using engine::Node;
using UI::TypingText;
using UI::UIProgress;

namespace {

class WidgetFixture : public testing::Test {
 protected:
  // Nothing here sets contentText, so the typing component has to pick up the Text that is added
  // just before it.
  TypingText* MakeTyping() {
    Node* n = world_.root().AddChild("Line");
    n->AddComponent<engine::Text>();
    return n->AddComponent<TypingText>();
  }
  static const std::string& Shown(TypingText* t) { return t->contentText->text(); }
  UiWorld world_;
};

TEST_F(WidgetFixture, TypingStepsOneCodePointEveryInterval) {
  TypingText* t = MakeTyping();
  world_.h().Step();  // Start
  // The number is how many line breaks go before the text. With 1 there are four code points to
  // type, the break and three characters, and a fifth step sets isDone.
  t->AddText("가a日", 1);
  EXPECT_EQ(t->contentText->color, engine::Color::black);  // light theme
  std::vector<std::string> seen;
  // The limit of 40 ends the loop even if isDone is never set.
  for (int i = 0; i < 40 && !t->isDone; ++i) {
    t->Write();
    seen.push_back(Shown(t));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"\n", "\n가", "\n가a", "\n가a日", "\n가a日"}));
  EXPECT_TRUE(t->isDone);  // one step after the last character
}

TEST_F(WidgetFixture, TypingFastModeTakesTwoAndLongFramesTakeSeveralSteps) {
  TypingText* t = MakeTyping();
  world_.h().Step();
  t->AddText("abcdefg", 0);
  t->isFast = true;
  // Three fast steps of two characters show six of the seven letters.
  t->elapse = 0.05f;  // three fast steps are due
  // A frame of length zero adds no time, so just the elapse set above decides how many steps run.
  world_.stage().Step(0.f);
  EXPECT_EQ(Shown(t), "abcdef");
  t->Write();
  EXPECT_EQ(Shown(t), "abcdefg");  // one left: just that one
  EXPECT_FALSE(t->isDone);
  t->Write();
  EXPECT_TRUE(t->isDone);

  TypingText* slow = MakeTyping();
  world_.h().Step();
  slow->AddText("abcdef", 0);
  // The quotient is about 3.3, and whole steps count, so three letters appear.
  slow->elapse = 0.1f;  // 0.1 / 0.03: three steps now
  world_.stage().Step(0.f);
  EXPECT_EQ(Shown(slow), "abc");
}

TEST_F(WidgetFixture, TypingANewTextFinishesTheEarlierOneAndEmptyTextChangesNothing) {
  TypingText* t = MakeTyping();
  world_.h().Step();
  t->AddText("first", 0);
  t->Write();
  t->Write();
  EXPECT_EQ(Shown(t), "fi");
  // Adding a text puts out the rest of the earlier one at once and queues the new one behind its
  // line break; the colour changes right away.
  t->AddText("second", 1, engine::Color::red);
  EXPECT_EQ(Shown(t), "first");
  EXPECT_EQ(t->remainingText, "\nsecond");
  EXPECT_EQ(t->contentText->color, engine::Color::red);
  while (!t->isDone) t->Write();
  EXPECT_EQ(Shown(t), "first\nsecond");

  // An empty text is ignored together with its line breaks and colour, and a finished line stays
  // finished.
  t->AddText("", 3, engine::Color::green);
  EXPECT_TRUE(t->isDone);
  EXPECT_EQ(t->contentText->color, engine::Color::red);
  EXPECT_EQ(Shown(t), "first\nsecond");
}

TEST_F(WidgetFixture, TypingNeverShowsHalfATag) {
  TypingText* t = MakeTyping();
  world_.h().Step();
  t->AddText("a<color=#ff0000>bc</color>d", 0);
  std::vector<std::string> seen;
  while (!t->isDone) {
    t->Write();
    seen.push_back(engine::StripRichText(Shown(t)));
    // Looks for a cut tag in the last four characters. For a shorter text the unsigned subtraction
    // wraps to a huge position, and find then reports no match.
    EXPECT_EQ(Shown(t).find("<col", Shown(t).size() - 4), std::string::npos);
  }
  // Tags take no step of their own: four letters make four steps, and the fifth sets isDone.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "ab", "abc", "abcd", "abcd"}));
  EXPECT_EQ(Shown(t), "a<color=#ff0000>bc</color>d");
}

TEST_F(WidgetFixture, DarkThemeTypesWhite) {
  // The theme is set before AddText, which picks the colour when no colour is passed.
  world_.profile().optBlack = true;
  TypingText* t = MakeTyping();
  t->AddText("x", 0);
  EXPECT_EQ(t->contentText->color, engine::Color::white);
}

UIProgress* MakeBar(Node& root, float duration) {
  Node* n = root.AddChild("Bar");
  auto* bar = n->AddComponent<UIProgress>();
  // Must be set before Init, which already draws the bar.
  bar->barText = n->AddComponent<engine::Text>();
  bar->Init(duration, "□", "■");
  return bar;
}

TEST_F(WidgetFixture, ProgressFillsTenSymbolsAndEndsExactlyOnItsDuration) {
  UIProgress* bar = MakeBar(world_.root(), 1.f);
  world_.h().Step();
  EXPECT_EQ(bar->barText->text(), "■□□□□□□□□□");  // one filled on its first frame
  // 1 + 62 frames are 63/64 s, one frame short of the full second.
  world_.h().Step(62);
  EXPECT_FALSE(bar->IsDone());
  world_.h().Step();  // 64 frames of 1/64 s: exactly the duration
  EXPECT_EQ(bar->barText->text(), "■■■■■■■■■■");
  EXPECT_TRUE(bar->IsDone());

  // Shorter than one frame of about 0.0156 s, so the first frame already goes past the end.
  UIProgress* overshoot = MakeBar(world_.root(), 0.01f);
  world_.h().Step(2);
  EXPECT_EQ(overshoot->barText->text(), "■■■■■■■■■■");  // ten, never eleven
  EXPECT_EQ(UIProgress::FilledCount(0.f), 1);
  // 0.55 of ten symbols is 5.5 and shows 6; zero progress still shows 1, and anything past the end
  // is held at 10.
  EXPECT_EQ(UIProgress::FilledCount(0.55f), 6);
  EXPECT_EQ(UIProgress::FilledCount(1.7f), 10);
}

TEST_F(WidgetFixture, ProgressWithoutDurationIsDoneAtOnceAndStopFreezes) {
  // No frame is stepped before the checks, so Init itself fills and finishes the bar.
  UIProgress* zero = MakeBar(world_.root(), 0.f);
  EXPECT_TRUE(zero->IsDone());
  EXPECT_EQ(zero->barText->text(), "■■■■■■■■■■");
  UIProgress* negative = MakeBar(world_.root(), -3.f);
  EXPECT_TRUE(negative->IsDone());

  UIProgress* bar = MakeBar(world_.root(), 10.f);
  world_.h().Step(2);
  bar->Stop();
  std::string drawn = bar->barText->text();
  // A running bar would be at about 1.03 of 10 s by now and show a second symbol, so an unchanged
  // text proves the stop.
  world_.h().StepSeconds(1);
  EXPECT_TRUE(bar->IsDone());
  EXPECT_EQ(bar->barText->text(), drawn);
}

TEST_F(WidgetFixture, TimeToStringAndLabels) {
  // Minutes are the largest unit and zero seconds are kept: 3725 = 62 * 60 + 5 gives 62m 5s.
  struct Case {
    int sec;
    const char* text;
  } cases[] = {{0, "0s"}, {45, "45s"}, {59, "59s"}, {60, "1m 0s"}, {61, "1m 1s"}, {3725, "62m 5s"}};
  for (const auto& c : cases) EXPECT_EQ(UI::Util::TimeToString(c.sec), c.text) << c.sec;

  Node* n = world_.root().AddChild("Label");
  n->AddComponent<engine::Text>();
  // The space and the line break around the key are ignored in the lookup, and the label is filled
  // in without a frame.
  auto* label = n->AddComponent<UI::UIText>(" CODE_POPUP_CANCEL\n");
  EXPECT_EQ(n->GetComponent<engine::Text>()->text(), "Cancel");
  EXPECT_EQ(label->Replace(), "Cancel");
}

// --- pool --------------------------------------------------------------------------

class PoolFixture : public WidgetFixture {
 protected:
  PoolFixture() {
    world_.stage().resources().AddTemplate("Prefabs/UI/Row", [](Node& n) {
      n.rectTransform().SetRect(2, 3, 20, 1);
      n.AddComponent<engine::Text>("row");
    });
    pool_ = world_.root().AddChild("Pool")->AddComponent<UI::ObjectPool>();
    world_.session().pool = pool_;
    list_ = world_.root().AddChild("List");
  }
  UI::ObjectPool* pool_;
  Node* list_;
};

TEST_F(PoolFixture, ReturnedRowIsReusedWithTheTemplatePlacement) {
  Node* a = pool_->GetPool("Prefabs/UI/Row", list_);
  Node* b = pool_->GetPool("Prefabs/UI/Row", list_);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->name, "Prefabs/UI/Row");
  // Moves the row away from its template rectangle, so the checks below can tell that reuse puts
  // it back to 2, 3, 20, 1.
  b->rectTransform().SetRect(9, 9, 5, 5);
  // With a delay of 0 the row goes back during the call, without a frame.
  pool_->AddPool(b, 0);
  EXPECT_FALSE(b->activeSelf());
  EXPECT_EQ(b->parent()->parent(), &pool_->node());
  Node* again = pool_->GetPool("Prefabs/UI/Row", list_);
  EXPECT_EQ(again, b);
  EXPECT_TRUE(again->activeSelf());
  EXPECT_EQ(again->parent(), list_);
  EXPECT_EQ(again->rectTransform().anchoredPosition, (engine::Vector2{2, 3}));
  EXPECT_EQ(again->rectTransform().sizeDelta, (engine::Vector2{20, 1}));
  // Three requests made two rows, because the third took back b.
  EXPECT_EQ(pool_->CreatedCount("Prefabs/UI/Row"), 2);
  EXPECT_EQ(pool_->GetPool("Prefabs/UI/Missing", list_), nullptr);
  EXPECT_EQ(test_support::TakeMissingReports().size(), 1u);
}

TEST_F(PoolFixture, ForeignObjectsAreDestroyedAndLateReturnsOfDestroyedRowsDoNothing) {
  Node* foreign = list_->AddChild("Foreign");
  // The handle turns empty once the node is destroyed, while the raw pointer would dangle.
  engine::Handle<Node> watch = foreign;
  pool_->AddPool(foreign, 0);
  world_.h().Step();
  EXPECT_FALSE(watch);

  Node* row = pool_->GetPool("Prefabs/UI/Row", list_);
  pool_->AddPool(row, 2);
  world_.h().StepSeconds(1);
  // Destroyed one second into a two-second return. When the return falls due, the dead row must
  // not enter the queue, where a later request would get it.
  engine::Destroy(row);
  world_.h().StepSeconds(2);
  EXPECT_TRUE(pool_->poolQueue["Prefabs/UI/Row"].empty());
  EXPECT_NE(pool_->GetPool("Prefabs/UI/Row", list_), nullptr);
  // The first row and the one just requested; with an empty queue, the pool had to build a new
  // one.
  EXPECT_EQ(pool_->CreatedCount("Prefabs/UI/Row"), 2);

  Node* late = pool_->GetPool("Prefabs/UI/Row", list_);
  pool_->AddPool(late, 2);
  world_.h().StepSeconds(1.9);
  EXPECT_TRUE(late->activeSelf());
  world_.h().StepSeconds(0.2);
  EXPECT_FALSE(late->activeSelf());
}

// --- helpers -------------------------------------------------------------------

TEST_F(WidgetFixture, SkinsFollowTheThemeWhenShownAgain) {
  auto dark = std::make_shared<const engine::Sprite>(engine::Sprite{"Background/Black", "", 0, {}, {}, false});
  auto light = std::make_shared<const engine::Sprite>(engine::Sprite{"Background/White", "", 0, {}, {}, false});
  Node* n = world_.root().AddChild("Skinned");
  // Kept inactive while the skins get their pictures and colours, since they are applied when the
  // node becomes active.
  n->SetActive(false);
  auto* img = n->AddComponent<engine::Image>();
  auto* skin = n->AddComponent<UI::UISkinImage>();
  skin->blackSpr = dark;
  skin->whiteSpr = light;
  n->AddComponent<engine::Text>();
  auto* skinText = n->AddComponent<UI::UISkinText>();
  skinText->blackColor = engine::Color::yellow;
  skinText->whiteColor = engine::Color::blue;
  n->SetActive(true);
  EXPECT_EQ(img->sprite, light);
  EXPECT_EQ(n->GetComponent<engine::Text>()->color, engine::Color::blue);
  world_.profile().optBlack = true;
  EXPECT_EQ(img->sprite, light);  // shown objects keep theirs
  // Hiding and showing the node makes the skins read the theme again.
  n->SetActive(false);
  n->SetActive(true);
  EXPECT_EQ(img->sprite, dark);
  EXPECT_EQ(n->GetComponent<engine::Text>()->color, engine::Color::yellow);
}

TEST_F(WidgetFixture, DelayDeactiveHidesAfterItsTimeAndRestarts) {
  Node* n = world_.root().AddChild("Effect");
  auto* d = n->AddComponent<UI::DelayDeactive>();
  d->time = 0;
  world_.h().Step();
  d->Active();
  world_.h().Step();
  EXPECT_FALSE(n->activeSelf());  // time 0: the first frame after Active

  d->time = 0.5f;
  // Also shows the node again, which the first part of the test left hidden.
  d->Active();
  world_.h().StepSeconds(0.4);
  d->Active();  // restarts the delay
  // 0.8 s after the first call but 0.4 s after the second, so the half second is not over; the
  // next 0.2 s completes it.
  world_.h().StepSeconds(0.4);
  EXPECT_TRUE(n->activeSelf());
  world_.h().StepSeconds(0.2);
  EXPECT_FALSE(n->activeSelf());
}

TEST_F(WidgetFixture, BackKeyPressesTheHighestActiveFlag) {
  int pressed[3] = {0, 0, 0};
  Node* flags[3];
  for (int i = 0; i < 3; ++i) {
    flags[i] = world_.root().AddChild("Flag" + std::to_string(i));
    flags[i]->AddComponent<engine::Button>()->onClick.AddListener([&pressed, i] { ++pressed[i]; });
    flags[i]->AddComponent<UI::BackFlag>()->index = i;
  }
  // Flag 2 has the highest index but is hidden, so the press goes to flag 1.
  flags[2]->SetActive(false);
  EXPECT_TRUE(UI::BackFlag::PressTopmost(world_.root()));
  EXPECT_EQ(pressed[1], 1);
  EXPECT_EQ(pressed[2], 0);
  // With no active flag left, nothing is pressed and the call returns false.
  for (Node* f : flags) f->SetActive(false);
  EXPECT_FALSE(UI::BackFlag::PressTopmost(world_.root()));
}

TEST_F(WidgetFixture, LanguageAndSplashPicturesAndStartGame) {
  auto sprite = [](const char* name) {
    return std::make_shared<const engine::Sprite>(engine::Sprite{name, "", 0, {}, {}, false});
  };
  Node* splash = world_.root().AddChild("Splash");
  Node* inner = splash->AddChild("Background");
  // Inactive until the pictures are set, because the components choose one on activation.
  inner->SetActive(false);
  inner->AddComponent<engine::Image>()->sprite = sprite("scene");
  auto* lang = inner->AddComponent<UI::LangImage>();
  lang->englishSpr = sprite("english");
  lang->koreanSpr = sprite("korean");
  auto* intro = inner->AddComponent<UI::IntroSplash>();
  intro->seoulSpr = sprite("seoul");
  intro->tokyoSpr = sprite("tokyo");
  inner->SetActive(true);
  // English: the language picture; the splash keeps it (only Korean and Japanese change it).
  EXPECT_EQ(inner->GetComponent<engine::Image>()->sprite->name, "english");
  int started = 0;
  intro->startProfile = [&] { ++started; };
  engine::Handle<Node> tree = splash;
  // Called on the inner node, yet it takes down the whole tree from Splash, which the handle on
  // the root shows.
  intro->StartGame();
  world_.h().Step();
  EXPECT_EQ(started, 1);
  EXPECT_FALSE(tree);
}

}  // namespace
