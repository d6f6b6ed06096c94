#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Kestrel {

class CUserToken;

// One asynchronous socket operation's state: the receive buffer (empty for the
// send side) and a back reference to the session it serves.
class SocketAsyncEventArgs {
 public:
  static constexpr std::size_t RECEIVE_BUFFER_SIZE = 8192;

  explicit SocketAsyncEventArgs(std::size_t buffer_size = 0) : buffer(buffer_size) {}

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
