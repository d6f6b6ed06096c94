// Server-side sessions on real loopback sockets, driven by a raw client.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <mutex>

#include "RawSocket.h"
#include "transport/CNetworkService.h"

namespace {

using namespace Kestrel;
using namespace transport_test;

// The peer answers this id with an empty frame of the same id, so a raw client can tell that its
// message reached the peer.
constexpr std::int16_t ECHO_ID = 99;

// Stands in for the application on one session. It keeps the id and a digest of each message
// instead of its bytes, and holds the session weakly, so a recorder never keeps a session alive by
// itself.
class RecordingPeer : public IPeer {
 public:
  explicit RecordingPeer(std::weak_ptr<CUserToken> t) : token(std::move(t)) {}
  void on_message(CPacket msg) override {
    if (msg.protocol_id == ECHO_ID)
      if (auto t = token.lock()) t->send(CPacket::create(ECHO_ID));
    // Tests read these records from their own thread, so the writes below happen under the lock
    // that count() also takes.
    std::lock_guard lock(m);
    ids.push_back(msg.protocol_id);
    digests.push_back(digest(msg.buffer()));
    // The flag is sticky: one message with a foreign owner leaves it false for the rest of the
    // test.
    owners_match = owners_match && msg.owner == token.lock();
    // Sampled during delivery because the receive buffer can shrink again before a test looks at
    // it. Both checks matter: the token may have expired, and a closed session has no receive
    // args.
    if (auto t = token.lock())
      if (auto args = t->receive_event_args()) largest_buffer = std::max(largest_buffer, args->buffer.size());
  }
  // 64-bit FNV-1a: xor the byte in, then multiply, with unsigned wrap-around. The result depends
  // on byte order as well as content, so a swapped or shifted byte shows up without storing whole
  // frames.
  static std::uint64_t digest(const Bytes& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (const auto b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
  }
  void on_removed() override { ++removed; }
  void send(CPacket msg) override {
    if (auto t = token.lock()) t->send(std::move(msg));
  }
  void disconnect() override {
    if (auto t = token.lock()) t->disconnect();
  }
  std::size_t count() {
    std::lock_guard lock(m);
    return ids.size();
  }

  std::weak_ptr<CUserToken> token;
  std::mutex m;
  std::vector<std::int16_t> ids;
  std::vector<std::uint64_t> digests;
  std::size_t largest_buffer = 0;  // of the receive buffer, seen while delivering
  bool owners_match = true;
  // Atomic because tests poll it without taking m.
  std::atomic<int> removed{0};
};

// A manual clock shared by the test and the sessions.
struct ManualClock {
  std::atomic<Ticks> now{1'000'000'000};
  // The returned function captures this, so the clock must outlive every session that was given
  // it.
  CUserToken::Clock fn() {
    return [this] { return now.load(); };
  }
};

struct Server {
  explicit Server(bool logic = false, bool pools = false) : service(logic, 2, pools) {
    // Installed before listen(), so the first connection already finds it.
    service.session_created_callback = [this](const std::shared_ptr<CUserToken>& s) {
      s->set_clock(clock.fn());
      // The hook runs when the session has its clock but no peer yet, and before at() can return
      // it, so its settings are in place before a test touches the session.
      if (before_receive) before_receive(s);
      auto peer = std::make_shared<RecordingPeer>(s);
      s->set_peer(peer);
      // Both vectors grow under one lock, so index i names a session and its own peer.
      std::lock_guard lock(m);
      sessions.push_back(s);
      peers.push_back(peer);
    };
    // Port 0 lets the system pick a free port; listen() returns the one in use.
    port = service.listen("127.0.0.1", 0);
  }
  // Waits until connection i, counted from 0, has been accepted. Entries stay after a close, so a
  // second client is at(1) even when the first is gone. If the wait fails, the checked access
  // below throws instead of reading past the end.
  std::pair<std::shared_ptr<CUserToken>, std::shared_ptr<RecordingPeer>> at(std::size_t i) {
    EXPECT_TRUE(wait_until([&] {
      std::lock_guard lock(m);
      return sessions.size() > i;
    }));
    std::lock_guard lock(m);
    return {sessions.at(i), peers.at(i)};
  }

