#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>

#include "transport/Defines.h"

namespace Kestrel {

// One whole frame, header included. A view into the bytes being cut: valid
// only while the callback runs, so a callback that keeps the frame copies it.
using FrameView = std::span<const std::uint8_t>;
using CompletedMessageCallback = std::function<void(FrameView frame)>;

// Cuts whole frames out of a received byte stream. One per session; entered
// only from that session's receive loop, so it takes no lock.
//
// Frames that arrive whole in a chunk are handed over as views into that
// chunk; only the start of a frame that is still incomplete is kept, in
// storage that grows to the frame's length and is given back once the frame
// is out, so an idle resolver holds (almost) nothing.
class CMessageResolver {
 public:
  // The reassembly window: the most bytes held at once, and the longest frame.
  static constexpr std::int32_t WINDOW_SIZE = PACKET_BUFFER_SIZE;
  // Storage is given back whenever nothing is held; while a small tail is
  // held, storage above this size is cut down to it.
  static constexpr std::size_t KEEP_CAPACITY = 4096;

  CMessageResolver() = default;

  // Appends the chunk and delivers every completed frame, synchronously and in
  // order. False when the chunk was refused (it would overflow the window) or
  // the stream holds a bad length: below 6, or longer than the window. A bad
  // length stays at the front, so later calls keep failing. A callback that
  // throws loses only its own frame; the rest of the chunk is kept.
  template <class Callback>
  bool on_receive(const std::uint8_t* buffer, std::size_t offset, std::size_t transferred, Callback&& callback);

  // The largest chunk on_receive accepts right now.
  std::size_t free_space() const { return static_cast<std::size_t>(WINDOW_SIZE - current_position); }

  // The int32 at offset 0 of the held bytes (0 when fewer than 4 are held).
  std::int32_t get_total_message_size() const;

  // Drops any partial frame and its storage; the next frame is cut from offset 0.
  void clear_buffer();

  std::int32_t held_bytes() const { return current_position; }
  // Bytes of storage currently allocated for held bytes.
  std::size_t held_capacity() const { return capacity; }

 private:
  static std::int32_t read_int32(const std::uint8_t* p) {
    std::uint32_t u;
    std::memcpy(&u, p, 4);
    if constexpr (std::endian::native == std::endian::big) u = __builtin_bswap32(u);
    return static_cast<std::int32_t>(u);
  }
  static bool bad_length(std::int32_t length) { return length < Defines::MIN_FRAME_SIZE || length > WINDOW_SIZE; }

  // Appends n bytes of src to the held bytes, growing the storage as needed.
  void hold(const std::uint8_t* src, std::size_t n);
  void reserve(std::size_t bytes);
  // After a call: large storage that no longer holds a large frame goes back.
  void trim();

  std::unique_ptr<std::uint8_t[]> message_buffer;
  std::size_t capacity = 0;
  std::int32_t current_position = 0;
};

template <class Callback>
bool CMessageResolver::on_receive(const std::uint8_t* buffer, std::size_t offset, std::size_t transferred,
                                  Callback&& callback) {
  if (transferred > free_space()) return false;
  const std::uint8_t* src = buffer + offset;
  std::size_t left = transferred;
  const auto take = [&](std::size_t n) {
    hold(src, n);
    src += n;
    left -= n;
  };
  // Whatever happens in a callback, the rest of the chunk is kept.
  struct KeepRest {
    CMessageResolver& r;
    const std::uint8_t*& src;
    std::size_t& left;
    ~KeepRest() {
      r.hold(src, left);
      r.trim();
    }
  } keep{*this, src, left};

  // The held bytes start with one frame (or a bad header): complete it from
  // the front of the chunk. More than one frame is held only after a
  // callback threw; those go out first, in order.
  while (current_position > 0) {
    if (current_position < Defines::HEADERSIZE)
      take(std::min<std::size_t>(static_cast<std::size_t>(Defines::HEADERSIZE - current_position), left));
    if (current_position < Defines::HEADERSIZE) return true;
    const std::int32_t length = get_total_message_size();
    if (bad_length(length)) return false;
    if (current_position < length) {
      reserve(static_cast<std::size_t>(length));
      take(std::min<std::size_t>(static_cast<std::size_t>(length - current_position), left));
    }
    if (current_position < length) return true;
    struct Consume {
      CMessageResolver& r;
      std::int32_t length;
      ~Consume() {
        // A callback may have cleared the resolver already.
        if (r.current_position < length) {
          r.current_position = 0;
          return;
        }
        r.current_position -= length;
        if (r.current_position > 0)
          std::memmove(r.message_buffer.get(), r.message_buffer.get() + length,
                       static_cast<std::size_t>(r.current_position));
      }
    } consume{*this, length};
    callback(FrameView(message_buffer.get(), static_cast<std::size_t>(length)));
  }

  // Whole frames straight from the chunk; only an incomplete tail is held.
  while (left >= static_cast<std::size_t>(Defines::HEADERSIZE)) {
    const std::int32_t length = read_int32(src);
    if (bad_length(length)) return false;  // stays at the front: later calls fail too
    if (left < static_cast<std::size_t>(length)) break;
    const FrameView frame(src, static_cast<std::size_t>(length));
    src += length;
    left -= static_cast<std::size_t>(length);
    callback(frame);
  }
  return true;
}

}  // namespace Kestrel
