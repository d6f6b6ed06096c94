/*
 * Answers short text queries over TCP for the server's address and port and for the test pair. The
 * constructor binds the port, but nothing is accepted until Start. The listener accepts sockets
 * one at a time and hands each admitted one to its own connection, which cycles through reading,
 * matching a query and writing the answer. The service, listener and connections hold the same
 * Shared state, so handlers still in flight can use it after the service is gone. Its alive flag,
 * cleared by Stop, ends the accepting and closes connections at their next step.
 */
#include "server/LookupService.h"

#include <spdlog/spdlog.h>

#include <array>

namespace RedzoneServer {

namespace {

// No entry is a prefix of another, which lets NextQuery take the first match. An entry added here
// also needs its branch in Answer.
constexpr std::array<std::string_view, 4> kQueries = {"server ip", "server port", "serverT ip",
                                                      "serverT port"};
constexpr std::size_t kMaxPending = 64;

// Line ends and NULs between queries are tolerated, so a query typed into a
// terminal tool works too.
bool IsFiller(char c) { return c == '\r' || c == '\n' || c == '\0' || c == ' ' || c == '\t'; }

}  // namespace

// Returns the length of the query that pending starts with, 0 while it could still become one, or
// -1 when it cannot. "server ipserver port" gives 9, "serverT" gives 0 and "serverX" gives -1.
int LookupService::NextQuery(std::string_view pending) {
  bool prefix = false;
  for (auto q : kQueries) {
    if (pending.size() >= q.size() && pending.substr(0, q.size()) == q) {
      // "server ip" must not be mistaken for the start of a longer query.
      return static_cast<int>(q.size());
    }
    if (q.substr(0, pending.size()) == pending) prefix = true;
  }
  return prefix ? 0 : -1;
}

std::optional<std::string> LookupService::Answer(const LookupAnswers& answers_,
                                                 std::string_view query,
                                                 const asio::ip::address& local) {
  auto localText = [&] {
    if (local.is_v6() && local.to_v6().is_v4_mapped())
      return asio::ip::make_address_v4(asio::ip::v4_mapped, local.to_v6()).to_string();
    return local.to_string();
  };
  const std::string address = answers_.address.empty() ? localText() : answers_.address;
  if (query == "server ip") return address;
  if (query == "server port") return std::to_string(answers_.port);
  if (query == "serverT ip") return answers_.testAddress.empty() ? address : answers_.testAddress;
  if (query == "serverT port") return std::to_string(answers_.testPort);
  return std::nullopt;
}

// Takes at most one query off the front of pending and leaves the rest for the next call. From
// "\r\nserver port\r\nser" the first call drops the line end and takes 11 characters; the next is
// left with "ser" and needs more bytes.
LookupService::ReadStep LookupService::ReadQuery(std::string& pending, const LookupAnswers& answers,
                                                 const asio::ip::address& local) {
  std::size_t skip = 0;
  while (skip < pending.size() && IsFiller(pending[skip])) ++skip;
  pending.erase(0, skip);
  if (pending.empty()) return {};
  const int taken = NextQuery(pending);
  if (taken < 0 || (taken == 0 && pending.size() >= kMaxPending)) return {ReadStep::Kind::Close, {}};
  if (taken == 0) return {};
  const auto size = static_cast<std::size_t>(taken);
  // The view points into pending, so the answer must be built before the erase below.
  auto answer = Answer(answers, std::string_view(pending).substr(0, size), local);
  pending.erase(0, size);
  return {ReadStep::Kind::Answer, answer.value_or("")};
}

// One client. The socket and the idle timer share the connection's strand,
// so a time-out and a read completion never run at once, and whichever comes
// second finds the connection closed and does nothing.
class LookupService::Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Socket = asio::basic_stream_socket<asio::ip::tcp, asio::strand<asio::io_context::executor_type>>;

  Connection(std::shared_ptr<Shared> shared, Socket socket, std::string address)
      : shared_(std::move(shared)),
        socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        address_(std::move(address)) {}
  // Gives back the per-address slot that Admit took. This runs once the last handler holding the
  // connection is gone, not at Close.
  ~Connection() { shared_->perAddress.remove(address_); }

