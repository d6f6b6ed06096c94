// Popups on the global layer and the direction pad.
#include <gtest/gtest.h>

#include "platform/Notification.h"
#include "session/Session.h"
#include "ui/toolkit/ButtonCtrl.h"
#include "ui/toolkit/Popup.h"
#include "ui/toolkit/Presentation.h"
#include "ui/toolkit/SoundCtrl.h"
#include "UiWorld.h"

using engine::Node;
using GameStruct::Direction;
using UI::GlobalLayer;
using UI::Popup;

namespace {

class PopupFixture : public testing::Test {
 protected:
  PopupFixture() {
    sound_ = world_.root().AddChild("Sound")->AddComponent<UI::SoundCtrl>();
    world_.session().sound = sound_;
    // The state is handed in rather than owned by the layer, so a later layer can be built from
    // the same open popups.
    layer_ = GlobalLayer::Create(world_.stage(), state_);
  }

  // A closed popup stays a child of the layer until its destruction is carried out, so nodes
  // marked for it are left out of the count.
  int PopupCount() const {
    int n = 0;
    for (Node* c : layer_->node().children())
      if (!c->pendingDestroy()) ++n;
    return n;
  }
  // The ASSERT macros return from this helper alone; after a failure here the calling test still
  // runs on.
  void Press(const std::string& content, const char* path) {
    Node* popup = layer_->FindPopup(content);
    ASSERT_NE(popup, nullptr) << content;
    Node* button = popup->Find(path);
    ASSERT_NE(button, nullptr) << path;
    ASSERT_TRUE(button->activeInHierarchy()) << path;
    button->GetComponent<engine::Button>()->Press();
  }

