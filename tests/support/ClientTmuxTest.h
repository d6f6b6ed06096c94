#pragma once

// The real client under tmux, with its own settings, save and state folders
// so that nothing of the user's home is read or written.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/TmuxSession.h"

class ClientTmuxTest : public ::testing::Test {
 protected:
  explicit ClientTmuxTest(std::string name) : name_(std::move(name)) {}

  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    tmux_ = std::make_unique<TmuxSession>(name_);
    home_ = std::filesystem::path(::testing::TempDir()) / tmux_->Name();
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
  }
  void TearDown() override {
    tmux_.reset();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // The environment the client runs in: the test's folders, UTF-8, 256 colours.
  std::string Environment() const {
    return "XDG_CONFIG_HOME=" + (home_ / "config").string() + " XDG_DATA_HOME=" + (home_ / "data").string() +
           " XDG_STATE_HOME=" + (home_ / "state").string() + " LANG=C.UTF-8 TERM=xterm-256color";
  }

  std::string Tmux() const { return tmux_->Command(); }
  std::string Capture() { return tmux_->Capture(); }
  bool WaitFor(const std::string& needle, int seconds = 15) { return tmux_->WaitFor(needle, seconds); }
  bool WaitGone(const std::string& needle, int seconds = 15) { return tmux_->WaitGone(needle, seconds); }
  void Keys(const std::string& args) { tmux_->Keys(args); }

  std::unique_ptr<TmuxSession> tmux_;
  std::filesystem::path home_;

 private:
  std::string name_;
};
