/*
 * Answers small HTTP requests on asio, one per connection. Server::Accept makes a Connection for a
 * client while the limit allows it; from there control goes from Start to Read, OnHead, the
 * handler, Send, Drain and Close. ParseRequestHead turns the bytes into a Request, and Serialize
 * turns the handler's Response into bytes. A connection's steps run on its strand, and pending
 * operations hold a shared_ptr to it, so it lives until the last of them ends. open_ counts live
 * connections, and the registry lets Stop reach them.
 */
#include "server/http/HttpServer.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

namespace RedzoneServer::Http {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// false for a broken escape.
bool PercentDecode(std::string_view in, bool plusIsSpace, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '%') {
      if (i + 2 >= in.size()) return false;
      const int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      // For %41 this is 4 * 16 + 1 = 65, an A. The result is not decoded again, so %2541 ends as
      // %41.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return true;
}

bool IsTokenChar(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

using Parse = HeadResult;

}  // namespace

// Wants a fresh Request, because query and headers are only added to. Fields are filled while
// parsing, so after Bad some may already be set.
HeadResult ParseRequestHead(std::string_view head, Request& r) {
  const auto lineEnd = head.find("\r\n");
  const std::string_view line = head.substr(0, lineEnd);
  const auto sp1 = line.find(' ');
  // A request line needs exactly two spaces: in GET / HTTP/1.1 they stand at 3 and 5. A missing
  // first space passes npos on to sp2, so one test catches both cases.
  const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp1 == 0 || sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
    return Parse::Bad;
  const std::string_view method = line.substr(0, sp1);
  const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = line.substr(sp2 + 1);
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return Parse::Bad;
  if (!std::all_of(method.begin(), method.end(), IsTokenChar)) return Parse::Bad;
  if (target.empty() || target.front() != '/') return Parse::Bad;
  for (char c : target)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return Parse::Bad;

  r.method = std::string(method);
  r.target = std::string(target);
  const auto q = target.find('?');
  // A plus stays a plus in the path and means a space only in the query. A zero byte, sent as %00,
  // is refused after decoding.
  if (!PercentDecode(target.substr(0, q), false, r.path)) return Parse::Bad;
  if (r.path.find('\0') != std::string::npos) return Parse::Bad;
  if (q != std::string_view::npos) {
    std::string_view rest = target.substr(q + 1);
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    // For a=1&&b&a=2 the map gets a as 1 and b as an empty string: the empty pair is skipped and
    // emplace keeps the first a.
    while (!rest.empty()) {
      const auto amp = rest.find('&');
      const std::string_view pair = rest.substr(0, amp);
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
      if (pair.empty()) continue;
      const auto eq = pair.find('=');
      std::string key, value;
      if (!PercentDecode(pair.substr(0, eq), true, key)) return Parse::Bad;
      if (eq != std::string_view::npos && !PercentDecode(pair.substr(eq + 1), true, value)) return Parse::Bad;
      r.query.emplace(std::move(key), std::move(value));
    }
  }

  std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
  bool hasHost = false;
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    const auto colon = field.find(':');
    if (colon == 0 || colon == std::string_view::npos) return Parse::Bad;
    const std::string_view name = field.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return Parse::Bad;  // also no space before ':'
    const std::string_view value = Trim(field.substr(colon + 1));
    for (char c : value)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return Parse::Bad;
    const std::string key = Lower(std::string(name));
    hasHost = hasHost || key == "host";
    auto [it, fresh] = r.headers.emplace(key, std::string(value));
    if (!fresh) it->second.append(", ").append(value);
  }
  if (version == "HTTP/1.1" && !hasHost) return Parse::Bad;
  // No request of ours has a body; one announced is refused, not skipped.
  if (r.headers.count("transfer-encoding")) return Parse::Bad;
  // This compares text, so 00 or a repeated length, joined to "0, 0", is refused as well. The
  // method is checked last: a POST announcing a body gets Bad, one with length 0 gets Method.
  if (auto it = r.headers.find("content-length"); it != r.headers.end() && it->second != "0") return Parse::Bad;
  if (r.method != "GET" && r.method != "HEAD") return Parse::Method;
  return Parse::Ok;
}

