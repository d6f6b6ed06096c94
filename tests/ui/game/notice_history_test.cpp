// The notice history: every notice of the match with its match time, in a
// panel that one key opens and closes and the back key closes.
#include <gtest/gtest.h>

#include "GameWorld.h"
#include "platform/Notification.h"
#include "ui/game/NoticeHistory.h"

namespace {

class NoticeHistoryTest : public testing::Test {
 protected:
  NoticeHistoryTest() {
    w_.session().notices = notices_ = UI::CreateNoticeLine(&w_.h().root());
    w_.Show();
  }
  bool Open() { return w_.canvas().node().Find("Panels/Notices")->activeSelf(); }
  std::string Body() { return w_.TextAt("Panels/Notices/List/Content/Text"); }

  GameWorld w_;
  Platform::Notification* notices_ = nullptr;
};

TEST_F(NoticeHistoryTest, KeepsEveryNoticeWithItsMatchTimeAndOpensByItsKey) {
  w_.match().playTime = 4.9f;
  Platform::Notification::Notify("The red zone spreads.");
  w_.match().playTime = 125.f;
  // More than the notice line shows before the next ones replace them, and
  // some dropped before their turn: the history keeps them all.
  for (int i = 0; i < 12; ++i) Platform::Notification::Notify("Bombing " + std::to_string(i));
  notices_->Clear();
  ASSERT_EQ(notices_->History().size(), 13u);
  EXPECT_EQ(UI::NoticeHistory::Line(notices_->History()[0]), "0:04  The red zone spreads.");

  EXPECT_FALSE(Open());
  w_.h().PressChar(U'o');
  ASSERT_TRUE(Open());
  std::string want = "0:04  The red zone spreads.";
  for (int i = 0; i < 12; ++i) want += "\n2:05  Bombing " + std::to_string(i);
  EXPECT_EQ(Body(), want);

  // A notice while it is open joins at once.
  w_.match().playTime = 3600 + 61.f;
  Platform::Notification::Notify("Sniper fire!");
  w_.h().Step();
  EXPECT_EQ(Body(), want + "\n61:01  Sniper fire!");

  w_.h().Press(engine::Key::Escape);
  EXPECT_FALSE(Open());
  w_.h().PressChar(U'O');
  EXPECT_TRUE(Open());
  w_.h().PressChar(U'o');
  EXPECT_FALSE(Open());
}

TEST_F(NoticeHistoryTest, ANewMatchStartsAnEmptyHistory) {
  Platform::Notification::Notify("Old match");
  w_.h().PressChar(U'o');
  ASSERT_TRUE(Open());
  w_.Show();
  EXPECT_FALSE(Open());
  EXPECT_TRUE(notices_->History().empty());
  w_.h().PressChar(U'o');
  EXPECT_EQ(Body(), w_.Text("UI_NOTICE_EMPTY"));
}

}  // namespace
