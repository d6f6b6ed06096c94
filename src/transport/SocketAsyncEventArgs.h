#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "transport/Defines.h"

namespace Kestrel {

class CUserToken;

// One asynchronous socket operation's state: the receive buffer (empty for the
// send side) and a back reference to the session it serves.
//
// A receive buffer starts small, so an idle session costs little, doubles
// while reads fill it (a burst: fewer, larger reads) up to the frame capacity,
// and goes back to its start size once reads come in small again.
class SocketAsyncEventArgs {
 public:
  static constexpr std::size_t RECEIVE_BUFFER_SIZE = 4096;
  static constexpr std::size_t MAX_RECEIVE_BUFFER_SIZE = PACKET_BUFFER_SIZE;

  explicit SocketAsyncEventArgs(std::size_t buffer_size = 0) : buffer(buffer_size) {}

  // Sizes the receive buffer for the next read after one of `transferred` bytes.
  void fit_receive_buffer(std::size_t transferred);
  // Back to the start size (a pooled object waiting for its next session).
  void reset_receive_buffer();

  std::vector<std::uint8_t> buffer;
  std::weak_ptr<CUserToken> user_token;
};

// A locked stack of operation objects for reuse by later sessions.
class SocketAsyncEventArgsPool {
 public:
  // Raises std::invalid_argument for a null item or one already pooled.
  void Push(std::shared_ptr<SocketAsyncEventArgs> item);
  // Null when the pool is empty.
  std::shared_ptr<SocketAsyncEventArgs> Pop();
  std::size_t Count() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::shared_ptr<SocketAsyncEventArgs>> m_pool;
};

}  // namespace Kestrel