namespace {

Response Plain(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

}  // namespace

// The name must be given in lower case, as the parser stores it. A missing header and an empty one
// both give an empty string.
std::string Request::Header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

std::string Request::Query(const std::string& key) const {
  auto it = query.find(key);
  return it == query.end() ? std::string() : it->second;
}

const char* StatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Unknown";
  }
}

// The length is that of the body even for HEAD, so the client learns what GET would send.
std::string Serialize(const Response& r, bool head) {
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + StatusText(r.status) + "\r\n";
  out += "Content-Type: " + r.contentType + "\r\n";
  out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  out += "Connection: close\r\n";
  out += "X-Content-Type-Options: nosniff\r\n";
  for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
  out += "\r\n";
  if (!head) out += r.body;
  return out;
}

// Open connections, so Stop can close them.
struct Server::Registry {
  std::mutex mutex;
  // Weak, so the list does not keep finished connections alive; Accept clears out expired entries.
  std::vector<std::weak_ptr<Server::Connection>> open;
};

// Must be owned by a shared_ptr before Start, since the methods call shared_from_this. Members are
// initialized in declaration order; strand_ needs socket_ and timer_ needs strand_, so do not
// reorder them.
class Server::Connection : public std::enable_shared_from_this<Server::Connection> {
 public:
  Connection(asio::ip::tcp::socket socket, std::shared_ptr<Handler> handler, Limits limits,
             std::shared_ptr<std::atomic<std::size_t>> open)
      : socket_(std::move(socket)),
        strand_(asio::make_strand(socket_.get_executor())),
        timer_(strand_),
        buffer_(limits.maxHeadBytes),
        handler_(std::move(handler)),
        limits_(limits),
        open_(std::move(open)) {}
  ~Connection() { open_->fetch_sub(1); }

  void Start() {
    auto self = shared_from_this();
    asio::dispatch(strand_, [self] {
      // Set once and not renewed, so reading, the handler, sending and draining share one
      // deadline. It also ends a connection whose handler never replies.
      self->timer_.expires_after(self->limits_.deadline);
      self->timer_.async_wait([self](const asio::error_code& ec) {
        if (!ec) self->Close();
      });
      self->Read();
    });
  }

  // May be called from another thread, as Stop does, and more than once. Closing makes pending
  // reads and writes finish with an error, which releases their hold on the connection.
  void Close() {
    auto self = shared_from_this();
    asio::dispatch(strand_, [self] {
      asio::error_code ec;
      self->timer_.cancel();
      self->socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
      self->socket_.close(ec);
    });
  }

 private:
  void Read() {
    auto self = shared_from_this();
    asio::async_read_until(socket_, buffer_, "\r\n\r\n",
                           asio::bind_executor(strand_, [self](const asio::error_code& ec, std::size_t n) {
                             self->OnHead(ec, n);
                           }));
  }

  void OnHead(const asio::error_code& ec, std::size_t n) {
    if (ec == asio::error::not_found) {
      if (limits_.onLimitHit) limits_.onLimitHit("http_head_size");
      return Send(Plain(431, "request head too large\n"), false);
    }
    if (ec) return Close();  // closed, reset or timed out
    const auto data = buffer_.data();
    // n counts up to and including the blank line; the last four bytes are cut off because the
    // parser expects the head without them. Anything received after them is ignored.
    std::string head(asio::buffers_begin(data), asio::buffers_begin(data) + static_cast<std::ptrdiff_t>(n - 4));
    Request request;
    switch (ParseRequestHead(head, request)) {
      case Parse::Bad: return Send(Plain(400, "bad request\n"), false);
      case Parse::Method: {
        auto r = Plain(405, "only GET and HEAD\n");
        r.headers.emplace_back("Allow", "GET, HEAD");
        return Send(std::move(r), false);
      }
      case Parse::Ok: break;
    }
    const bool headOnly = request.method == "HEAD";
    auto self = shared_from_this();
    // Shared by the callback and the catch below, so one answer goes out even if the handler
    // replies twice, or replies and then throws. A second Send would overwrite out_ while it is
    // being written.
    auto replied = std::make_shared<std::atomic<bool>>(false);
    try {
      (*handler_)(request, [self, headOnly, replied](Response r) {
        if (replied->exchange(true)) return;
        asio::post(self->strand_, [self, headOnly, r = std::move(r)]() mutable { self->Send(std::move(r), headOnly); });
      });
    } catch (const std::exception& e) {
      spdlog::error("http: handler failed: {}", e.what());
      if (!replied->exchange(true)) Send(Plain(500, "internal error\n"), headOnly);
    }
  }

