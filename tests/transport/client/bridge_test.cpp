// The client bridge against a scripted server on a real loopback socket.
#include <gtest/gtest.h>

#include "../RawSocket.h"
#include "transport/client/CKestrelClientService.h"

namespace {

using namespace KestrelClient;
using namespace transport_test;
using Kestrel::CPacket;

// The callbacks only record what the client hands over, so each test compares plain lists of ids
// and events. The server is declared before the client and therefore outlives it.
struct Bridge : ::testing::Test {
  void SetUp() override {
    client.appcallback_on_message = [this](CPacket& p) { messages.push_back(p.protocol_id); };
    client.appcallback_on_status_changed = [this](NETWORK_EVENT e) { events.push_back(e); };
  }

  // Connects, accepts on the scripted side and pumps the connected event.
  RawSocket connect() {
    // The connected event has to be waited for before update, which would otherwise find nothing
    // to pump. The list is cleared at the end so that a test sees only the events that follow its
    // connection.
    client.connect("127.0.0.1", server.port());
    auto peer = server.accept();
    EXPECT_TRUE(peer);
    EXPECT_TRUE(wait_until([&] { return client.events()->has_event(); }));
    client.update(0.016f);
    EXPECT_EQ(events, std::vector<NETWORK_EVENT>{NETWORK_EVENT::connected});
    EXPECT_TRUE(client.is_connected());
    events.clear();
    return std::move(*peer);
  }

  // Tests that look at the session after it has closed take this shared pointer beforehand, which
  // keeps the token alive.
  std::shared_ptr<Kestrel::CUserToken> token() { return client.server_peer()->token(); }

