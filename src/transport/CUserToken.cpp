/*
 * Runs one session over a socket. Received bytes go through on_receive and message_resolver, and
 * each whole frame is handled by the session itself (heartbeat and close ids) or passed to the
 * peer or dispatcher. Outgoing packets gather in sending_list, which start_send swaps into
 * sending_out_list so that one write is in flight at a time. disconnect() drains that write and
 * shuts the sending direction, while close() ends the session and delivers the close notices.
 * cs_sending_queue guards the send state and callback list; socket work is posted to the strand,
 * so set_socket must come before traffic.
 */
#include "transport/CUserToken.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "transport/LogText.h"
#include "transport/SessionText.h"

namespace Kestrel {

// A steady clock doesn't jump when the system time is changed, but its values only make sense as
// differences, not as dates.
Ticks now_ticks() {
  using namespace std::chrono;
  return duration_cast<duration<Ticks, std::ratio<1, TICKS_PER_SECOND>>>(steady_clock::now().time_since_epoch())
      .count();
}

std::string describe_session(const CUserToken& session) { return session.endpoint_text(); }

// ---- heartbeat sender -------------------------------------------------------

CHeartbeatSender::CHeartbeatSender(std::weak_ptr<CUserToken> server_, std::uint32_t interval_)
    : interval(interval_), server(std::move(server_)) {}

// The overshoot is discarded: with interval 5 and 4.8 elapsed, adding 0.5 sends and restarts from
// 0, not 0.3. This path doesn't look at playing, so it works with the timer stopped.
void CHeartbeatSender::update(float seconds) {
  const float total = elapsed_time.load() + seconds;
  if (total >= static_cast<float>(interval)) {
    elapsed_time.store(0.0f);
    send();
  } else {
    elapsed_time.store(total);
  }
}

void CHeartbeatSender::send() {
  // The session holds its sender, so the sender points back weakly; a strong pointer would keep
  // both alive forever.
  if (auto session = server.lock()) session->send(CPacket::create(SYS_UPDATE_HEARTBEAT));
}

void CHeartbeatSender::play() {
  elapsed_time.store(0.0f);
  playing.store(true);
  // A zero delay sends the first heartbeat right away; the later ones follow at the interval.
  arm(std::chrono::steady_clock::duration::zero());
}

void CHeartbeatSender::stop() {
  elapsed_time.store(0.0f);
  playing.store(false);
  auto session = server.lock();
  if (!session || !session->strand) return;
  // The timer is touched only on the strand, so the cancel is posted there. A handler already on
  // its way sees playing as false and sends nothing.
  asio::post(*session->strand, [self = shared_from_this()] {
    if (self->timer_heartbeat) self->timer_heartbeat->cancel();
  });
}

void CHeartbeatSender::arm(std::chrono::steady_clock::duration delay) {
  auto session = server.lock();
  if (!session || !session->strand) return;
  // An interval of 0 would spin; the timer waits at least a second.
  const auto period = std::chrono::seconds(std::max<std::uint32_t>(interval, 1));
  asio::post(*session->strand, [self = shared_from_this(), session, delay, period] {
    if (!self->playing.load() || session->is_closed()) return;
    if (!self->timer_heartbeat) self->timer_heartbeat = std::make_shared<asio::steady_timer>(*session->strand);
    // Setting a new expiry cancels a wait still pending, so a second play() restarts that wait
    // instead of adding another. The cancelled handler returns on its error code.
    self->timer_heartbeat->expires_after(delay);
    self->timer_heartbeat->async_wait([self, period](const std::error_code& ec) {
      if (ec || !self->playing.load()) return;
      // The session is locked again here because the wait captures only the sender; a waiting
      // timer must not keep a finished session alive.
      auto s = self->server.lock();
      if (!s || s->is_closed()) return;
      self->send();
      self->arm(period);
    });
  });
}

// ---- session ----------------------------------------------------------------

std::shared_ptr<CUserToken> CUserToken::create(std::shared_ptr<IMessageDispatcher> dispatcher, bool serverSide) {
  return std::shared_ptr<CUserToken>(new CUserToken(std::move(dispatcher), serverSide));
}

CUserToken::CUserToken(std::shared_ptr<IMessageDispatcher> dispatcher_, bool serverSide_)
    : dispatcher(std::move(dispatcher_)), server_side(serverSide_), continuous_send(serverSide_), clock(&now_ticks) {
  // Creation counts as the first sign of life, so a new session gets the full silence allowance
  // before it can be closed as silent.
  const Ticks t = clock();
  latest_heartbeat_time_.store(t);
  created_time_.store(t);
  prevTicks = t;
}

CUserToken::~CUserToken() = default;

// Restamps all the times, since values from two clocks can't be compared. prevTicks is not
// guarded, so set the clock before frames arrive.
void CUserToken::set_clock(Clock c) {
  clock = std::move(c);
  const Ticks t = clock();
  latest_heartbeat_time_.store(t);
  created_time_.store(t);
  prevTicks = t;
}

void CUserToken::set_socket(asio::ip::tcp::socket s, std::shared_ptr<asio::io_context> io) {
  std::error_code ec;
  // The address is taken once and kept as text, because the socket can no longer supply it after
  // closing. On failure address is empty and endpoint reads "unconnected".
  const auto remote = s.remote_endpoint(ec);
  address = ec ? std::string() : remote.address().to_string();
  endpoint = ec ? std::string("unconnected") : address + ":" + std::to_string(remote.port());
  io_keepalive = std::move(io);
  // The strand uses the context's executor, so the session holds a reference to the context for as
  // long as it lives.
  strand.emplace(asio::make_strand(io_keepalive->get_executor()));
  socket.emplace(std::move(s));
}

void CUserToken::set_event_args(std::shared_ptr<SocketAsyncEventArgs> receive,
                                std::shared_ptr<SocketAsyncEventArgs> send) {
  std::lock_guard lock(cs_sending_queue);
  receive_event_args_ = std::move(receive);
  send_event_args_ = std::move(send);
}

std::shared_ptr<SocketAsyncEventArgs> CUserToken::receive_event_args() const {
  std::lock_guard lock(cs_sending_queue);
  return receive_event_args_;
}

std::shared_ptr<SocketAsyncEventArgs> CUserToken::send_event_args() const {
  std::lock_guard lock(cs_sending_queue);
  return send_event_args_;
}

// Without a strand the work runs inline on the caller's thread, before this call returns.
void CUserToken::post_to_socket(std::function<void()> work) {
  if (strand)
    asio::post(*strand, std::move(work));
  else
    work();
}

std::size_t CUserToken::receive_capacity() const { return message_resolver.free_space(); }

void CUserToken::async_receive(std::uint8_t* into, std::size_t max_bytes,
                               std::function<void(const std::error_code&, std::size_t)> handler) {
  post_to_socket([self = shared_from_this(), into, max_bytes, handler = std::move(handler)]() mutable {
    if (!self->socket || !self->socket->is_open()) {
      // The handler is told of a missing socket through an error, so the caller learns that its
      // receive has ended. Otherwise the memory at into must stay valid until the handler runs.
      handler(asio::error::operation_aborted, 0);
      return;
    }
    self->socket->async_read_some(asio::buffer(into, max_bytes), asio::bind_executor(*self->strand, std::move(handler)));
  });
}

void CUserToken::set_peer(std::shared_ptr<IPeer> p) { peer.store(std::move(p)); }

std::shared_ptr<IPeer> CUserToken::get_peer() const { return peer.load(); }

// Returns the id that remove_on_session_closed needs. A callback added after the close notice has
// gone out is never run.
std::size_t CUserToken::add_on_session_closed(SessionClosedCallback callback) {
  std::lock_guard lock(cs_sending_queue);
  const std::size_t id = next_callback_id++;
  on_session_closed.emplace_back(id, std::move(callback));
  return id;
}

void CUserToken::remove_on_session_closed(std::size_t id) {
  std::lock_guard lock(cs_sending_queue);
  on_session_closed.remove_if([id](const auto& entry) { return entry.first == id; });
}

// ---- receiving --------------------------------------------------------------

void CUserToken::on_receive(const std::uint8_t* buffer, std::size_t offset, std::size_t count) {
  const bool ok =
      message_resolver.on_receive(buffer, offset, count, [this](FrameView frame) { on_message_completed(frame); });
  // A frame handler may itself have closed the session during this call, so a failure is acted on
  // only while it is still open. Once framing is lost there is no known place to resume, hence the
  // close.
  if (!ok && !is_closed()) {
    spdlog::warn("CUserToken bad frame from {}: length {}, {} bytes held; closing", endpoint,
                 message_resolver.get_total_message_size(), message_resolver.held_bytes());
    close();
  }
}

void CUserToken::on_message_completed(FrameView frame) {
  // One read can carry several frames; those behind the one that closed the session are dropped
  // here.
  if (is_closed()) return;
  auto p = peer.load();
  // Without a peer every frame is dropped, heartbeats included, even when a dispatcher would take
  // it.
  if (!p) return;
  try {
    // The id follows the four length bytes, low byte first.
    const auto id = static_cast<std::int16_t>(static_cast<std::uint16_t>(frame[4] | (frame[5] << 8)));
    // The most common frame of an idle session costs no packet.
    if (id == SYS_UPDATE_HEARTBEAT) {
      latest_heartbeat_time_.store(clock());
      return;
    }
    if (!dispatcher) {
      // The packet copies the frame's bytes, so the peer may keep it after the receive buffer is
      // reused.
      on_message(CPacket(frame, shared_from_this()));
      return;
    }
    // Logic-queue mode: system ids stay in the session, game frames go raw.
    if (id == SYS_START_HEARTBEAT || id == SYS_CLOSE_REQ) {
      CPacket msg(frame, shared_from_this());
      handle_system(msg);
      return;
    }
    if (id == SYS_CLOSE_ACK) {
      if (server_side)
        close();
      else
        notify_closed();
      return;
    }
    if (server_side && current_state() != State::Idle) return;
    latest_heartbeat_time_.store(clock());
    dispatcher->on_message(shared_from_this(), frame);
    // Heartbeat and close ids have returned by now, so only game frames count towards the limit.
    // The frame that exceeds it has already been delivered.
    if (server_side) apply_rate_limit();
  } catch (const std::exception& e) {
    // A throw here costs one frame, not the session. A start-heartbeat frame without its interval
    // byte ends up here when pop_byte finds nothing to read.
    spdlog::warn("CUserToken dropped a frame from {}: {}", endpoint, log_text(e.what()));
  }
}

void CUserToken::handle_system(CPacket& msg) {
  switch (msg.protocol_id) {
    case SYS_UPDATE_HEARTBEAT:
      latest_heartbeat_time_.store(clock());
      break;
    case SYS_START_HEARTBEAT: {
      const std::uint8_t interval = msg.pop_byte();
      auto sender = std::make_shared<CHeartbeatSender>(weak_from_this(), interval);
      // The new sender is put in place before the old one stops, so repeated start frames don't
      // leave several playing. With auto_heartbeat off it is stored but idle until
      // start_heartbeat() or manual updates drive it.
      if (auto old = heartbeat_sender_.exchange(sender)) old->stop();
      if (auto_heartbeat.load()) sender->play();
      break;
    }
    case SYS_CLOSE_REQ:
      disconnect();
      break;
    default:
      break;
  }
}

void CUserToken::on_message(CPacket msg) {
  const std::int16_t id = msg.protocol_id;
  if (id == SYS_UPDATE_HEARTBEAT || id == SYS_START_HEARTBEAT || id == SYS_CLOSE_REQ) {
    handle_system(msg);
    return;
  }
  if (id == SYS_CLOSE_ACK) {
    // From a client, the notice means the session is over; close() delivers
    // the local notice in turn.
    if (server_side && !is_closed())
      close();
    else
      notify_closed();
    return;
  }
  // The server stops taking requests once it has asked the client to go.
  if (server_side && current_state() != State::Idle) return;
  if (auto p = peer.load()) {
    // A game message counts as a sign of life, so a busy client needs no separate heartbeat.
    latest_heartbeat_time_.store(clock());
    try {
      p->on_message(std::move(msg));
    } catch (const std::exception& e) {
      spdlog::warn("CUserToken peer failed on a message: {}", log_text(e.what()));
      // Unlike a malformed frame, a peer that throws ends the session, as its own state may be
      // half changed.
      close();
      return;
    }
  }
  if (server_side) apply_rate_limit();
}

void CUserToken::notify_closed() {
  // A session closes once: the peer and the callbacks hear of it once.
  if (close_notified.exchange(true)) return;
  if (auto p = peer.load()) {
    try {
      p->on_removed();
    } catch (const std::exception& e) {
      spdlog::warn("CUserToken peer failed on removal: {}", e.what());
      // The nested notice from this close() stops at close_notified, so on_removed isn't run again
      // and the callbacks below still run once.
      close();
    }
  }
  // Callbacks run on a copy outside the lock, so they may send or change the list themselves. One
  // removed after the copy is taken still runs.
  std::vector<SessionClosedCallback> callbacks;
  {
    std::lock_guard lock(cs_sending_queue);
    for (auto& entry : on_session_closed) callbacks.push_back(entry.second);
  }
  auto self = shared_from_this();
  for (auto& callback : callbacks) {
    try {
      callback(self);
    } catch (const std::exception& e) {
      spdlog::warn("CUserToken close callback failed: {}", e.what());
    }
  }
}

// Counts game frames per window, adding up the gaps between them. After a window restarts,
// RATE_LIMIT_COUNT frames pass and the next one disconnects. The counters have no lock and rely on
// frames being handled one at a time.
void CUserToken::apply_rate_limit() {
  const Ticks t = clock();
  passedTime += t - prevTicks;
  if (passedTime <= RATE_LIMIT_WINDOW) {
    if (receivedPacketCount >= RATE_LIMIT_COUNT) {
      disconnect();
      spdlog::warn("packets exceeded, count:{}", receivedPacketCount);
      return;
    }
    ++receivedPacketCount;
  } else {
    passedTime = 0;
    // The frame that finds the window over is the first of the new one.
    receivedPacketCount = 1;
  }
  prevTicks = t;
}

// ---- sending ----------------------------------------------------------------

void CUserToken::send(CPacket msg) {
  // The length must be written before the bytes are shared with the queue. Only position bytes are
  // sent, so anything in the buffer beyond the cursor stays behind.
  msg.record_size();
  send_with_start(ByteSegment{msg.shared_buffer(), 0, static_cast<std::size_t>(msg.position)});
}

// The caller must hold cs_sending_queue. A false result with over_limit unset means the session is
// ending and the segment is silently dropped.
bool CUserToken::queue_locked(ByteSegment& segment, bool& over_limit) {
  over_limit = false;
  if (current_state() != State::Idle) return false;  // never sent after disconnect or close
  const std::size_t limit = send_queue_limit.load();
  // queued_bytes_ covers both waiting and in-flight segments. With a limit of 1000 and 900 queued,
  // 100 more bytes fit and 101 do not.
  if (limit != 0 && queued_bytes_ + segment.count > limit) {
    over_limit = true;
    return false;
  }
  queued_bytes_ += segment.count;
  sending_list.push_back(std::move(segment));
  return true;
}

void CUserToken::close_for_queue() {
  // The session closes, so this is said once per session.
  spdlog::warn("CUserToken {} does not read: more than {} bytes queued for it; closing", endpoint,
               send_queue_limit.load());
  close();
}

void CUserToken::send(ByteSegment segment) {
  bool over = false;
  {
    std::lock_guard lock(cs_sending_queue);
    // This overload only queues; it doesn't start a write.
    queue_locked(segment, over);
  }
  if (over) close_for_queue();
}

void CUserToken::send_with_start(ByteSegment segment) {
  bool start = false;
  bool over = false;
  {
    std::lock_guard lock(cs_sending_queue);
    if (!queue_locked(segment, over) && !over) return;
    // A longer list means an earlier segment is already waiting. start_send also turns away calls
    // made during a write.
    start = !over && sending_list.size() <= 1;
  }
  // Closing happens after the lock is released, because close() takes it too.
  if (over) return close_for_queue();
  if (start) start_send();
}

void CUserToken::start_send() {
  try {
    std::vector<asio::const_buffer> buffers;
    {
      std::lock_guard lock(cs_sending_queue);
      const State state = current_state();
      if (state == State::ReserveClosing || state == State::Closed) return;
      if (send_in_flight) return;
      if (sending_list.empty()) return;
      sending_out_list.clear();
      // Takes everything waiting as one batch: if B and C were queued while A was being written, a
      // single write carries both, in order.
      std::swap(sending_list, sending_out_list);
      // Set under the same lock as the check above, so two threads can't both start a write and
      // mix their bytes on the stream.
      send_in_flight = true;
      buffers.reserve(sending_out_list.size());
      for (const auto& s : sending_out_list) buffers.emplace_back(s.array->data() + s.offset, s.count);
    }
    // The handler below catches this, so sending before set_socket closes the session.
    if (!strand) throw std::runtime_error("no socket");
    // The batch stays in sending_out_list, so its bytes live until completion.
    asio::post(*strand, [self = shared_from_this(), buffers = std::move(buffers)]() mutable {
      if (!self->socket || !self->socket->is_open()) {
        // Reporting a failed send clears the in-flight flag and gives back the batch's byte count.
        self->process_send(asio::error::not_connected, 0);
        return;
      }
      asio::async_write(*self->socket, buffers,
                        asio::bind_executor(*self->strand, [self](const std::error_code& ec, std::size_t n) {
                          // An exception leaving this handler would come out of io_context::run on
                          // the I/O thread.
                          try {
                            self->process_send(ec, n);
                          } catch (const std::exception& e) {
                            spdlog::warn("CUserToken send completion failed: {}", e.what());
                          }
                        }));
    });
  } catch (const std::exception& e) {
    spdlog::warn("send error!! close socket. {}", e.what());
    close();
  }
}

void CUserToken::process_send(const std::error_code& error, std::size_t transferred) {
  bool continue_sending = false;
  {
    std::lock_guard lock(cs_sending_queue);
    send_in_flight = false;
    // Done before the error check, so a failed batch also gives its bytes back.
    for (const auto& segment : sending_out_list) queued_bytes_ -= segment.count;
    sending_out_list.clear();
    // After a burst the list goes back to nothing; the two lists trade places,
    // so each is trimmed in turn.
    if (sending_out_list.capacity() > KEEP_SEGMENTS) std::vector<ByteSegment>().swap(sending_out_list);
    // A failed send is left to the receive side, which sees the broken stream.
    if (error || transferred == 0) return;
    if (current_state() == State::ReserveClosing) {
      if (shutdown_pending) {
        shutdown_pending = false;
        spdlog::info("CUserToken process_send");
        shutdown_send();
      }
      return;
    }
    // Segments queued during the write go out at once only with continuous_send, which starts as
    // true for server sessions and false for client ones.
    continue_sending = continuous_send.load() && !sending_list.empty();
  }
  if (continue_sending) start_send();
}

// Shuts one direction only: the other side reads the end of the stream, while this side can still
// receive.
void CUserToken::shutdown_send() {
  // Runs on the strand (or inline without a socket).
  if (!socket || !socket->is_open()) return;
  std::error_code ec;
  socket->shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  if (ec) {
    spdlog::info("CUserToken shutdown failed: {}", ec.message());
    close();
  }
}

void CUserToken::disconnect() {
  State expected = State::Idle;
  // Only the first call from Idle gets through, so repeated calls and calls after close() do
  // nothing.
  if (!current_state_.compare_exchange_strong(expected, State::ReserveClosing)) return;
  spdlog::info("CUserToken disconnect");
  bool now = false;
  {
    std::lock_guard lock(cs_sending_queue);
    // Segments not yet handed to a write are discarded. With 40 bytes in flight and 60 waiting,
    // queued_bytes_ drops from 100 to 40, then to 0 when the write completes.
    for (const auto& segment : sending_list) queued_bytes_ -= segment.count;
    sending_list.clear();
    // What is already in flight goes out before the sending direction shuts.
    if (send_in_flight)
      shutdown_pending = true;
    else
      now = true;
  }
  if (now) post_to_socket([self = shared_from_this()] { self->shutdown_send(); });
}

void CUserToken::close() {
  int expected = 0;
  // One caller wins, so a close from inside a notice or from another thread returns here.
  if (!is_closed_.compare_exchange_strong(expected, 1)) return;
  if (current_state() == State::Closed) return;
  try {
    // Set before any notice goes out, so callbacks that try to send find the session refusing new
    // segments.
    current_state_.store(State::Closed);
    if (auto hb = heartbeat_sender_.load()) hb->stop();
    {
      std::lock_guard lock(cs_sending_queue);
      // Bytes of a write in flight stay counted until process_send releases them.
      for (const auto& segment : sending_list) queued_bytes_ -= segment.count;
      sending_list.clear();
      // The service takes the operation objects back in on_session_closed.
      if (receive_event_args_) receive_event_args_->user_token.reset();
      if (send_event_args_) send_event_args_->user_token.reset();
    }
    // The socket and the resolver belong to the strand; the receive loop may be
    // inside the resolver right now.
    post_to_socket([self = shared_from_this()] {
      if (self->socket) {
        std::error_code ec;
        // Closing cancels a pending read or write, whose handler then runs with an error. With a
        // strand this work is posted, so the notices below may come first.
        self->socket->close(ec);
        self->socket.reset();
      }
      self->message_resolver.clear_buffer();
    });

    if (dispatcher) {
      // This frame never reaches the network: it is six bytes, 06 00 00 00 and the id, handed to
      // the dispatcher so the logic side learns of the close the way it receives game frames.
      CPacket ack = CPacket::create(SYS_CLOSE_ACK);
      ack.record_size();
      if (peer.load()) dispatcher->on_message(shared_from_this(), std::span(ack.buffer().data(), ack.buffer().size()));
      notify_closed();
    } else {
      CPacket ack = CPacket::create(SYS_CLOSE_ACK);
      ack.record_size();
      // Goes through on_message so that a local close and a notice from the network end in the
      // same notify_closed.
      on_message(CPacket(ack.buffer(), shared_from_this()));
    }
    spdlog::info("CUserToken socket close");
  } catch (const std::exception& e) {
    spdlog::error("CUserToken close crash {}", e.what());
  }
}

// ---- heartbeat controls -----------------------------------------------------

void CUserToken::send_start_heartbeat(std::uint8_t seconds) {
  // The interval travels as one byte, so it ranges from 0 to 255 seconds; handle_system on the
  // receiving end pops it.
  CPacket msg = CPacket::create(SYS_START_HEARTBEAT);
  msg.push_byte(seconds);
  send(std::move(msg));
}

void CUserToken::start_heartbeat() {
  // Does nothing until a start-heartbeat frame has created the sender.
  if (auto hb = heartbeat_sender_.load()) hb->play();
}

void CUserToken::stop_heartbeat() {
  if (auto hb = heartbeat_sender_.load()) hb->stop();
}

void CUserToken::disable_auto_heartbeat() {
  stop_heartbeat();
  // The flag is read when a start frame arrives, so a later one creates an idle sender; an
  // explicit start_heartbeat() still works.
  auto_heartbeat.store(false);
}

void CUserToken::update_heartbeat_manually(float seconds) {
  // Lets a caller drive heartbeats from its own loop, passing the seconds since its last call.
  if (auto hb = heartbeat_sender_.load()) hb->update(seconds);
}

}  // namespace Kestrel
