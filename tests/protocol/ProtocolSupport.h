#pragma once
// Shared pieces of the client's protocol tests: a temporary save store, the
// shipped tables and texts, a headless stage with the profile holder, and a
// scripted lookup service on a real loopback socket.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "../transport/RawSocket.h"
#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "support/SessionSupport.h"
#include "support/TempDir.h"
#include "data/DataText.h"
#include "data/KeyValueStore.h"
#include "engine/Headless.h"
#include "messages/Messages.h"
#include "transport/CPacket.h"

namespace protocol_test {

using namespace std::chrono_literals;

using ::TempDir;

// A message's whole frame, as a server sends it.
template <class M>
  requires requires { M::Id; }
transport_test::Bytes Frame(const M& message) {
  auto p = message.Build();
  p.record_size();
  return {p.buffer().begin(), p.buffer().begin() + p.position};
}

// What follows a message's header.
template <class M>
  requires requires { M::Id; }
transport_test::Bytes Payload(const M& message) {
  const auto frame = Frame(message);
  return {frame.begin() + 6, frame.end()};
}

// Reads a payload as message M; the test fails unless it reads whole with
// nothing left over.
template <class M> M ReadWhole(const transport_test::Bytes& payload) {
  Kestrel::CPacket p(transport_test::frame(static_cast<int16_t>(M::Id), payload), nullptr);
  M m;
  const auto read = m.Read(p);
  EXPECT_TRUE(read.ok) << read.description;
  EXPECT_EQ(p.position, p.size) << M::Name << ": bytes left over";
  return m;
}

inline std::filesystem::path ShippedData() { return std::filesystem::path(REDZONE_SOURCE_DIR) / "assets" / "Data"; }

// The tables are read once per test program; every holder only reads them.
inline Data::DataGame& SharedGame() {
  static Data::DataGame game(ShippedData());
  return game;
}

// Answers the lookup queries from a table on every connection it accepts;
// a query missing from the table is never answered.
class ScriptedLookup {
 public:
  explicit ScriptedLookup(std::map<std::string, std::string> answers) : answers_(std::move(answers)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 8) != 0)
      throw std::runtime_error("listen failed");
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedLookup() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  uint16_t port() const { return port_; }
  int connections() const { return connections_.load(); }

 private:
  static bool Ready(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 20) > 0;
  }
  void Run() {
    while (!stop_) {
      if (!Ready(listen_)) continue;
      const int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      ++connections_;
      while (!stop_) {
        if (!Ready(fd)) continue;
        char buf[256];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        auto it = answers_.find(std::string(buf, static_cast<std::size_t>(n)));
        if (it != answers_.end()) ::send(fd, it->second.data(), it->second.size(), MSG_NOSIGNAL);
      }
      ::close(fd);
    }
  }

  std::map<std::string, std::string> answers_;
  int listen_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
};

// A stage holding the profile holder over a fresh save store, with the
// English texts.
class ClientHolders {
 public:
  ClientHolders()
      : store(dir.path() / "save.db"),
        text(GameStruct::Language::ENGLISH, ShippedData()),
        stage(80, 24, 1.f / 64.f) {
    holders = stage.stage().CreateNode("Holders");
    session = &AttachSession(*holders, &SharedGame(), &text, &store);
    profile = holders->AddComponent<Data::Profile>(store);
    match = holders->AddComponent<Data::MatchState>(SharedGame());
    session->profile = profile;
    session->match = match;
  }

  // Steps frames (letting real time pass between them) until pred holds.
  bool StepUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      stage.Step();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  // Steps frames for a stretch of real time.
  void StepFor(std::chrono::milliseconds span) {
    StepUntil([] { return false; }, span);
  }

  TempDir dir;
  Data::KeyValueStore store;
  Data::DataText text;
  engine::HeadlessStage stage;
  engine::Node* holders = nullptr;
  Redzone::Session* session = nullptr;
  Data::Profile* profile = nullptr;
  Data::MatchState* match = nullptr;
};

}  // namespace protocol_test
