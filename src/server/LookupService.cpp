#include "server/LookupService.h"

#include <spdlog/spdlog.h>

#include <array>

namespace RedzoneServer {

namespace {

constexpr std::array<std::string_view, 4> kQueries = {"server ip", "server port", "serverT ip",
                                                      "serverT port"};
constexpr std::size_t kMaxPending = 64;

// Line ends and NULs between queries are tolerated, so a query typed into a
// terminal tool works too.
bool IsFiller(char c) { return c == '\r' || c == '\n' || c == '\0' || c == ' ' || c == '\t'; }

}  // namespace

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

class LookupService::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::shared_ptr<Shared> shared, asio::ip::tcp::socket socket)
      : shared_(std::move(shared)), socket_(std::move(socket)), timer_(socket_.get_executor()) {}

  void Start() {
    asio::error_code ec;
    local_ = socket_.local_endpoint(ec).address();
    ArmTimer();
    Read();
  }

 private:
  void ArmTimer() {
    timer_.expires_after(shared_->idleTimeout);
    timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (!ec) self->Close();
    });
  }

  void Read() {
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                              if (ec) return self->Close();
                              self->pending_.append(self->buffer_.data(), n);
                              self->Process();
                            });
  }

  void Process() {
    if (!shared_->alive) return Close();
    std::size_t skip = 0;
    while (skip < pending_.size() && IsFiller(pending_[skip])) ++skip;
    pending_.erase(0, skip);
    if (pending_.empty()) return Read();
    const int taken = NextQuery(pending_);
    if (taken < 0 || (taken == 0 && pending_.size() >= kMaxPending)) {
      spdlog::debug("lookup: unknown query, closing");
      return Close();
    }
    if (taken == 0) return Read();
    if (!answers_) {
      answers_ = shared_->answers;
      if (shared_->pick)
        if (auto node = shared_->pick()) {
          answers_->address = answers_->testAddress = node->first;
          answers_->port = answers_->testPort = node->second;
        }
    }
    const auto answer = Answer(*answers_, std::string_view(pending_).substr(0, static_cast<std::size_t>(taken)), local_);
    pending_.erase(0, static_cast<std::size_t>(taken));
    out_ = answer.value_or("");
    asio::async_write(socket_, asio::buffer(out_),
                      [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                        if (ec) return self->Close();
                        self->ArmTimer();
                        self->Process();
                      });
  }

  void Close() {
    asio::error_code ignored;
    timer_.cancel();
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  std::shared_ptr<Shared> shared_;
  asio::ip::tcp::socket socket_;
  asio::steady_timer timer_;
  asio::ip::address local_;
  std::array<char, 128> buffer_{};
  std::string pending_;
  std::string out_;
  std::optional<LookupAnswers> answers_;
};

LookupService::LookupService(asio::io_context& io, const std::string& bindAddress, uint16_t port,
                             LookupAnswers answers, std::chrono::milliseconds idleTimeout)
    : io_(io),
      acceptor_(io),
      shared_(std::make_shared<Shared>()) {
  shared_->answers = std::move(answers);
  shared_->idleTimeout = idleTimeout;
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(bindAddress), port);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
  port_ = acceptor_.local_endpoint().port();
}

LookupService::~LookupService() { Stop(); }

void LookupService::Start() { Accept(); }

void LookupService::Stop() {
  shared_->alive = false;
  asio::error_code ignored;
  acceptor_.close(ignored);
}

void LookupService::Accept() {
  acceptor_.async_accept([this, shared = shared_](const asio::error_code& ec,
                                                 asio::ip::tcp::socket socket) {
    if (!shared->alive) return;
    if (ec) {
      if (ec == asio::error::operation_aborted) return;
      spdlog::warn("lookup: accept failed: {}", ec.message());
      // Out of descriptors and the like: try again shortly instead of spinning.
      auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(100));
      timer->async_wait([this, shared, timer](const asio::error_code&) {
        if (shared->alive) Accept();
      });
      return;
    }
    std::make_shared<Connection>(shared, std::move(socket))->Start();
    Accept();
  });
}

}  // namespace RedzoneServer