  // Declared before service and so destroyed after it, because the sessions' clock function points
  // in here.
  ManualClock clock;
  std::function<void(const std::shared_ptr<CUserToken>&)> before_receive;
  CNetworkService service;
  std::uint16_t port = 0;
  std::mutex m;
  std::vector<std::shared_ptr<CUserToken>> sessions;
  std::vector<std::shared_ptr<RecordingPeer>> peers;
};

// Little-endian bytes: 42 becomes {42, 0, 0, 0}, and -1 becomes four times 255, as each cast keeps
// only the low eight bits.
Bytes int32_payload(std::int32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

TEST(ServerSession, DeliversGameMessagesAndKeepsSystemOnesInside) {
  Server server;
  ASSERT_NE(server.port, 0);
  RawSocket client = RawSocket::connect_to(server.port);
  auto [session, peer] = server.at(0);
  EXPECT_TRUE(session->serverSide());
  EXPECT_EQ(server.service.usermanager.count(), 1u);

  // Moved before the send, so a heartbeat time stamped at connection cannot satisfy the check
  // further down.
  server.clock.now += 5 * TICKS_PER_SECOND;
  client.send_all(concat({frame(5, int32_payload(42)), frame(SYS_UPDATE_HEARTBEAT), frame(ECHO_ID)}));
  auto echo = client.read_frame();
  ASSERT_TRUE(echo);
  EXPECT_EQ(*echo, frame(ECHO_ID));
  EXPECT_EQ(peer->ids, (std::vector<std::int16_t>{5, ECHO_ID}));
  EXPECT_TRUE(peer->owners_match);
  EXPECT_EQ(session->latest_heartbeat_time(), server.clock.now.load());

  // The argument travels as a single payload byte.
  session->send_start_heartbeat(10);
  EXPECT_EQ(client.read_frame(), frame(SYS_START_HEARTBEAT, {10}));
}

// A burst of the largest frames between small ones: the receive buffer grows
// for it, every frame arrives intact, and once traffic is small again the
// session is back to its small idle size.
TEST(ServerSession, BuffersGrowForABurstAndShrinkBack) {
  Server server;
  RawSocket client = RawSocket::connect_to(server.port);
  auto [session, peer] = server.at(0);
  Bytes burst;
  std::vector<std::uint64_t> expected;
  for (int i = 0; i < 6; ++i) {
    // A frame has six bytes before its payload, so this one fills PACKET_BUFFER_SIZE exactly.
    Bytes payload(static_cast<std::size_t>(PACKET_BUFFER_SIZE) - 6);
    // The pattern depends on position and frame: frame 2 starts 2, 15, 28. A lost byte or a mix-up
    // between two frames changes the digest.
    for (std::size_t j = 0; j < payload.size(); ++j) payload[j] = static_cast<std::uint8_t>(j * 13 + i);
    const Bytes big = frame(static_cast<std::int16_t>(40 + i), payload);
    const Bytes small = frame(50, int32_payload(i));
    burst = concat({burst, big, small});
    expected.push_back(RecordingPeer::digest(big));
    expected.push_back(RecordingPeer::digest(small));
  }
  server.clock.now += 2 * TICKS_PER_SECOND;  // a fresh rate window for the burst
  client.send_all(burst);
  ASSERT_TRUE(wait_until([&] { return peer->count() == expected.size(); }));
  {
    std::lock_guard lock(peer->m);
    EXPECT_EQ(peer->digests, expected) << "every frame intact and in order";
    EXPECT_GT(peer->largest_buffer, SocketAsyncEventArgs::RECEIVE_BUFFER_SIZE) << "reads grew during the burst";
    EXPECT_LE(peer->largest_buffer, static_cast<std::size_t>(PACKET_BUFFER_SIZE));
  }

  client.send_all(frame(ECHO_ID));
  EXPECT_EQ(client.read_frame(), frame(ECHO_ID));
  // The echo can arrive before the buffer has been replaced, so this polls. The args pointer is
  // checked each time because the session may hold none.
  EXPECT_TRUE(wait_until([&] {
    auto args = session->receive_event_args();
    return args && args->buffer.size() == SocketAsyncEventArgs::RECEIVE_BUFFER_SIZE;
  })) << "a small read brings the receive buffer back";
  EXPECT_EQ(session->held_capacity(), 0u);
}

TEST(ServerSession, RateLimitAllowsFiftyAWindowAndDeliversTheFiftyFirst) {
  struct Case {
    const char* name;
    int first_batch;     // game messages at t0
    Ticks advance;       // then the clock moves on
    int second_batch;    // game messages after it (the last one asks for an echo)
    std::size_t delivered;
    bool disconnected;
  };
  // The middle row sends 53 messages at one instant: numbers 1 to 50 are within the limit, number
  // 51 is still delivered but ends the session, and 52 and 53 are dropped, giving 51. The last row
  // delivers 50 + 50 because one tick more than a second lies between the batches.
  const Case cases[] = {
      {"fifty with system messages between", 0, 0, 50, 50, false},
      {"fifty-first is delivered, later ones are not", 0, 0, 53, 51, true},
      {"a new window after a second", 50, TICKS_PER_SECOND + 1, 50, 100, false},
  };
  for (const Case& c : cases) {
    Server server;
    RawSocket client = RawSocket::connect_to(server.port);
    auto [session, peer] = server.at(0);
    // The whole first batch must be counted before the clock moves, or its late messages would
    // fall into the second window.
    if (c.first_batch) {
      Bytes first;
      for (int i = 0; i < c.first_batch; ++i) first = concat({first, frame(7), frame(SYS_UPDATE_HEARTBEAT)});
      client.send_all(first);
      ASSERT_TRUE(wait_until([&] { return peer->count() == static_cast<std::size_t>(c.first_batch); })) << c.name;
    }
    server.clock.now += c.advance;
    Bytes second;
    // Each round carries one game message and two system ones, which must not count. The echo is
    // asked for by the last message that gets through: i = 49 of 50, or i = 50 of 53, where the
    // later request at i = 52 is never delivered.
    for (int i = 0; i < c.second_batch; ++i)
      second = concat({second, frame(i == 50 || i + 1 == c.second_batch ? ECHO_ID : 7), frame(SYS_UPDATE_HEARTBEAT),
                       frame(SYS_START_HEARTBEAT, {5})});
    client.send_all(second);
    EXPECT_TRUE(client.read_frame()) << c.name << ": the echo of the last counted message";
    // Waiting for "at least" lets an overshoot end the wait at once; the exact comparison below
    // then reports it.
    EXPECT_TRUE(wait_until([&] { return peer->count() >= c.delivered; })) << c.name;
    if (c.disconnected) {
      EXPECT_TRUE(client.eof_within()) << c.name;
      // The session may be at any stage of closing here, so only Idle is ruled out.
      EXPECT_NE(session->current_state(), CUserToken::State::Idle) << c.name;
    } else {
      EXPECT_EQ(session->current_state(), CUserToken::State::Idle) << c.name;
    }
    EXPECT_EQ(peer->count(), c.delivered) << c.name;
  }
}

TEST(ServerSession, CloseHandshakesBothWays) {
  Server server;
  {
    // The client asks: the server shuts its sending side, the client closes.
    RawSocket client = RawSocket::connect_to(server.port);
    auto [session, peer] = server.at(0);
    client.send_all(frame(SYS_CLOSE_REQ));
    // End of stream arrives while the client's own side is still open, so the session must wait in
    // ReserveClosing and the peer must not have been told of a removal yet.
    EXPECT_TRUE(client.eof_within());
    EXPECT_EQ(session->current_state(), CUserToken::State::ReserveClosing);
    EXPECT_EQ(peer->removed.load(), 0);
    client.close();
    EXPECT_TRUE(wait_until([&] { return peer->removed.load() == 1; }));
    EXPECT_TRUE(wait_until([&] { return server.service.usermanager.count() == 0; }));
  }
  {
    // The server disconnects right after a send: the reply still arrives first.
    RawSocket client = RawSocket::connect_to(server.port);
    auto [session, peer] = server.at(1);
    CPacket bye = CPacket::create(33);
    // A string is written with a two-byte length, so the whole frame is 6 + 2 + 20000 = 20008
    // bytes.
    bye.push(std::string(20000, 'q'));
    session->send(std::move(bye));
    session->disconnect();
    // The repeated call must change nothing: the reply still arrives and on_removed still runs
    // once.
    session->disconnect();
    auto got = client.read_frame();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 6u + 2u + 20000u);
    EXPECT_TRUE(client.eof_within());
    client.close();
    EXPECT_TRUE(wait_until([&] { return peer->removed.load() == 1; }));
  }
}

TEST(ServerSession, ProtocolErrorsAndCloseAckEndTheSession) {
  // The first four bytes are a little-endian length. 5 is one short of the six bytes before a
  // payload, 2 does not even cover the length field, and 0x01, 0xF0 reads as 61441.
  const std::pair<const char*, Bytes> cases[] = {
      {"length 5", {5, 0, 0, 0, 1, 0}},
      {"length below the header", {2, 0, 0, 0}},
      {"length past the window", {0x01, 0xF0, 0, 0, 1, 0}},
      {"a close notice from the client", frame(SYS_CLOSE_ACK)},
  };
  Server server;
  std::size_t i = 0;
  for (const auto& [name, bytes] : cases) {
    RawSocket client = RawSocket::connect_to(server.port);
    auto [session, peer] = server.at(i++);
    std::atomic<int> closed_callbacks{0};
    // Registered before the client sends anything, so the close cannot happen first. The callback
    // refers to a local counter, which is why the round waits for the close before it ends.
    session->add_on_session_closed([&](const std::shared_ptr<CUserToken>&) { ++closed_callbacks; });
    // A good frame goes in the same write ahead of the bad bytes: it must still be delivered, and
    // nothing after it.
    client.send_all(concat({frame(8), bytes}));
    EXPECT_TRUE(client.eof_within()) << name;
    EXPECT_TRUE(wait_until([&] { return session->is_closed() && peer->removed.load() == 1; })) << name;
    EXPECT_EQ(closed_callbacks.load(), 1) << name;
    EXPECT_EQ(peer->ids, std::vector<std::int16_t>{8}) << name;
  }
  EXPECT_TRUE(wait_until([&] { return server.service.usermanager.count() == 0; }));
}

TEST(ServerSession, SilentSessionsAreClosed) {
  Server server;
  RawSocket client = RawSocket::connect_to(server.port);
  auto [session, peer] = server.at(0);
  // 30 seconds of silence. The steps are 29 s without a heartbeat, a heartbeat, then 25 s, which
  // is 54 s since the start but only 25 s of silence, and finally 6 s more, which makes 31 s and
  // closes the session.
  const Ticks limit = 3 * 10 * TICKS_PER_SECOND;
  server.clock.now += 29 * TICKS_PER_SECOND;
  EXPECT_EQ(server.service.usermanager.close_silent_sessions(limit), 0u);
  const Ticks beat = server.clock.now.load();
  client.send_all(frame(SYS_UPDATE_HEARTBEAT));
  // The heartbeat must be stamped before the clock moves on, or it would carry the later time and
  // the last step would not reach the limit.
  ASSERT_TRUE(wait_until([&] { return session->latest_heartbeat_time() == beat; }));
  server.clock.now += 25 * TICKS_PER_SECOND;
  EXPECT_EQ(server.service.usermanager.close_silent_sessions(limit), 0u);
  server.clock.now += 6 * TICKS_PER_SECOND;
  EXPECT_EQ(server.service.usermanager.close_silent_sessions(limit), 1u);
  EXPECT_TRUE(client.eof_within());
  EXPECT_EQ(peer->removed.load(), 1);
  EXPECT_EQ(server.service.usermanager.count(), 0u);
}

TEST(ServerSession, TimerHeartbeatSendsAtOnceWhenAuto) {
  Server server;
  // Set before connecting, because the hook is read when the session is created.
  server.before_receive = [](const std::shared_ptr<CUserToken>& s) { s->set_auto_heartbeat(true); };
  RawSocket client = RawSocket::connect_to(server.port);
  auto [session, peer] = server.at(0);
  client.send_all(frame(SYS_START_HEARTBEAT, {30}));
  EXPECT_EQ(client.read_frame(), frame(SYS_UPDATE_HEARTBEAT));
  // These are 50 ms of real time; the manual clock stands still.
  EXPECT_FALSE(client.readable(50ms)) << "the next one waits for the interval";
  session->close();
  EXPECT_TRUE(client.eof_within());
}

// With a logic queue the peer receives nothing: game frames wait in the queue, system frames are
// handled inside, and the end of the connection appears as a SYS_CLOSE_ACK packet.
TEST(ServerSession, LogicQueueModeQueuesGameFramesAndTheCloseNotice) {
  Server server(/*logic=*/true);
  auto queue = server.service.logic_queue();
  ASSERT_TRUE(queue);
  RawSocket client = RawSocket::connect_to(server.port);
  auto [session, peer] = server.at(0);
  client.send_all(concat({frame(5, {1}), frame(SYS_UPDATE_HEARTBEAT), frame(6)}));
  std::vector<CPacket> got;
  ASSERT_TRUE(wait_until([&] {
    // Frames may come out over several polls, so each batch is added to what was collected before.
    for (auto& p : queue->get_packets()) got.push_back(std::move(p));
    return got.size() >= 2;
  }));
  client.close();
  ASSERT_TRUE(wait_until([&] {
    for (auto& p : queue->get_packets()) got.push_back(std::move(p));
    return got.size() >= 3;
  }));
  // Exactly three: a queued heartbeat would make it four.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].protocol_id, 5);
  EXPECT_EQ(got[0].pop_byte(), 1);
  EXPECT_EQ(got[1].protocol_id, 6);
  EXPECT_EQ(got[2].protocol_id, SYS_CLOSE_ACK);
  for (auto& p : got) EXPECT_EQ(p.owner, session);
  EXPECT_TRUE(peer->ids.empty());
  EXPECT_TRUE(wait_until([&] { return server.service.usermanager.count() == 0; }));
}

TEST(ServerSession, CloseAndDisconnectRacingCloseOnce) {
  Server server;
  // Each round uses a new connection, which gives the threads many chances to interleave
  // differently.
  for (std::size_t i = 0; i < 20; ++i) {
    RawSocket client = RawSocket::connect_to(server.port);
    auto [session, peer] = server.at(i);
    std::atomic<int> callbacks{0};
    session->add_on_session_closed([&](const std::shared_ptr<CUserToken>&) { ++callbacks; });
    // Holds the three threads until all have started, so that their calls overlap.
    std::barrier sync(3);
    std::thread a([&] { sync.arrive_and_wait(); session->close(); });
    // The send may hit a session that is already closing or closed; it must not throw, since that
    // would end the process from a thread.
    std::thread b([&] { sync.arrive_and_wait(); session->disconnect(); session->send(CPacket::create(3)); });
    std::thread c([&] { sync.arrive_and_wait(); session->close(); session->disconnect(); });
    a.join();
    b.join();
    c.join();
    EXPECT_TRUE(client.eof_within());
    EXPECT_EQ(peer->removed.load(), 1);
    EXPECT_EQ(callbacks.load(), 1);
    EXPECT_EQ(session->current_state(), CUserToken::State::Closed);
  }
  EXPECT_TRUE(wait_until([&] { return server.service.usermanager.count() == 0; }));
}

TEST(ServerSession, SendsFromManyThreadsKeepEachThreadsOrder) {
  Server server;
  RawSocket client = RawSocket::connect_to(server.port);
  auto [session, peer] = server.at(0);
  constexpr int THREADS = 4, EACH = 200;
  std::vector<std::thread> senders;
  for (int t = 0; t < THREADS; ++t)
    senders.emplace_back([&, t] {
      for (int i = 0; i < EACH; ++i) {
        // The id tells the sender and the payload its position, so order can be checked per
        // thread: frames of different threads may mix freely, but those of one must count 0 to
        // 199.
        CPacket p = CPacket::create(static_cast<std::int16_t>(100 + t));
        p.push(i);
        session->send(std::move(p));
      }
    });
  for (auto& s : senders) s.join();
  std::vector<int> next(THREADS, 0);
  for (int n = 0; n < THREADS * EACH; ++n) {
    auto f = client.read_frame();
    ASSERT_TRUE(f) << "frame " << n;
    // Wraps the received bytes as a packet without an owner, just to read the id and the number
    // back.
    CPacket p(std::move(*f), nullptr);
    const int t = p.protocol_id - 100;
    ASSERT_GE(t, 0);
    ASSERT_LT(t, THREADS);
    EXPECT_EQ(p.pop_int32(), next[t]++);
  }
}

TEST(ServerSession, ARemoteThatDoesNotReadIsClosedAtTheQueueLimit) {
  Server server;
  constexpr std::size_t LIMIT = 256 * 1024;
  // Set before the client connects, so it is in force when the session is created.
  server.service.send_queue_limit = LIMIT;
  // A small receive window, so the kernel takes little of what is sent.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(server.port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  RawSocket stuck(fd);
  auto [session, peer] = server.at(0);

  // Each frame is 60006 bytes, so four whole ones fit in the limit of 262144 (240024) and a fifth
  // does not (300030). The sends share one buffer.
  const auto bytes = std::make_shared<const Bytes>(frame(ECHO_ID, Bytes(60000, 7)));
  std::size_t most = 0;
  // The bound ends the test if the session never closes.
  for (int i = 0; i < 5000 && !session->is_closed(); ++i) {
    session->send_with_start(ByteSegment{bytes, 0, bytes->size()});
    // Sampled after each send, so a queue that took the frame and only then noticed the limit
    // would be caught.
    most = std::max(most, session->queued_bytes());
  }
  EXPECT_TRUE(session->is_closed()) << "closed once the queue passed the limit";
  EXPECT_LE(most, LIMIT) << "never held more than the limit";
  EXPECT_TRUE(wait_until([&] { return session->queued_bytes() == 0; })) << "what was queued is let go";

  // Others are served all along.
  RawSocket other = RawSocket::connect_to(server.port);
  other.send_all(frame(ECHO_ID));
  auto echo = other.read_frame();
  ASSERT_TRUE(echo);
  EXPECT_EQ(CPacket(std::move(*echo), nullptr).protocol_id, ECHO_ID);
}

TEST(SocketAsyncEventArgsPool, RefusesNullAndDuplicates) {
  SocketAsyncEventArgsPool pool;
  try {
    pool.Push(nullptr);
    // Reached only when Push did not throw.
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Items added to a SocketAsyncEventArgsPool cannot be null");
  }
  auto item = std::make_shared<SocketAsyncEventArgs>(16);
  pool.Push(item);
  try {
    pool.Push(item);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Already exist item.");
  }
  // One item and then null: the refused second Push added nothing, and an empty pool returns null
  // instead of throwing.
  EXPECT_EQ(pool.Pop(), item);
  EXPECT_EQ(pool.Pop(), nullptr);
}

TEST(SocketAsyncEventArgsPool, ClosedSessionsReturnTheirOperationObjects) {
  Server server(false, /*pools=*/true);
  RawSocket first = RawSocket::connect_to(server.port);
  auto [session, peer] = server.at(0);
  // Holding this pointer keeps the object alive, so the comparison with the next session's args
  // cannot be fooled by a new object at the same address.
  auto receive = session->receive_event_args();
  ASSERT_TRUE(receive);
  EXPECT_EQ(receive->buffer.size(), SocketAsyncEventArgs::RECEIVE_BUFFER_SIZE);
  first.close();
  ASSERT_TRUE(wait_until([&] { return server.service.receive_event_args_pool->Count() == 1; }));
  EXPECT_EQ(server.service.send_event_args_pool->Count(), 1u);
  EXPECT_EQ(session->receive_event_args(), nullptr);
  RawSocket second = RawSocket::connect_to(server.port);
  auto [again, peer2] = server.at(1);
  EXPECT_EQ(again->receive_event_args(), receive) << "reused";
  second.send_all(frame(ECHO_ID));
  EXPECT_EQ(second.read_frame(), frame(ECHO_ID));
}

}  // namespace
