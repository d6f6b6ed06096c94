#pragma once
#include <asio.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "transport/CMessageResolver.h"
#include "transport/CPacket.h"
#include "transport/IPeer.h"
#include "transport/SocketAsyncEventArgs.h"

namespace Kestrel {

class CUserToken;

// A frame queued for sending: the packet's bytes, kept alive until sent.
struct ByteSegment {
  std::shared_ptr<const std::vector<std::uint8_t>> array;
  std::size_t offset = 0;
  std::size_t count = 0;
};

// 100-nanosecond ticks of a monotonic clock.
using Ticks = std::int64_t;
Ticks now_ticks();
inline constexpr Ticks TICKS_PER_SECOND = 10'000'000;

// Sends SYS_UPDATE_HEARTBEAT on its session, either when update() has
// accumulated the interval (the client, once per frame) or from a timer.
class CHeartbeatSender : public std::enable_shared_from_this<CHeartbeatSender> {
 public:
  CHeartbeatSender(std::weak_ptr<CUserToken> server, std::uint32_t interval);

  void update(float seconds);
  void send();
  // Timer mode: a heartbeat at once, then every interval (at least a second).
  void play();
  void stop();

  const std::uint32_t interval;
  float elapsed() const { return elapsed_time.load(); }

 private:
  void arm(std::chrono::steady_clock::duration delay);

  std::weak_ptr<CUserToken> server;
  std::atomic<float> elapsed_time{0.0f};
  std::atomic<bool> playing{false};
  std::shared_ptr<asio::steady_timer> timer_heartbeat;
};

// The session of one TCP connection, for both ends.
//
// Threads: the receive path (on_receive, the resolver, the peer's on_message)
// runs on the I/O threads, one receive at a time; every socket operation runs
// on the session's strand. send(), disconnect() and close() are safe from any
// thread, and each of disconnect() and close() does its work at most once.
//
// Server use (serverSide = true):
//   - the rate limit applies: the 51st game message within a second is still
//     delivered, then the session disconnects; system messages are not counted.
//     Game messages arriving after disconnect() are dropped.
//   - send(CPacket) queues and starts the send at once; a batch that completes
//     starts the next one, so nothing waits for a frame pump.
//   - send_start_heartbeat(seconds) asks the client to send heartbeats; every
//     heartbeat or game message refreshes latest_heartbeat_time(), which
//     CServerUserManager::close_silent_sessions compares with its limit.
//   - a SYS_CLOSE_ACK frame from the client closes the session.
// Client use: send(ByteSegment) only queues; the bridge calls start_send()
// and update_heartbeat_manually() once per frame.
class CUserToken : public std::enable_shared_from_this<CUserToken> {
 public:
  enum class State : int { Idle = 0, Connected = 1, ReserveClosing = 2, Closed = 3 };
  using SessionClosedCallback = std::function<void(const std::shared_ptr<CUserToken>&)>;
  using Clock = std::function<Ticks()>;

  static constexpr std::int32_t RATE_LIMIT_COUNT = 50;
  static constexpr Ticks RATE_LIMIT_WINDOW = TICKS_PER_SECOND;

  static std::shared_ptr<CUserToken> create(std::shared_ptr<IMessageDispatcher> dispatcher, bool serverSide);
  ~CUserToken();
  CUserToken(const CUserToken&) = delete;
  CUserToken& operator=(const CUserToken&) = delete;

  // Connection service plumbing. io keeps the context alive as long as the socket.
  void set_socket(asio::ip::tcp::socket socket, std::shared_ptr<asio::io_context> io);
  void set_event_args(std::shared_ptr<SocketAsyncEventArgs> receive, std::shared_ptr<SocketAsyncEventArgs> send);
  std::shared_ptr<SocketAsyncEventArgs> receive_event_args() const;
  std::shared_ptr<SocketAsyncEventArgs> send_event_args() const;
  // Starts one read of at most `max_bytes` into `into`; the handler runs on the strand.
  void async_receive(std::uint8_t* into, std::size_t max_bytes,
                     std::function<void(const std::error_code&, std::size_t)> handler);
  // How many bytes the next receive may ask for without overflowing the window.
  std::size_t receive_capacity() const;
  // Bytes of storage the reassembler holds for an incomplete frame.
  std::size_t held_capacity() const { return message_resolver.held_capacity(); }

  void set_peer(std::shared_ptr<IPeer> peer);
  std::shared_ptr<IPeer> get_peer() const;

  // Close callbacks; the id removes one again.
  std::size_t add_on_session_closed(SessionClosedCallback callback);
  void remove_on_session_closed(std::size_t id);

  // A received chunk. Closes the session on a protocol error (bad length).
  void on_receive(const std::uint8_t* buffer, std::size_t offset, std::size_t count);
  // One whole frame, a view into the receive buffer valid during the call.
  // Heartbeats are handled in place; a game frame is copied into its packet.
  void on_message_completed(FrameView frame);
  void on_message(CPacket msg);

