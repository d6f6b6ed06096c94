// Nodes, callbacks, deferred destruction, handles, routines and scenes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Headless.h"
#include "engine/Stage.h"
#include "engine/Widgets.h"

using namespace engine;

namespace {

// Drives a stage frame by frame and checks what the engine did by reading traces the behaviours
// leave behind. Probe and Chain append to the shared g_log, and CoreTest empties it with Take, so
// an expectation covers just what happened since the previous Take. The routine tests use Timer
// instead, which records the frame numbers at which its coroutines went on. Most calls on nodes
// act at once, while destruction and scene loads wait for the end of a Step, so the place of a
// Step between two checks is part of what is tested.
std::vector<std::string> g_log;

// Logs a line for six lifecycle callbacks, prefixed with its tag, so that the order across several
// nodes can be compared as one list.
class Probe : public Behaviour {
 public:
  explicit Probe(std::string tag) : tag_(std::move(tag)) {}
  std::string tag_;

 protected:
  void Awake() override { g_log.push_back(tag_ + ".Awake"); }
  void OnEnable() override { g_log.push_back(tag_ + ".OnEnable"); }
  void OnDisable() override { g_log.push_back(tag_ + ".OnDisable"); }
  void Start() override { g_log.push_back(tag_ + ".Start"); }
  void Update(float) override { g_log.push_back(tag_ + ".Update"); }
  void OnDestroy() override { g_log.push_back(tag_ + ".OnDestroy"); }
};

// Gives a test a fresh 40 by 10 stage and an empty log.
class CoreTest : public ::testing::Test {
 protected:
  // The log is a global that outlives the fixture, and tearing down an earlier test's stage logs
  // OnDisable and OnDestroy, so leftovers have to go before the next test.
  void SetUp() override { g_log.clear(); }
  // Returns the log and leaves it empty in one step. Calling it without using the result is how a
  // test discards setup noise.
  std::vector<std::string> Take() { return std::exchange(g_log, {}); }
  HeadlessStage h{40, 10};
};

using Log = std::vector<std::string>;

TEST_F(CoreTest, CallbacksRunInDocumentedOrder) {
  Node* a = h.root().AddChild("A");
  Node* b = a->AddChild("B");
  a->AddComponent<Probe>("a");
  EXPECT_EQ(Take(), (Log{"a.Awake", "a.OnEnable"}));  // before AddComponent returns
  b->SetActive(false);
  b->AddComponent<Probe>("b");
  // Even Awake is held back while the node is inactive, so adding b leaves no trace at all yet.
  EXPECT_EQ(Take(), Log{});  // waits for its node to become active
  h.Step();
  EXPECT_EQ(Take(), (Log{"a.Start", "a.Update"}));
  b->SetActive(true);
  EXPECT_EQ(Take(), (Log{"b.Awake", "b.OnEnable"}));
  h.Step();
  // b.Start comes before a.Update although a precedes b in the tree: pending Start calls run ahead
  // of the frame's updates.
  EXPECT_EQ(Take(), (Log{"b.Start", "a.Update", "b.Update"}));
  a->SetActive(false);  // pre-order: parent before child
  EXPECT_EQ(Take(), (Log{"a.OnDisable", "b.OnDisable"}));
  h.Step();
  EXPECT_EQ(Take(), Log{});
  a->SetActive(true);
  // Awake and Start are not repeated on reactivation; just OnEnable comes again.
  EXPECT_EQ(Take(), (Log{"a.OnEnable", "b.OnEnable"}));
  a->GetComponent<Probe>()->SetEnabled(false);
  EXPECT_EQ(Take(), (Log{"a.OnDisable"}));
  h.Step();
  // Disabling a's component silences that behaviour alone. Its node stays active, so the child b
  // goes on updating.
  EXPECT_EQ(Take(), (Log{"b.Update"}));
}

TEST_F(CoreTest, DestroyTakesEffectAtEndOfFrameAndEmptiesHandles) {
  Node* a = h.root().AddChild("A");
  Node* b = a->AddChild("B");
  a->AddComponent<Probe>("a");
  b->AddComponent<Probe>("b");
  // Handles are taken for a node, its child and the child's component, to show that destroying the
  // parent empties all three.
  Handle<Node> ha(a), hb(b);
  Handle<Probe> pb(b->GetComponent<Probe>());
  h.Step();
  // Drops the Awake, OnEnable, Start and first Update entries, so that the list below starts at
  // the destroying frame.
  Take();
  Destroy(a);
  Destroy(a);  // twice is harmless
  EXPECT_TRUE(ha);
  EXPECT_EQ(a->GetChild(0), b);  // still there for the rest of the frame
  EXPECT_TRUE(a->pendingDestroy());
  EXPECT_EQ(h.root().Find("A"), nullptr);  // but lookups skip it
  h.Step();
  // Both nodes still get their Update in the destroying frame. Then OnDisable goes through the
  // whole subtree before the first OnDestroy, so a behaviour being destroyed can count on its
  // relatives having been disabled already.
  EXPECT_EQ(Take(), (Log{"a.Update", "b.Update", "a.OnDisable", "b.OnDisable", "a.OnDestroy", "b.OnDestroy"}));
  EXPECT_FALSE(ha);
  EXPECT_FALSE(hb);
  EXPECT_FALSE(pb);
  EXPECT_EQ(h.root().Find("A"), nullptr);
  EXPECT_EQ(h.root().childCount(), 0);
}

// Asks for another node's destruction from inside its own OnDestroy, which lengthens the list of
// pending work while that list is being processed.
class Chain : public Behaviour {
 public:
  Handle<Node> next;