  void Start() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
      asio::error_code ec;
      self->local_ = self->socket_.local_endpoint(ec).address();
      self->ArmTimer();
      self->Read();
    });
  }

 private:
  // Setting a new expiry cancels the earlier wait, whose handler then gets an error and does
  // nothing. The timer restarts only after a written answer, so trickling bytes without completing
  // a query does not extend the time.
  void ArmTimer() {
    timer_.expires_after(shared_->idleTimeout);
    timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (!ec) self->Close();
    });
  }

  void Read() {
    if (closed_) return;
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                              if (self->closed_) return;
                              if (ec) return self->Close();
                              self->pending_.append(self->buffer_.data(), n);
                              self->Process();
                            });
  }

  // Runs again after each write before reading more, so queries that arrived together are answered
  // in order, with one write at a time.
  void Process() {
    if (closed_) return;
    if (!shared_->alive) return Close();
    auto step = ReadQuery(pending_, shared_->answers, local_);
    if (step.kind == ReadStep::Kind::Close) {
      spdlog::debug("lookup: unknown query, closing");
      return Close();
    }
    if (step.kind == ReadStep::Kind::Wait) return Read();
    // async_write does not copy the text, so it has to stay in a member until the write completes.
    out_ = std::move(step.answer);
    asio::async_write(socket_, asio::buffer(out_),
                      [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                        if (self->closed_) return;
                        if (ec) return self->Close();
                        self->ArmTimer();
                        self->Process();
                      });
  }

  void Close() {
    if (closed_) return;
    // Closing the socket makes pending operations complete with an error; their handlers see this
    // flag and return, which releases the connection.
    closed_ = true;
    asio::error_code ignored;
    timer_.cancel();
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  std::shared_ptr<Shared> shared_;
  Socket socket_;
  asio::steady_timer timer_;
  std::string address_;
  asio::ip::address local_;
  std::array<char, 128> buffer_{};
  std::string pending_;
  std::string out_;
  bool closed_ = false;
};

// The acceptor and its back-off timer, on their own strand; kept alive by
// their handlers after the service is gone.
class LookupService::Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(asio::io_context& io, std::shared_ptr<Shared> shared)
      : io_(io), strand_(asio::make_strand(io)), acceptor_(strand_), timer_(strand_), shared_(std::move(shared)) {}

  // Each failing step throws, and so does the service's constructor. With port 0 the system picks
  // one, so the port actually bound is returned.
  uint16_t Bind(const std::string& bindAddress, uint16_t port) {
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(bindAddress), port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    return acceptor_.local_endpoint().port();
  }

  void Start() {
    asio::post(strand_, [self = shared_from_this()] { self->Accept(); });
  }

  // Posted to the strand so that the close never overlaps an accept handler. The handler holds the
  // listener, so this still works when the service is destroyed right after.
  void Stop() {
    asio::post(strand_, [self = shared_from_this()] {
      asio::error_code ignored;
      self->acceptor_.close(ignored);
      self->timer_.cancel();
    });
  }

 private:
  // Keeps a single accept pending: each path through the handler either ends the loop or leads to
  // exactly one further call.
  void Accept() {
    if (!shared_->alive || !acceptor_.is_open()) return;
    acceptor_.async_accept(asio::make_strand(io_), [self = shared_from_this()](const asio::error_code& ec,
                                                                             Connection::Socket socket) {
      if (!self->shared_->alive || ec == asio::error::operation_aborted) return;
      // While resources are exhausted, an immediate retry would fail again at once and spin, so
      // the next accept waits for the back-off timer. Stop cancels that wait, which ends the loop.
      if (ec && Kestrel::AcceptBackoff::is_exhaustion(ec)) {
        self->timer_.expires_after(self->backoff_.on_failure(ec));
        self->timer_.async_wait([self](const asio::error_code& waitEc) {
          if (!waitEc) self->Accept();
        });
        return;
      }
      if (ec) {
        spdlog::debug("lookup: accept failed: {}", ec.message());
      } else {
        self->backoff_.on_success();
        self->Admit(std::move(socket));
      }
      self->Accept();
    });
  }

  void Admit(Connection::Socket socket) {
    asio::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    // The peer may already have disconnected; returning destroys the socket, and no slot has been
    // taken yet.
    if (ec) return;
    std::string address = remote.address().to_string();
    if (!shared_->perAddress.try_add(address)) return;  // the socket closes here
    std::make_shared<Connection>(shared_, std::move(socket), std::move(address))->Start();
  }

  asio::io_context& io_;
  asio::strand<asio::io_context::executor_type> strand_;
  asio::basic_socket_acceptor<asio::ip::tcp, asio::strand<asio::io_context::executor_type>> acceptor_;
  asio::basic_waitable_timer<std::chrono::steady_clock, asio::wait_traits<std::chrono::steady_clock>,
                             asio::strand<asio::io_context::executor_type>>
      timer_;
  std::shared_ptr<Shared> shared_;
  Kestrel::AcceptBackoff backoff_{"lookup port"};
};

LookupService::LookupService(asio::io_context& io, const std::string& bindAddress, uint16_t port,
                             LookupAnswers answers, std::chrono::milliseconds idleTimeout)
    : shared_(std::make_shared<Shared>()) {
  shared_->answers = std::move(answers);
  shared_->idleTimeout = idleTimeout;
  listener_ = std::make_shared<Listener>(io, shared_);
  port_ = listener_->Bind(bindAddress, port);
}

LookupService::~LookupService() { Stop(); }

void LookupService::SetConnectionsPerAddress(std::size_t limit) { shared_->perAddress.set_limit(limit); }

void LookupService::Start() { listener_->Start(); }

void LookupService::Stop() {
  // Cleared before the listener's close is posted, so handlers that run ahead of it already stop.
  // A second call, as from the destructor, does no harm.
  shared_->alive = false;
  listener_->Stop();
}

}  // namespace RedzoneServer
