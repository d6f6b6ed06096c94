#pragma once

// A scripted game client on a real loopback socket: sends catalogue messages
// (or bare transport frames) and cuts the server's frames with CMessageResolver.

#include <asio.hpp>
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "messages/Catalogue.h"
#include "model/Protocol.h"
#include "transport/CMessageResolver.h"
#include "transport/CPacket.h"
#include "transport/Defines.h"

class ScriptedClient {
 public:
  explicit ScriptedClient(uint16_t port) : socket_(io_) {
    socket_.connect({asio::ip::make_address("127.0.0.1"), port});
    socket_.set_option(asio::ip::tcp::no_delay(true));
  }

  // A frame with no body: the transport's own (close, heartbeat), or a placeholder.
  static Kestrel::CPacket Make(PROTOCOL id) { return Kestrel::CPacket::create(static_cast<int16_t>(id)); }

  void Send(Kestrel::CPacket p) {
    p.record_size();
    asio::error_code ec;
    asio::write(socket_, asio::buffer(p.buffer().data(), static_cast<std::size_t>(p.position)), ec);
  }
  template <class M>
    requires requires { M::Id; }
  void Send(const M& message) {
    Send(message.Build());
  }
  void SendRaw(const std::vector<uint8_t>& bytes) {
    asio::error_code ec;
    asio::write(socket_, asio::buffer(bytes), ec);
  }

  // The next frame of any id, system ones included; nullopt on time-out or close.
  std::optional<Kestrel::CPacket> NextFrame(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (inbox_.empty()) {
      if (closed_) return std::nullopt;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd pfd{socket_.native_handle(), POLLIN, 0};
      if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
      uint8_t buf[8192];
      asio::error_code ec;
      const auto n = socket_.read_some(asio::buffer(buf), ec);
      if (ec || n == 0) {
        closed_ = true;
        break;
      }
      resolver_.on_receive(buf, 0, n, [this](Kestrel::FrameView frame) {
        inbox_.emplace_back(frame, nullptr);
      });
    }
    if (inbox_.empty()) return std::nullopt;
    auto p = std::move(inbox_.front());
    inbox_.pop_front();
    return p;
  }

  // The next game message, skipping the server's heartbeat frames.
  std::optional<Kestrel::CPacket> Next(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    while (auto p = NextFrame(timeout)) {
      if (p->protocol_id == Kestrel::SYS_START_HEARTBEAT) {
        heartbeatInterval = p->pop_byte();
        continue;
      }
      if (p->protocol_id == Kestrel::SYS_UPDATE_HEARTBEAT) continue;
      return p;
    }
    return std::nullopt;
  }

  // The next game message, which must have this id.
  Kestrel::CPacket Expect(PROTOCOL id, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    auto p = Next(timeout);
    if (!p) {
      ADD_FAILURE() << "no message, expected " << GameStruct::EnumName(id);
      return Make(PROTOCOL::END);
    }
    EXPECT_EQ(p->protocol_id, static_cast<int16_t>(id))
        << "got " << GameStruct::EnumName(static_cast<PROTOCOL>(p->protocol_id)) << ", expected "
        << GameStruct::EnumName(id);
    return std::move(*p);
  }

  // The next game message, which must be this one and read whole.
  template <class M>
  M Expect(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    auto p = Expect(M::Id, timeout);
    M m;
    if (p.protocol_id != static_cast<int16_t>(M::Id)) return m;
    const auto read = m.Read(p);
    EXPECT_TRUE(read.ok) << read.description;
    return m;
  }

  // Nothing but heartbeats arrives within the time.
  bool Quiet(std::chrono::milliseconds time = std::chrono::milliseconds(150)) {
    auto p = Next(time);
    if (p) ADD_FAILURE() << "unexpected " << GameStruct::EnumName(static_cast<PROTOCOL>(p->protocol_id));
    return !p;
  }

  // The server ends the connection within the time.
  bool ClosedWithin(std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (!closed_ && std::chrono::steady_clock::now() < deadline) {
      inbox_.clear();
      NextFrame(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    }
    return closed_;
  }

  void Close() {
    asio::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
  }

  int heartbeatInterval = -1;

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  Kestrel::CMessageResolver resolver_;
  std::deque<Kestrel::CPacket> inbox_;
  bool closed_ = false;
};