 protected:
  void OnDestroy() override {
    g_log.push_back("chain");
    Destroy(next);
  }
};

TEST_F(CoreTest, DestroyFromOnDestroyAndComponentsAlone) {
  Node* a = h.root().AddChild("A");
  Node* c = h.root().AddChild("C");
  // Chain sits on A and points at C, so destroying A must take C with it.
  a->AddComponent<Chain>()->next = c;
  Probe* p = c->AddComponent<Probe>("c");
  Handle<Probe> hp(p);
  Take();
  // This comes before the first Step, so the probe has been awakened and enabled but has had no
  // Start.
  Destroy(p);  // a component alone: the node stays
  h.Step();
  EXPECT_FALSE(hp);
  EXPECT_NE(h.root().Find("C"), nullptr);
  EXPECT_EQ(Take(), (Log{"c.OnDisable", "c.OnDestroy"}));  // never started
  Destroy(a);
  h.Step();
  // C's probe was already destroyed on its own, so C's later removal adds nothing to the log.
  EXPECT_EQ(Take(), (Log{"chain"}));
  EXPECT_EQ(h.root().childCount(), 0);  // C went in the same end of frame
}

// OnDestroy is the counterpart of Awake: a behaviour whose node was inactive throughout had no
// Awake, so it gets neither OnDisable nor OnDestroy.
TEST_F(CoreTest, NeverActiveBehaviourGetsNoOnDestroy) {
  Node* a = h.root().AddChild("A");
  a->SetActive(false);
  a->AddComponent<Probe>("a");
  Destroy(a);
  h.Step();
  EXPECT_EQ(Take(), Log{});
}

TEST_F(CoreTest, ShuttingTheStageDownDestroysTheScene) {
  {
    // The inner scope ends the stage's life before the check, so the expected entries come from
    // its destructor and not from a frame.
    HeadlessStage other;
    other.root().AddChild("A")->AddComponent<Probe>("a");
    other.Step();
    Take();
  }
  EXPECT_EQ(Take(), (Log{"a.OnDisable", "a.OnDestroy"}));
}

TEST_F(CoreTest, FindSiblingsAndComponentSearch) {
  Node* status = h.root().AddChild("Status");
  Node* weight = status->AddChild("Weight");
  Node* bar = weight->AddChild("Bar");
  Node* health = status->AddChild("Health");
  EXPECT_EQ(h.root().Find("Status/Weight/Bar"), bar);
  EXPECT_EQ(status->Find("Weight/Missing"), nullptr);
  EXPECT_EQ(status->GetChild(1), health);
  weight->SetAsLastSibling();
  // Health moves up to index 0 when Weight goes to the end, so Weight lands on index 1 of two.
  EXPECT_EQ(status->GetChild(1), weight);
  EXPECT_EQ(weight->GetSiblingIndex(), 1);
  bar->SetActive(false);
  EXPECT_EQ(h.root().Find("Status/Weight/Bar"), bar);  // inactive nodes are found by path
  auto* p = bar->AddComponent<Probe>("p");
  // Bar is inactive here. A component search skips inactive nodes unless true is passed, unlike
  // Find by path, which just succeeded on the same node.
  EXPECT_EQ(status->GetComponentInChildren<Probe>(), nullptr);
  EXPECT_EQ(status->GetComponentInChildren<Probe>(true), p);
  EXPECT_EQ(status->GetComponentsInChildren<Probe>(true).size(), 1u);
  // The upward search starts at the node itself, not at its parent.
  EXPECT_EQ(bar->GetComponentInParent<Probe>(), p);
  bar->SetParent(health);
  EXPECT_EQ(h.root().Find("Status/Health/Bar"), bar);
  // Bar is already a child of Health, so accepting this would cut both off from the root and make
  // any walk of them endless. The check below shows the old parent is kept.
  health->SetParent(bar);  // would make a cycle: refused
  EXPECT_EQ(bar->parent(), health);
}

#ifndef NDEBUG
// Compiled for debug builds alone, since the walk check it expects is missing when NDEBUG is
// defined. The threadsafe style runs the statement in a newly started process, so the abort does
// not take the test program down.
TEST(CoreDeathTest, ChangingChildListDuringWalkIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        HeadlessStage h;
        Node* a = h.root().AddChild("A");
        a->AddChild("x");
        for (Node* c : a->children()) {
          (void)c;
          // Adding to a's own list while the loop holds iterators into it is the mistake that has
          // to be caught.
          a->AddChild("y");
        }
      },
      "changed while it was being walked");
}
#endif

