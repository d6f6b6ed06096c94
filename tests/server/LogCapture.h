#pragma once

// Collects what the program logs while it lives. Install it before the
// threads that log start, and let it go only after they have stopped.
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LogCapture {
 public:
  // Alone takes the lines from the logger's own sinks; Beside leaves them
  // there too (the test main watches them for missing assets).
  enum class Sinks { Alone, Beside };
  explicit LogCapture(Sinks sinks = Sinks::Alone) : sink_(std::make_shared<Sink>()), previous_(spdlog::default_logger()) {
    std::vector<spdlog::sink_ptr> all;
    if (sinks == Sinks::Beside) all = previous_->sinks();
    all.push_back(sink_);
    auto logger = std::make_shared<spdlog::logger>("capture", all.begin(), all.end());
    logger->set_level(spdlog::level::info);
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Lines that contain text.
  std::size_t Count(const std::string& text) const { return sink_->Count(text); }
  std::vector<std::string> Containing(const std::string& text) const { return sink_->Containing(text); }

 private:
  class Sink final : public spdlog::sinks::base_sink<std::mutex> {
   public:
    std::size_t Count(const std::string& text) { return Containing(text).size(); }
    std::vector<std::string> Containing(const std::string& text) {
      std::lock_guard lock(mutex_);
      std::vector<std::string> out;
      for (const auto& l : lines_)
        if (l.find(text) != std::string::npos) out.push_back(l);
      return out;
    }

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      lines_.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

   private:
    std::vector<std::string> lines_;
  };

  std::shared_ptr<Sink> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};
