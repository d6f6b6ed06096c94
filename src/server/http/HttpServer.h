#pragma once

// A small HTTP/1.1 server for the operator's endpoints: GET and HEAD only,
// one request per connection (Connection: close), a cap on the request
// head, a deadline per connection and a cap on open connections. Each
// connection runs on its own strand of the given io_context; the handler
// answers through a callback that may be called from any thread.

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace RedzoneServer::Http {

struct Request {
  std::string method;  // GET or HEAD
  std::string target;  // as sent
  std::string path;    // target up to '?', percent-decoded
  std::map<std::string, std::string> query;    // decoded; the first of repeated keys wins
  std::map<std::string, std::string> headers;  // names in lower case; repeated ones joined by ", "

  std::string Header(const std::string& lowerName) const;
  std::string Query(const std::string& key) const;
};

struct Response {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // extra ones
};

using Reply = std::function<void(Response)>;
// Called on the connection's strand; reply exactly once, from any thread.
using Handler = std::function<void(const Request&, Reply)>;

struct Limits {
  std::size_t maxHeadBytes = 8192;                     // request line and headers
  std::chrono::milliseconds deadline{5000};            // whole connection, read to last byte sent
  std::size_t maxConnections = 64;                     // more are closed at once
  // Told the limit's name when one turns a client away ("http_connections",
  // "http_head_size"); from an I/O thread.
  std::function<void(const char*)> onLimitHit;
};

enum class HeadResult { Ok, Bad, Method };
// Reads a request head (request line and header fields, without the blank
// line that ends it). Bad: not a request we can read (400); Method: readable
// but neither GET nor HEAD (405).
HeadResult ParseRequestHead(std::string_view head, Request& request);

// The reason phrase of a status code.
const char* StatusText(int status);
// The bytes sent for a response; HEAD sends the headers only.
std::string Serialize(const Response& r, bool head);

class Server {
 public:
  Server(asio::io_context& io, const std::string& bind, uint16_t port, Handler handler, Limits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and accepts; throws asio::system_error when the port is taken.
  void Start();
  // Stops accepting and closes open connections. Call on a thread of the
  // io_context or while it does not run.
  void Stop();
  uint16_t Port() const { return port_; }

 private:
  class Connection;
  struct Registry;
  void Accept();

  asio::ip::tcp::acceptor acceptor_;
  std::string bind_;
  uint16_t port_;
  Handler handler_;
  Limits limits_;
  std::shared_ptr<std::atomic<std::size_t>> open_;
  std::shared_ptr<std::atomic<bool>> stopped_;
  std::shared_ptr<Registry> registry_;
  std::shared_ptr<Handler> shared_handler_;
};

}  // namespace RedzoneServer::Http