// --- routines ---------------------------------------------------------------

class Timer : public Behaviour {
 public:
  // Also holds -1 and -2 as start and end marks from Outer, values that no frame number can take.
  std::vector<long> marks;  // frames at which the routine went on
  bool cleaned = false;

  // The waits are taken by value because a coroutine keeps its parameters in its frame. A
  // reference to the caller's temporary list would dangle after the first suspension.
  Routine Waits(std::vector<double> waits) {
    // Its destructor runs when the coroutine frame goes away, whether the routine finished or was
    // stopped midway, so cleaned shows that locals are really destroyed. It needs a pointer
    // because a local struct has no access to the enclosing this.
    struct Cleanup {
      bool* flag;
      ~Cleanup() { *flag = true; }
    } cleanup{&cleaned};
    for (double w : waits) {
      co_await WaitForSeconds{w};
      marks.push_back(Time::frameCount);
    }
  }
  Routine Frames(int n) {
    for (int i = 0; i < n; ++i) {
      co_await NextFrame{};
      marks.push_back(Time::frameCount);
    }
  }
  Routine Inner() {
    co_await WaitForSeconds{0.25};
    marks.push_back(Time::frameCount);
  }
  // Awaits two routines in a row, so it can show both that the outer one waits for the inner ones
  // and that no frame is lost between them.
  Routine Outer() {
    marks.push_back(-1);
    co_await Inner();
    co_await Inner();
    marks.push_back(-2);
  }
  // Waits a frame first, so the exception is thrown while the stage is stepping and not inside
  // StartCoroutine, where the caller could have caught it.
  Routine Throws() {
    co_await NextFrame{};
    throw std::runtime_error("boom");
  }
};

// Pairs a list of waits in seconds with the frames at which the routine should go on after them.
struct RoutineCase {
  std::vector<double> waits;
  std::vector<long> frames;  // at 64 frames per second, started in frame 0
};

