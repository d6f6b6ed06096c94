// The bottom notice line.
#include <gtest/gtest.h>

#include "platform/Notification.h"
#include "UiWorld.h"

namespace {

class NoticeFixture : public testing::Test {
 protected:
  NoticeFixture() { world_.session().notices = notice_ = UI::CreateNoticeLine(&world_.root()); }
  std::string Shown() { return world_.h().Line(world_.stage().screenHeight() - 1); }
  UiWorld world_;
  Platform::Notification* notice_;
};

TEST_F(NoticeFixture, TenNoticesInOneFrameShowInOrderAtLeastSHOW_TIMEApart) {
  for (int i = 0; i < 10; ++i) Platform::Notification::Notify("notice " + std::to_string(i));
  // Each entry pairs a text with the stage time at which it first appeared.
  std::vector<std::pair<std::string, double>> shown;
  std::string last;
  // 64 * 20 frames are 20 seconds, enough for ten notices that need at least 15.
  for (int frame = 0; frame < 64 * 20; ++frame) {
    world_.h().Step();
    const std::string& t = notice_->notifyText->text();
    // Since last starts empty, the blank line before the first notice adds no entry; a blank
    // between two notices would, and would break the count of ten.
    if (t != last) {
      shown.emplace_back(t, world_.stage().time());
      last = t;
    }
  }
  ASSERT_EQ(shown.size(), 10u);
  EXPECT_GT(shown[0].second, 1.5);  // the first waits out SHOW_TIME after creation
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].first, "notice " + std::to_string(i));
    if (i > 0) {
      EXPECT_GT(shown[i].second - shown[i - 1].second, 1.5 - 1e-9) << i;
    }
  }
  // Ten notices have nine gaps of 1.5 s, which is 13.5 s.
  EXPECT_GE(shown.back().second - shown.front().second, 13.5);
  EXPECT_GT(shown.back().second, 15.0);
}

TEST_F(NoticeFixture, LineShowsThenFadesAndClearKeepsTheNoticeOnScreen) {
  // Two seconds use up the initial 1.5 s wait, so the next notice appears on the very next step.
  world_.h().StepSeconds(2);
  notice_->AddNotify("The red zone is spreading.");
  notice_->AddNotify("dropped");
  world_.h().Step();
  EXPECT_EQ(Shown(), "The red zone is spreading.");
  // Empties the queue, which drops the second notice, but leaves the line already shown to run
  // out.
  notice_->Clear();
  world_.h().StepSeconds(1.9);
  EXPECT_EQ(Shown(), "The red zone is spreading.");
  world_.h().StepSeconds(Platform::Notification::CLIP_LENGTH);
  EXPECT_EQ(Shown(), "");  // faded out, and the dropped one never came
  EXPECT_TRUE(notice_->textQueue.empty());
}

}  // namespace