  UiWorld world_;
  std::shared_ptr<UI::OverlayState> state_ = std::make_shared<UI::OverlayState>();
  UI::SoundCtrl* sound_;
  GlobalLayer* layer_;
};

TEST_F(PopupFixture, SameTextTwiceShowsOnePopupAndDropsTheSecondCallbacks) {
  int first = 0, second = 0;
  Popup::Show("Connection lost.", [&] { ++first; });
  // The text matches a popup that is already open, so this call adds nothing and its callbacks are
  // dropped: second stays 0 below.
  Popup::Show("Connection lost.", [&] { ++second; }, [&] { ++second; });
  world_.h().Step();
  EXPECT_EQ(PopupCount(), 1);
  Node* popup = layer_->FindPopup("Connection lost.");
  EXPECT_FALSE(popup->Find(Popup::CANCEL)->activeSelf());  // the first call had no cancel action
  Press("Connection lost.", Popup::OK);
  world_.h().Step();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(PopupCount(), 0);
  EXPECT_EQ(sound_->source.clip, "button");
}

TEST_F(PopupFixture, CloseCallsNeitherActionAndPlaysThePopupSound) {
  int ok = 0, cancel = 0;
  Popup::Show("Leave the room?", [&] { ++ok; }, [&] { ++cancel; });
  world_.h().Step();
  Node* popup = layer_->FindPopup("Leave the room?");
  EXPECT_EQ(popup->Find(Popup::CANCEL_LABEL)->GetComponent<engine::Text>()->text(), "Cancel");
  EXPECT_EQ(popup->Find(Popup::OK_LABEL)->GetComponent<engine::Text>()->text(), "OK");
  auto* okButton = popup->Find(Popup::OK)->GetComponent<engine::Button>();
  Press("Leave the room?", Popup::CLOSE);
  okButton->Press();  // same frame, the object still there: the popup is closed already
  world_.h().Step();
  EXPECT_EQ(ok + cancel, 0);
  EXPECT_EQ(sound_->source.clip, "popup");
  // One play for two presses: the OK press after the close made no sound either.
  EXPECT_EQ(sound_->source.plays, 1);
  EXPECT_EQ(PopupCount(), 0);
}

TEST_F(PopupFixture, CancelClosesThenCallsBack) {
  int cancel = 0;
  // With no OK action given, only the cancel callback can run here.
  Popup::Show("Quit?", nullptr, [&] {
    ++cancel;
    // This check runs inside the callback, so the count of 1 below is also what proves that it was
    // made at all.
    EXPECT_EQ(layer_->FindPopup("Quit?"), nullptr);  // closed before the callback
  });
  world_.h().Step();
  Press("Quit?", Popup::CANCEL);
  world_.h().Step();
  EXPECT_EQ(cancel, 1);
  EXPECT_EQ(sound_->source.clip, "button");
}

TEST_F(PopupFixture, CallbackMayOpenAPopupWithTheSameText) {
  int rounds = 0;
  // The function captures itself by reference, so it has to outlive the popups that hold copies of
  // it. Presses one and two raise rounds to 1 and 2 and open the popup again; the third makes it 3
  // and opens nothing.
  std::function<void()> again = [&] {
    if (++rounds < 3) Popup::Show("Try again?", again);
  };
  Popup::Show("Try again?", again);
  for (int i = 0; i < 3; ++i) {
    world_.h().Step();
    // Reopening works because the old popup is closed before its callback runs; were it still
    // open, the equal text would be dropped as a duplicate.
    ASSERT_EQ(PopupCount(), 1) << i;
    Press("Try again?", Popup::OK);
  }
  world_.h().Step();
  EXPECT_EQ(rounds, 3);
  EXPECT_EQ(PopupCount(), 0);
}

TEST_F(PopupFixture, OpenPopupOutlivesASceneLoadAndStaysOnTop) {
  int ok = 0;
  // A local copy lets the scene builder hold the shared state by value, without capturing the
  // fixture.
  auto state = state_;
  world_.stage().RegisterScene("Main", [state](engine::Stage& s) {
    UI::RegisterTemplates(s.resources());
    // The new layer gets the old state, and that is how the open popup and its callback get across
    // the load.
    GlobalLayer::Create(s, state);
    s.root().AddChild("Screen")->AddComponent<engine::Text>("lobby");
  });
  Popup::Show("The server is gone.", [&] { ++ok; });
  world_.h().Step();
  ASSERT_TRUE(world_.stage().LoadScene("Main"));
  world_.h().Step(2);
  // The load replaced the scene's nodes, so the old pointer must be renewed before Press uses it
  // again.
  layer_ = GlobalLayer::Find(world_.stage());
  ASSERT_NE(layer_, nullptr);
  // The scene builder added Screen after the layer, so the layer must have moved itself back to
  // the last place to be drawn on top.
  EXPECT_EQ(world_.root().GetChild(world_.root().childCount() - 1), &layer_->node());
  EXPECT_NE(world_.h().Screen().find("The server is gone."), std::string::npos);
  Press("The server is gone.", Popup::OK);
  world_.h().Step();
  EXPECT_EQ(ok, 1);
  // The closed popup must leave the shared state too, or the next scene load would bring it back.
  EXPECT_TRUE(state_->popups.empty());
}

TEST_F(PopupFixture, BackKeyFlagClosesTheTopmostPopup) {
  Popup::Show("First");
  Popup::Show("Second");
  world_.h().Step();
  // Second was opened later and lies on top, so the back key closes it and First remains.
  EXPECT_TRUE(UI::BackFlag::PressTopmost(world_.root()));
  world_.h().Step();
  EXPECT_EQ(PopupCount(), 1);
  EXPECT_NE(layer_->FindPopup("First"), nullptr);
}

// --- the direction pad ---------------------------------------------------------

class PadFixture : public testing::Test {
 protected:
  PadFixture() {
    notice_ = UI::CreateNoticeLine(&world_.root());
    world_.session().notices = notice_;
    Node* pad = world_.root().AddChild("Pad");
    ctrl_ = pad->AddComponent<UI::ButtonCtrl>();
    world_.session().pad = ctrl_;
    const char* names[] = {"Left", "Right", "Up", "Down"};
    engine::Handle<engine::Button>* buttons[] = {&ctrl_->leftButton, &ctrl_->rightButton, &ctrl_->topButton,
                                                 &ctrl_->downButton};
    // The three arrays share one order: index i ties a name to its button and its sprite pair.
    UI::ButtonCtrl::SpritePair* sprites[] = {&ctrl_->sprLeft, &ctrl_->sprRight, &ctrl_->sprUp, &ctrl_->sprDown};
    for (int i = 0; i < 4; ++i) {
      Node* b = pad->AddChild(names[i]);
      b->AddComponent<engine::Image>();
      *buttons[i] = b->AddComponent<engine::Button>();
      // Index 0 of a pair is the look without an action and index 1 the look with one, so Left
      // gets Left_off and Left_on.
      for (int look = 0; look < 2; ++look) {
        engine::Sprite s;
        s.name = std::string(names[i]) + (look ? "_on" : "_off");
        (*sprites[i])[static_cast<std::size_t>(look)] = std::make_shared<const engine::Sprite>(s);
      }
    }
  }
  // Gives null for a value outside the four directions, and Look uses the result unchecked, so
  // pass it just those four.
  engine::Button* ButtonOf(Direction d) {
    switch (d) {
      case Direction::LEFT: return ctrl_->leftButton.get();
      case Direction::RIGHT: return ctrl_->rightButton.get();
      case Direction::UP: return ctrl_->topButton.get();
      case Direction::DOWN: return ctrl_->downButton.get();
    }
    return nullptr;
  }
  std::string Look(Direction d) { return ButtonOf(d)->GetComponent<engine::Image>()->sprite->name; }