  void Send(Response r, bool head) {
    out_ = Serialize(r, head);
    auto self = shared_from_this();
    asio::async_write(socket_, asio::buffer(out_),
                      asio::bind_executor(strand_, [self](const asio::error_code& ec, std::size_t) {
                        if (ec) return self->Close();
                        // Closing with unread bytes would reset the connection
                        // and could lose the answer: end the sending side and
                        // read until the client closes (or the deadline).
                        asio::error_code ignored;
                        self->socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
                        self->Drain();
                      }));
  }

  // Reads and discards until an error, which includes the client's close. Each further round
  // starts from a completion handler, so the stack does not grow.
  void Drain() {
    auto self = shared_from_this();
    socket_.async_read_some(asio::buffer(scratch_),
                            asio::bind_executor(strand_, [self](const asio::error_code& ec, std::size_t) {
                              if (ec) return self->Close();
                              self->Drain();
                            }));
  }

  asio::ip::tcp::socket socket_;
  asio::strand<asio::ip::tcp::socket::executor_type> strand_;
  asio::steady_timer timer_;
  asio::streambuf buffer_;
  std::string out_;
  std::array<char, 1024> scratch_{};
  std::shared_ptr<Handler> handler_;
  Limits limits_;
  std::shared_ptr<std::atomic<std::size_t>> open_;
};

// open_ and stopped_ live in shared_ptrs because connections and the accept handler can outlast
// the Server.
Server::Server(asio::io_context& io, const std::string& bind, uint16_t port, Handler handler, Limits limits)
    : acceptor_(io),
      bind_(bind),
      port_(port),
      handler_(std::move(handler)),
      limits_(limits),
      open_(std::make_shared<std::atomic<std::size_t>>(0)),
      stopped_(std::make_shared<std::atomic<bool>>(false)) {}

Server::~Server() = default;

void Server::Start() {
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(bind_), port_);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
  // With port 0 the system chooses one, and Port() reports it from here on.
  port_ = acceptor_.local_endpoint().port();
  registry_ = std::make_shared<Registry>();
  shared_handler_ = std::make_shared<Handler>(handler_);
  Accept();
}

void Server::Accept() {
  acceptor_.async_accept([this, stopped = stopped_](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    // Checked through the captured copy before this is touched, since the Server may be gone by
    // then.
    if (stopped->load() || ec == asio::error::operation_aborted) return;
    if (!ec) {
      // With a limit of 64, a client is refused when 64 are open and accepted at 63. Only this
      // handler raises the count, and one accept is pending at a time, so the test and fetch_add
      // need no lock.
      if (open_->load() >= limits_.maxConnections) {
        if (limits_.onLimitHit) limits_.onLimitHit("http_connections");
        asio::error_code ignored;
        socket.close(ignored);
      } else {
        open_->fetch_add(1);
        auto c = std::make_shared<Connection>(std::move(socket), shared_handler_, limits_, open_);
        {
          std::lock_guard lock(registry_->mutex);
          auto& list = registry_->open;
          list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }),
                     list.end());
          list.push_back(c);
        }
        c->Start();
      }
    }
    // Also reached after a failed accept, so one error does not end the listening.
    Accept();
  });
}

void Server::Stop() {
  if (stopped_->exchange(true)) return;
  asio::error_code ec;
  acceptor_.close(ec);
  if (!registry_) return;
  // Strong references are collected under the lock and closed after it, so the mutex is not held
  // while connections shut down.
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(registry_->mutex);
    for (auto& w : registry_->open)
      if (auto c = w.lock()) open.push_back(std::move(c));
    registry_->open.clear();
  }
  for (auto& c : open) c->Close();
}

}  // namespace RedzoneServer::Http