  // record_size(), then send_with_start.
  void send(CPacket msg);
  // Queues only; leaves with the next start_send().
  void send(ByteSegment segment);
  // Queues and starts a send when the queue was empty.
  void send_with_start(ByteSegment segment);
  // The most bytes a session may hold queued for sending (waiting or in
  // flight); a send past it closes the session instead of queueing, so a
  // remote that does not read costs at most this much. 0: no limit.
  void set_send_queue_limit(std::size_t bytes) { send_queue_limit.store(bytes); }
  std::size_t queued_bytes() const {
    std::lock_guard lock(cs_sending_queue);
    return queued_bytes_;
  }
  void start_send();

  // Graceful: shuts the sending direction down once everything in flight has
  // gone; the receive loop closes when the remote closes its side.
  void disconnect();
  void close();

  // Server: asks the remote to send a heartbeat every `seconds`.
  void send_start_heartbeat(std::uint8_t seconds);
  void start_heartbeat();
  void stop_heartbeat();
  void disable_auto_heartbeat();
  void set_auto_heartbeat(bool on) { auto_heartbeat = on; }
  // Whether a completed batch starts the next one at once. On for server
  // sessions; a client session without a frame pump (a tool, a bot) turns it on.
  void set_continuous_send(bool on) { continuous_send = on; }
  void update_heartbeat_manually(float seconds);
  std::shared_ptr<CHeartbeatSender> heartbeat_sender() const { return heartbeat_sender_.load(); }

  State current_state() const { return current_state_.load(); }
  // True while a batch is handed to the socket and not yet completed.
  bool is_sending() const {
    std::lock_guard lock(cs_sending_queue);
    return send_in_flight;
  }
  bool is_closed() const { return is_closed_.load() != 0; }
  bool serverSide() const { return server_side; }
  Ticks latest_heartbeat_time() const { return latest_heartbeat_time_.load(); }
  Ticks now() const { return clock(); }
  // Tests drive time with their own clock; set before traffic starts.
  void set_clock(Clock c);
  const std::string& endpoint_text() const { return endpoint; }
  // The remote address without the port; empty before set_socket.
  const std::string& remote_address() const { return address; }
  // When the session was made, by its clock.
  Ticks created_time() const { return created_time_.load(); }

 private:
  CUserToken(std::shared_ptr<IMessageDispatcher> dispatcher, bool serverSide);

  void handle_system(CPacket& msg);
  void apply_rate_limit();
  void notify_closed();
  void post_to_socket(std::function<void()> work);
  void process_send(const std::error_code& error, std::size_t transferred);
  void shutdown_send();
  // Adds segment to sending_list unless the session is going or the limit is
  // passed; true when the segment was queued. Called with the queue locked.
  bool queue_locked(ByteSegment& segment, bool& over_limit);
  void close_for_queue();

  std::shared_ptr<asio::io_context> io_keepalive;  // destroyed last
  std::optional<asio::strand<asio::io_context::executor_type>> strand;
  std::optional<asio::ip::tcp::socket> socket;
  std::string endpoint = "none";
  std::string address;

  std::shared_ptr<SocketAsyncEventArgs> receive_event_args_;
  std::shared_ptr<SocketAsyncEventArgs> send_event_args_;

  CMessageResolver message_resolver;
  std::atomic<std::shared_ptr<IPeer>> peer;
  const std::shared_ptr<IMessageDispatcher> dispatcher;

  mutable std::mutex cs_sending_queue;  // the lists, send_in_flight, event args, callbacks
  std::vector<ByteSegment> sending_list;
  std::vector<ByteSegment> sending_out_list;
  static constexpr std::size_t KEEP_SEGMENTS = 16;  // list capacity kept between batches
  bool send_in_flight = false;
  bool shutdown_pending = false;
  std::size_t queued_bytes_ = 0;  // of both lists
  std::atomic<std::size_t> send_queue_limit{0};

  std::atomic<State> current_state_{State::Idle};
  std::atomic<int> is_closed_{0};
  std::atomic<bool> close_notified{false};
  std::list<std::pair<std::size_t, SessionClosedCallback>> on_session_closed;
  std::size_t next_callback_id = 1;

  std::atomic<std::shared_ptr<CHeartbeatSender>> heartbeat_sender_;
  std::atomic<bool> auto_heartbeat{false};
  std::atomic<Ticks> latest_heartbeat_time_{0};
  std::atomic<Ticks> created_time_{0};

  const bool server_side;
  std::atomic<bool> continuous_send;
  Clock clock;
  Ticks prevTicks = 0;
  Ticks passedTime = 0;
  std::int32_t receivedPacketCount = 0;

  friend class CHeartbeatSender;
};

}  // namespace Kestrel
