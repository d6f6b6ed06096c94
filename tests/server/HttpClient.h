/*
 * HttpGet wraps a target in a minimal request for HttpExchange, which gathers the reply until
 * close, error or deadline and only then splits it into an HttpAnswer.
 */
#pragma once

// Raw HTTP over a loopback socket: sends the bytes as given and reads until
// the server closes, so tests see exactly what went over the wire.

#include <asio.hpp>
#include <poll.h>

#include <chrono>
#include <string>

struct HttpAnswer {
  int status = 0;  // 0: nothing came back
  std::string head;
  std::string body;
  std::string raw;

  // Searches a lowercased copy but cuts the value from head, so its case survives; both have the
  // same offsets. The leading line break in the key keeps "Type" from matching inside
  // "Content-Type".
  std::string Header(const std::string& name) const {
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string key = "\r\n" + name + ":";
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto at = lower.find(key);
    if (at == std::string::npos) return {};
    const auto start = at + key.size();
    // The last header has no line break after it in head; end is then npos and substr stops at the
    // end of the string.
    const auto end = head.find("\r\n", start);
    std::string v = head.substr(start, end - start);
    while (!v.empty() && v.front() == ' ') v.erase(0, 1);
    return v;
  }
};

inline HttpAnswer HttpExchange(uint16_t port, const std::string& request,
                               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::error_code ec;
  asio::write(socket, asio::buffer(request), ec);
  HttpAnswer a;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{socket.native_handle(), POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[8192];
    const auto n = socket.read_some(asio::buffer(buf), ec);
    if (ec || n == 0) break;
    a.raw.append(buf, n);
  }
  const auto end = a.raw.find("\r\n\r\n");
  // For "HTTP/1.1 404 Not Found" the three characters at offset 9 give 404. Without a blank line,
  // only raw is filled.
  if (a.raw.rfind("HTTP/1.1 ", 0) == 0 && end != std::string::npos) {
    a.status = std::stoi(a.raw.substr(9, 3));
    a.head = a.raw.substr(0, end);
    a.body = a.raw.substr(end + 4);
  }
  return a;
}

// Each extra header must bring its own "\r\n", as the blank line follows directly.
inline HttpAnswer HttpGet(uint16_t port, const std::string& target, const std::string& extraHeaders = "") {
  return HttpExchange(port, "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n" + extraHeaders + "\r\n");
}