class RoutineWaits : public ::testing::TestWithParam<RoutineCase> {};

TEST_P(RoutineWaits, ResumeInTheFirstFrameThatReachesTheWait) {
  // A frame of 1/64 s is exact in binary floating point, so summed frame times hit the deadlines
  // exactly and the expected frames do not depend on rounding.
  HeadlessStage h(10, 2, 1.f / 64.f);
  auto* t = h.root().AddChild("T")->AddComponent<Timer>();
  t->StartCoroutine(t->Waits(GetParam().waits));
  // 200 frames are 3.125 s, well past the longest case, which takes 1 s in total.
  h.Step(200);
  EXPECT_EQ(t->marks, GetParam().frames);
  EXPECT_TRUE(t->cleaned);
}

// The frame is the wait times 64, rounded up and at least 1. Two waits of 0.5 s give 32 and then
// 64, since the second starts in the frame that ended the first. A wait of 0.01 s is 0.64 of a
// frame and so ends in frame 1.
INSTANTIATE_TEST_SUITE_P(Waits, RoutineWaits,
                         ::testing::Values(RoutineCase{{1.0}, {64}}, RoutineCase{{0.5, 0.5}, {32, 64}},
                                           RoutineCase{{0}, {1}},  // never in the frame that started it
                                           RoutineCase{{3.0 / 64, 1.0 / 64}, {3, 4}},
                                           RoutineCase{{0.01}, {1}}));

// Unlike 1/64, 1/60 has no exact binary value, so this checks that accumulated rounding does not
// push the end of a wait into the next frame.
TEST(Routines, ThreeSecondsAtSixtyFramesIsOneHundredEightyFrames) {
  HeadlessStage h(10, 2, 1.f / 60.f);
  auto* t = h.root().AddChild("T")->AddComponent<Timer>();
  // Starting in frame 7 shows that the wait counts from the start of the routine: 7 + 3 * 60 =
  // 187.
  h.Step(7);
  t->StartCoroutine(t->Waits({3.0}));
  h.Step(400);
  EXPECT_EQ(t->marks, (std::vector<long>{187}));
}

TEST(Routines, StopsByHandleByOwnerDestructionAndDeactivation) {
  HeadlessStage h(10, 2);
  Node* n = h.root().AddChild("T");
  auto* t = n->AddComponent<Timer>();
  Coroutine c = t->StartCoroutine(t->Waits({1, 1}));
  h.Step(10);
  t->StopCoroutine(c);
  EXPECT_TRUE(t->cleaned);  // its frame (and locals) are gone at once
  h.Step(200);
  EXPECT_TRUE(t->marks.empty());

  // The stopped routine above has already set the flag, so it must be reset before it can prove
  // anything about the next one.
  t->cleaned = false;
  t->StartCoroutine(t->Waits({1}));
  n->SetActive(false);
  EXPECT_TRUE(t->cleaned);
  // Reactivating the node does not bring the routine back: it was destroyed, not paused, so marks
  // stays empty.
  n->SetActive(true);
  h.Step(100);
  EXPECT_TRUE(t->marks.empty());

  Node* m = h.root().AddChild("U");
  auto* u = m->AddComponent<Timer>();
  // A thousand frames keep it unfinished when its node is destroyed, so the end comes from the
  // destruction.
  u->StartCoroutine(u->Frames(1000));
  h.Step(3);
  Destroy(m);
  h.Step(1);  // the destroying frame still resumes it once
  h.Step(5);
  // m and u point at destroyed objects by now, so the check looks the node up by name instead of
  // touching either.
  EXPECT_FALSE(h.root().Find("U"));
}

