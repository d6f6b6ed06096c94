/*
 * Resizes a receive buffer to suit the size of the last read, and keeps idle operation objects in
 * a locked stack for reuse. A resize swaps in a new zeroed vector, so received bytes must be
 * consumed before it and the next read started after it.
 */
#include "transport/SocketAsyncEventArgs.h"

#include <algorithm>
#include <stdexcept>

namespace Kestrel {

void SocketAsyncEventArgs::fit_receive_buffer(std::size_t transferred) {
  const std::size_t size = buffer.size();
  if (size == 0) return;  // the send side has none
  // Full reads double 4096 up to 32768, then min() caps 65536 at 61440; an 8192 buffer shrinks
  // once a read brings under 2048.
  if (transferred >= size && size < MAX_RECEIVE_BUFFER_SIZE) {
    std::vector<std::uint8_t>(std::min(size * 2, MAX_RECEIVE_BUFFER_SIZE)).swap(buffer);
  } else if (size > RECEIVE_BUFFER_SIZE && transferred < size / 4) {
    reset_receive_buffer();
  }
}

void SocketAsyncEventArgs::reset_receive_buffer() {
  if (buffer.size() > RECEIVE_BUFFER_SIZE) std::vector<std::uint8_t>(RECEIVE_BUFFER_SIZE).swap(buffer);
}

void SocketAsyncEventArgsPool::Push(std::shared_ptr<SocketAsyncEventArgs> item) {
  if (!item) throw std::invalid_argument("Items added to a SocketAsyncEventArgsPool cannot be null");
  std::lock_guard lock(lock_);
  if (std::find(m_pool.begin(), m_pool.end(), item) != m_pool.end())
    throw std::invalid_argument("Already exist item.");
  item->user_token.reset();
  m_pool.push_back(std::move(item));
}

std::shared_ptr<SocketAsyncEventArgs> SocketAsyncEventArgsPool::Pop() {
  std::lock_guard lock(lock_);
  if (m_pool.empty()) return nullptr;
  auto item = std::move(m_pool.back());
  m_pool.pop_back();
  return item;
}

std::size_t SocketAsyncEventArgsPool::Count() const {
  std::lock_guard lock(lock_);
  return m_pool.size();
}

}  // namespace Kestrel
