#pragma once
// A client in a match against a scripted game server on loopback: the game
// screen of the screen tests (real tables, English texts, the profile holder,
// the game log), wired into the profile holder as the scene wires it, with
// the notice line, analytics to a temp file and the network manager with
// every handler registered. The scripted server sends messages; Deliver steps
// frames until the client has handled them.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../transport/RawSocket.h"
#include "../ui/game/GameWorld.h"
#include "ProtocolSupport.h"
#include "RecordingScreens.h"
#include "model/Protocol.h"
#include "messages/Messages.h"
#include "platform/Analytics.h"
#include "platform/Notification.h"
#include "protocol/NetworkManager.h"

namespace protocol_test {

class MatchClient {
 public:
  MatchClient() : lookup({{"server ip", "127.0.0.1"}, {"server port", std::to_string(server.port())}}) {
    world.Register();
    world.Show();
    // The handlers' queue is what they wrote: the log does not type here.
    world.log().node().SetActive(false);

    notice = world.h().root().AddChild("Notice")->AddComponent<Platform::Notification>();
    world.session().notices = notice;
    notice->elapse = -1e9f;  // every notice stays queued for the test to read
    analytics = world.h().root().AddChild("Analytics")->AddComponent<Platform::AnalyticsService>(
        dir.path() / "analytics.jsonl");
    world.session().analytics = analytics;
    world.h().stage().SetVibrateHandler([this] { ++vibrations; });

    Protocol::NetworkSettings settings;
    settings.NODEJS_PORT = lookup.port();
    manager = world.h().root().AddChild("Network")->AddComponent<Protocol::NetworkManager>(settings);
    world.session().network = manager;
    manager->screens = &screens_;
    EXPECT_TRUE(StepUntil([&] { return !manager->LookupRunning(); }));
    auto accepted = server.accept();
    EXPECT_TRUE(accepted);
    peer = std::move(*accepted);
    EXPECT_TRUE(StepUntil([&] { return manager->connect; }));
  }

  bool StepUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      world.h().Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Sends the messages and steps until the client has handled all of them
  // (the manager refreshes the screens once per message).
  void Deliver(std::initializer_list<transport_test::Bytes> msgs) {
    const std::size_t before = Handled();
    for (const auto& m : msgs) peer.send_all(m);
    ASSERT_TRUE(StepUntil([&] { return Handled() >= before + msgs.size(); })) << "messages not handled";
  }
  template <class... M>
    requires(sizeof...(M) > 0 && (requires { M::Id; } && ...))
  void Deliver(const M&... messages) {
    Deliver({Frame(messages)...});
  }

  // The next request the client sent, as its id and payload; none within the wait.
  struct Request {
    PROTOCOL id;
    transport_test::Bytes payload;
  };
  std::optional<Request> NextRequest(std::chrono::milliseconds wait = std::chrono::milliseconds(300)) {
    world.h().Step();
    const auto frame = peer.read_frame(wait);
    if (!frame || frame->size() < 6) return std::nullopt;
    const auto id = static_cast<PROTOCOL>(static_cast<int16_t>((*frame)[4] | ((*frame)[5] << 8)));
    return Request{id, transport_test::Bytes(frame->begin() + 6, frame->end())};
  }

  const std::deque<UI::ScrollData>& Entries() { return world.log().remainList; }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const auto& e : Entries()) out.push_back(e.text);
    return out;
  }
  const std::deque<std::string>& Notices() const { return notice->textQueue; }
  std::string Analytics() const {
    std::ifstream in(analytics->path());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  void Forget() {
    world.log().remainList.clear();
    notice->textQueue.clear();
  }

  Data::Profile& profile() { return world.profile(); }
  Data::MatchState& match() { return world.match(); }
  GameStruct::Player& player() { return world.player(); }
  std::string Text(const char* key) const { return world.Text(key); }
  std::string TextValue(const char* key, const std::vector<std::string>& v) const { return world.TextValue(key, v); }

  TempDir dir;
  GameWorld world;
  transport_test::RawServer server;
  ScriptedLookup lookup;
  Platform::Notification* notice = nullptr;
  Platform::AnalyticsService* analytics = nullptr;
  Protocol::NetworkManager* manager = nullptr;
  transport_test::RawSocket peer;
  int vibrations = 0;

 private:
  std::size_t Handled() const {
    std::size_t n = 0;
    for (const auto& c : screens_.calls) n += c == "ui";
    return n;
  }
  RecordingScreens screens_;
};

}  // namespace protocol_test