TEST(Routines, NestedRoutinesAndPredicates) {
  HeadlessStage h(10, 2, 1.f / 64.f);
  auto* t = h.root().AddChild("T")->AddComponent<Timer>();
  t->StartCoroutine(t->Outer());
  EXPECT_EQ(t->marks, (std::vector<long>{-1}));  // runs at once up to its first wait
  h.Step(40);
  // 0.25 s at 64 frames per second is 16 frames. The second Inner starts in frame 16 and ends in
  // frame 32, and Outer finishes in that same frame.
  EXPECT_EQ(t->marks, (std::vector<long>{-1, 16, 32, -2}));

  bool flag = false;
  int seen = 0;
  // Run reports through pointers, so the test's flag and seen have to stay alive as long as the
  // routine may still run.
  struct Waiter : Behaviour {
    Routine Run(bool* f, int* out) {
      co_await WaitUntil{[f] { return *f; }};
      *out = static_cast<int>(Time::frameCount);
    }
  };
  auto* w = h.root().AddChild("W")->AddComponent<Waiter>();
  w->StartCoroutine(w->Run(&flag, &seen));
  h.Step(3);
  EXPECT_TRUE(h.stage().IsAnimating());  // a predicate wait needs frames
  flag = true;
  h.Step(1);
  // The predicate is tested again in the next frame, and the routine goes on in that same frame
  // once it holds.
  EXPECT_EQ(seen, h.stage().frameCount());
}

TEST(Routines, ExceptionEndsTheRoutineAndReachesTheHandler) {
  HeadlessStage h(10, 2);
  std::string caught;
  // Receives the exception as a pointer, so it has to be rethrown to get at the message.
  h.stage().SetErrorHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      caught = ex.what();
    }
  });
  auto* t = h.root().AddChild("T")->AddComponent<Timer>();
  t->StartCoroutine(t->Throws());
  h.Step(2);
  EXPECT_EQ(caught, "boom");
  Node* off = h.root().AddChild("Off");
  off->SetActive(false);
  auto* t2 = off->AddComponent<Timer>();
  EXPECT_FALSE(t2->StartCoroutine(t2->Frames(1)));  // an inactive owner cannot run routines
  // The refusal goes to the same handler as a thrown error and replaces the earlier "boom" in
  // caught.
  EXPECT_NE(caught.find("not active"), std::string::npos);
}

TEST(Routines, IdleStageReportsTheNextDueTime) {
  HeadlessStage h(10, 2, 0.25f);
  auto* t = h.root().AddChild("T")->AddComponent<Timer>();
  h.Step(2);  // the first frame calls Update once to learn it does nothing
  EXPECT_FALSE(h.stage().IsAnimating());
  EXPECT_FALSE(h.stage().NextDueTime());
  t->StartCoroutine(t->Waits({2.0}));
  ASSERT_TRUE(h.stage().NextDueTime());
  // The due time is an absolute stage time and not a remaining duration, so a loop can sleep until
  // it.
  EXPECT_DOUBLE_EQ(*h.stage().NextDueTime(), h.stage().time() + 2.0);
  // A timed wait does not keep the loop busy, because its end is known in advance, unlike the
  // predicate wait above.
  EXPECT_FALSE(h.stage().IsAnimating());
}

// --- scenes -------------------------------------------------------------------

TEST_F(CoreTest, LoadSceneRebuildsAtEndOfFrame) {
  // The count goes into the probe's tag, so the log tells the first scene's canvas from the
  // second's.
  int builds = 0;
  h.stage().RegisterScene("Main", [&](Stage& s) {
    ++builds;
    s.CreateNode("Canvas")->AddComponent<Probe>("canvas" + std::to_string(builds));
  });
  // An unregistered name is refused at the call itself, without waiting for the end of the frame.
  EXPECT_FALSE(SceneManager::LoadScene("Nope"));
  ASSERT_TRUE(SceneManager::LoadScene("Main"));
  h.Step();
  EXPECT_EQ(h.stage().sceneName(), "Main");
  ASSERT_NE(h.root().Find("Canvas"), nullptr);
  Handle<Node> first(h.root().Find("Canvas"));
  h.Step();
  Take();
  SceneManager::LoadScene("Main");
  EXPECT_TRUE(first);  // not before the end of the frame
  h.Step();
  EXPECT_FALSE(first);
  // One Step holds the old scene's last Update, its teardown and the new scene's build, in that
  // order. canvas2 has no Start yet because that belongs to the next frame.
  EXPECT_EQ(Take(), (Log{"canvas1.Update", "canvas1.OnDisable", "canvas1.OnDestroy", "canvas2.Awake",
                         "canvas2.OnEnable"}));
  EXPECT_EQ(h.root().childCount(), 1);
}