  RawServer server;
  CKestrelClientService client;
  std::vector<std::int16_t> messages;
  std::vector<NETWORK_EVENT> events;
};

// Both messages and the loss are queued before the first update. That update delivers message 10
// and the disconnected event, the second delivers 11, and the third finds nothing left.
TEST_F(Bridge, OneMessagePerFrameWhileEventsPumpIndependently) {
  RawSocket peer = connect();
  peer.send_all(concat({frame(10, {1, 2}), frame(11)}));
  peer.close();
  ASSERT_TRUE(wait_until([&] { return client.events()->has_event(); })) << "the loss is queued after both messages";

  client.update(0.016f);
  EXPECT_EQ(messages, std::vector<std::int16_t>{10});
  EXPECT_EQ(events, std::vector<NETWORK_EVENT>{NETWORK_EVENT::disconnected});
  EXPECT_FALSE(client.is_connected());
  client.update(0.016f);
  EXPECT_EQ(messages, (std::vector<std::int16_t>{10, 11})) << "still handed over after the event";
  client.update(0.016f);
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(events.size(), 1u);
}

// The first packet is written out byte by byte: length 10 is 4 for itself, 2 for the id, 2 for the
// string count and 2 for the letters.
TEST_F(Bridge, SendsOfOneFrameLeaveTogetherAtTheFrameEnd) {
  RawSocket peer = connect();
  CPacket a = CPacket::create(20);
  a.push("ab");
  CPacket b = CPacket::create(21);
  b.push(7);
  client.send(std::move(a));
  client.send(std::move(b));
  EXPECT_FALSE(peer.readable(50ms)) << "send only queues";
  client.update(0.016f);
  const Bytes expected = concat({Bytes{10, 0, 0, 0, 20, 0, 2, 0, 'a', 'b'}, frame(21, {7, 0, 0, 0})});
  EXPECT_EQ(peer.read_exact(expected.size()), expected);
}

// The one payload byte is the interval. With 0 a heartbeat leaves on every update, even when no
// time has passed.
TEST_F(Bridge, HeartbeatIntervalZeroAndReplacement) {
  RawSocket peer = connect();
  peer.send_all(frame(Kestrel::SYS_START_HEARTBEAT, {0}));
  ASSERT_TRUE(wait_until([&] { return token()->heartbeat_sender() != nullptr; }));
  for (int i = 0; i < 3; ++i) {
    client.update(0.0f);
    // A frame queued while a batch is in flight leaves with a later frame.
    ASSERT_TRUE(wait_until([&] { return !token()->is_sending(); }));
    EXPECT_EQ(peer.read_frame(), frame(Kestrel::SYS_UPDATE_HEARTBEAT)) << "every frame, frame " << i;
  }

  peer.send_all(frame(Kestrel::SYS_START_HEARTBEAT, {2}));
  ASSERT_TRUE(wait_until([&] { return token()->heartbeat_sender()->interval == 2; }));
  client.update(1.5f);
  // Both start messages carry interval 2, so only a changed sender shows that the second one has
  // been handled. The old sender had 1.5 on its clock; had that carried over, the next 1.0 would
  // make 2.5 and send. Starting from 0, the new one reaches 2 only with the second 1.0.
  auto first = token()->heartbeat_sender();
  peer.send_all(frame(Kestrel::SYS_START_HEARTBEAT, {2}));
  ASSERT_TRUE(wait_until([&] { return token()->heartbeat_sender() != first; }));
  client.update(1.0f);
  EXPECT_FALSE(peer.readable(50ms)) << "the new sender starts from 0";
  client.update(1.0f);
  EXPECT_EQ(peer.read_frame(), frame(Kestrel::SYS_UPDATE_HEARTBEAT));
  EXPECT_TRUE(messages.empty()) << "system messages never reach the game";
}

// The request makes the client end its sending side, but the loss is reported only once the server
// has closed too, hence the empty event list in between.
TEST_F(Bridge, CloseHandshakeAskedByTheServer) {
  RawSocket peer = connect();
  peer.send_all(frame(Kestrel::SYS_CLOSE_REQ));
  EXPECT_TRUE(peer.eof_within()) << "the client shuts its sending side";
  client.update(0.016f);
  EXPECT_TRUE(events.empty());
  peer.close();
  ASSERT_TRUE(wait_until([&] { return client.events()->has_event(); }));
  client.update(0.016f);
  EXPECT_EQ(events, std::vector<NETWORK_EVENT>{NETWORK_EVENT::disconnected});
}

TEST_F(Bridge, CloseHandshakeAskedByTheClient) {
  RawSocket peer = connect();
  auto session = token();
  client.disconnect();
  // Asking twice must leave one handshake and, at the end, one event.
  client.disconnect();
  EXPECT_TRUE(peer.eof_within());
  EXPECT_EQ(session->current_state(), Kestrel::CUserToken::State::ReserveClosing);
  // A packet sent while closing must not disturb the handshake or add an event.
  client.send(CPacket::create(30));
  client.update(0.016f);
  peer.close();
  ASSERT_TRUE(wait_until([&] { return client.events()->has_event(); }));
  client.update(0.016f);
  EXPECT_EQ(events, std::vector<NETWORK_EVENT>{NETWORK_EVENT::disconnected});
  EXPECT_TRUE(session->is_closed());
}

// Here the notice alone counts as the loss, while the socket is still open. When the socket really
// closes later, neither the event nor the session callback may come a second time.
TEST_F(Bridge, CloseNoticeFromTheServerReportsTheLossOnce) {
  RawSocket peer = connect();
  auto session = token();
  int closed_callbacks = 0;
  session->add_on_session_closed([&](const std::shared_ptr<Kestrel::CUserToken>&) { ++closed_callbacks; });
  peer.send_all(frame(Kestrel::SYS_CLOSE_ACK));
  ASSERT_TRUE(wait_until([&] { return client.events()->has_event(); }));
  client.update(0.016f);
  EXPECT_EQ(events, std::vector<NETWORK_EVENT>{NETWORK_EVENT::disconnected});
  EXPECT_EQ(closed_callbacks, 1);
  EXPECT_FALSE(session->is_closed()) << "the socket stays open";
  EXPECT_FALSE(peer.eof_within(50ms));
  peer.close();
  ASSERT_TRUE(wait_until([&] { return session->is_closed(); }));
  client.update(0.016f);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(closed_callbacks, 1);
}

// The second header announces 4 bytes, less than the 6 that length and id take. The valid frame 40
// ahead of it still reaches the game.
TEST_F(Bridge, BadLengthHeaderEndsTheConnection) {
  RawSocket peer = connect();
  peer.send_all(concat({frame(40), Bytes{4, 0, 0, 0, 1, 0}}));
  EXPECT_TRUE(peer.eof_within());
  ASSERT_TRUE(wait_until([&] { return client.events()->has_event(); }));
  client.update(0.016f);
  client.update(0.016f);
  EXPECT_EQ(messages, std::vector<std::int16_t>{40});
  EXPECT_EQ(events, std::vector<NETWORK_EVENT>{NETWORK_EVENT::disconnected});
}

TEST_F(Bridge, FailuresBeforeAConnection) {
  EXPECT_THROW(client.connect("localhost", server.port()), std::exception) << "never looked up by name";
  client.send(CPacket::create(1));  // logged and dropped
  std::uint16_t closed_port;
  {
    // A listener that is opened and closed again yields a port where nothing is listening, so the
    // connect is refused.
    RawServer gone;
    closed_port = gone.port();
  }
  EXPECT_FALSE(client.is_connecting());
  client.connect("127.0.0.1", closed_port);
  EXPECT_TRUE(wait_until([&] { return !client.is_connecting(); })) << "a refused attempt is over";
  client.update(0.016f);
  EXPECT_FALSE(client.is_connected());
  EXPECT_TRUE(events.empty()) << "a failed connect reports no event";
  // A good attempt is under way until it has connected.
  client.connect("127.0.0.1", server.port());
  EXPECT_TRUE(client.is_connecting());
  ASSERT_TRUE(server.accept());
  EXPECT_TRUE(wait_until([&] { return client.is_connected(); }));
  EXPECT_FALSE(client.is_connecting());
}

// Frame 50 has no payload, so reading an int32 from it throws inside the handler. The update must
// swallow that and keep the connection, which only the quit call then ends.
TEST_F(Bridge, QuitDisconnectsAndAThrowingHandlerIsContained) {
  RawSocket peer = connect();
  client.appcallback_on_message = [](CPacket& p) { p.pop_int32(); };  // reads past the end
  peer.send_all(frame(50));
  ASSERT_TRUE(wait_until([&] { return client.events()->has_message(); }));
  client.update(0.016f);
  EXPECT_TRUE(client.is_connected());
  client.on_application_quit();
  EXPECT_TRUE(peer.eof_within());
}

}  // namespace
