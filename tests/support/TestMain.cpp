// The main of every GoogleTest binary: GoogleTest's own, plus the check that
// no test logged a missing template, sprite or node path.
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Report.h"
#include "support/MissingReports.h"

namespace test_support {

namespace {

std::mutex& LinesMutex() {
  static std::mutex m;
  return m;
}

std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}

class MissingSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (msg.level < spdlog::level::err) return;
    std::string_view text(msg.payload.data(), msg.payload.size());
    if (text.substr(0, engine::kMissingPrefix.size()) != engine::kMissingPrefix) return;
    std::lock_guard lock(LinesMutex());
    Lines().emplace_back(text);
  }
  void flush_() override {}
};

class MissingListener final : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override {
    // A name reported in an earlier test is reported again in this one.
    engine::ForgetMissingReports();
    TakeMissingReports();
  }
  void OnTestEnd(const testing::TestInfo&) override {
    for (const auto& line : TakeMissingReports()) ADD_FAILURE() << "logged: " << line;
  }
};

}  // namespace

std::vector<std::string> TakeMissingReports() {
  std::lock_guard lock(LinesMutex());
  return std::exchange(Lines(), {});
}

}  // namespace test_support

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // On the default logger: a test that swaps it for its own capture is not
  // checked while the swap lasts.
  spdlog::default_logger()->sinks().push_back(std::make_shared<test_support::MissingSink>());
  testing::UnitTest::GetInstance()->listeners().Append(new test_support::MissingListener);
  return RUN_ALL_TESTS();
}