// Leaves deferred work behind and asks for a scene load in the same Update, so that the work
// belongs to a scene about to be replaced.
class ReloadsAndDefers : public Behaviour {
 protected:
  void Update(float) override {
    stage().Defer([] { g_log.push_back("stale"); });
    SceneManager::LoadScene("Main");
  }
};

// Deferred work runs at the start of the next frame, before that frame's
// input, and keeps the frame loop awake until then; a scene load drops what
// the scene before it left.
TEST_F(CoreTest, DeferredWorkRunsBeforeTheNextFramesInputAndDiesWithItsScene) {
  int builds = 0;
  h.stage().RegisterScene("Main", [&](Stage& s) {
    const int build = ++builds;
    s.CreateNode("Title");
    // build is captured by value because it is a local of the builder, which has returned by the
    // time this runs. The stage outlives the call and may be captured by reference.
    s.Defer([&s, build] {
      g_log.push_back("deferred" + std::to_string(build));
      auto* button = s.CreateNode("Later")->AddComponent<engine::Button>();
      button->SetShortcut(engine::KeyCode('x'));
      button->onClick.AddListener([] { g_log.push_back("pressed"); });
    });
  });
  ASSERT_TRUE(SceneManager::LoadScene("Main"));
  h.Step();
  // The builder has run but its deferred part has not, so the button does not exist yet.
  EXPECT_EQ(h.root().Find("Later"), nullptr);
  EXPECT_TRUE(h.stage().IsAnimating());
  h.PressChar(U'x');
  h.Step();
  // The button is created by the deferred work and still gets the press, which is possible just
  // because that work comes ahead of the input.
  EXPECT_EQ(Take(), (Log{"deferred1", "pressed"}));
  EXPECT_NE(h.root().Find("Later"), nullptr);
  EXPECT_FALSE(h.stage().IsAnimating());

  // Work left by a scene that is replaced in the same frame never runs.
  h.root().Find("Title")->AddComponent<ReloadsAndDefers>();
  // The first scene's Title defers "stale" and reloads. The rebuilt Title is a plain node, so the
  // reloading stops after this one.
  h.Step();
  EXPECT_EQ(builds, 2);
  h.Step();
  // The second scene's own deferred work survives the load that dropped "stale", since it was
  // queued after the old work was cleared.
  EXPECT_EQ(Take(), (Log{"deferred2"}));
}

// A scene's service is found by its type until it dies with the scene, and a
// rebuilt scene's service replaces it.
TEST_F(CoreTest, ServiceSlotFollowsTheSceneThatProvidedIt) {
  EXPECT_EQ(h.stage().Service<Probe>(), nullptr);
  h.stage().RegisterScene("Main", [](Stage& s) {
    // The slot is keyed by the type of the pointer passed in, here Probe, which is why asking for
    // its base class finds nothing.
    s.Provide(s.CreateNode("Holders")->AddComponent<Probe>("service"));
  });
  ASSERT_TRUE(SceneManager::LoadScene("Main"));
  h.Step();
  Probe* first = h.stage().Service<Probe>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(h.stage().Service<Behaviour>(), nullptr) << "looked up by the provided type only";
  // The first probe is destroyed by this load, so first must not be used after the next Step.
  SceneManager::LoadScene("Main");
  h.Step();
  Probe* second = h.stage().Service<Probe>();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second, h.root().Find("Holders")->GetComponent<Probe>());
  Destroy(h.root().Find("Holders"));
  h.Step();
  // Destroying the providing node empties the slot, so callers get null and not a stale pointer.
  EXPECT_EQ(h.stage().Service<Probe>(), nullptr);
}

}  // namespace