  UiWorld world_;
  Platform::Notification* notice_;
  UI::ButtonCtrl* ctrl_;
};

TEST_F(PadFixture, SetButtonReplacesTheActionAndNoneQueuesTheNotice) {
  int east = 0, earlier = 0;
  ctrl_->SetButton(Direction::RIGHT, [&] { ++earlier; });
  ctrl_->SetButton(Direction::RIGHT, [&] { ++east; });
  EXPECT_EQ(Look(Direction::RIGHT), "Right_on");
  ButtonOf(Direction::RIGHT)->Press();
  EXPECT_EQ(east, 1);
  EXPECT_EQ(earlier, 0);

  // A null action marks the direction as closed: the look goes off and a press queues a notice
  // instead.
  ctrl_->SetButton(Direction::RIGHT, nullptr);
  EXPECT_EQ(Look(Direction::RIGHT), "Right_off");
  ButtonOf(Direction::RIGHT)->Press();
  EXPECT_EQ(east, 1);
  // No frame is stepped in this test, so the notice is still waiting in the queue.
  ASSERT_EQ(notice_->textQueue.size(), 1u);
  EXPECT_EQ(notice_->textQueue.front(), "You can't go that way.");

  ctrl_->SetButton(static_cast<Direction>(7), [&] { ++east; });  // no such button: nothing
}

TEST_F(PadFixture, ClearAndInteractableKeepLooksAndActions) {
  int up = 0;
  // Gives Clear one lit direction to turn off; the other three were not lit before.
  ctrl_->SetButton(Direction::LEFT, [] {});
  ctrl_->Clear();
  for (Direction d : {Direction::LEFT, Direction::RIGHT, Direction::UP, Direction::DOWN})
    EXPECT_EQ(Look(d).substr(Look(d).size() - 4), "_off");
  ctrl_->SetButton(Direction::UP, [&] { ++up; });
  ctrl_->SetInteractable(false);
  // While the pad is not interactable, UP must not run its action and DOWN, which has none, must
  // not queue its notice.
  ButtonOf(Direction::UP)->Press();
  ButtonOf(Direction::DOWN)->Press();
  EXPECT_EQ(up, 0);
  EXPECT_TRUE(notice_->textQueue.empty());
  ctrl_->SetInteractable(true);
  EXPECT_EQ(Look(Direction::UP), "Up_on");
  ButtonOf(Direction::UP)->Press();
  ButtonOf(Direction::DOWN)->Press();
  // One of the two presses on UP counted, the one after the pad was enabled again.
  EXPECT_EQ(up, 1);
  EXPECT_EQ(notice_->textQueue.size(), 1u);
}

}  // namespace
