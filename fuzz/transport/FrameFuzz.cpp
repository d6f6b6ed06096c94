// Arbitrary chunks into the reassembler, and every delivered frame through
// the packet reads in an order the input chooses.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "transport/CMessageResolver.h"
#include "transport/CPacket.h"

namespace {
struct Blob {
  std::size_t size = 0;
};
}  // namespace

template <> struct Kestrel::ObjectCodec<Blob> {
  static bool decode(std::span<const std::uint8_t> bytes, Blob& out) {
    if (!bytes.empty() && bytes[0] & 1) return false;
    out.size = bytes.size();
    return true;
  }
  static std::vector<std::uint8_t> encode(const Blob& b) { return std::vector<std::uint8_t>(b.size, 0); }
};

namespace {

void read_all(std::vector<std::uint8_t> frame) {
  Kestrel::CPacket p(std::move(frame), nullptr);
  // The payload's own first bytes pick the reads, so the fuzzer steers them.
  for (int step = 0; step < 64; ++step) {
    try {
      const std::uint8_t op = p.pop_byte();
      switch (op % 6) {
        case 0: p.pop_int16(); break;
        case 1: p.pop_int32(); break;
        case 2: p.pop_float(); break;
        case 3: p.pop_string(); break;
        case 4: p.pop_object<Blob>(); break;
        default: p.pop_byte(); break;
      }
    } catch (const Kestrel::PacketError&) {
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Kestrel::CMessageResolver resolver;
  const Kestrel::CompletedMessageCallback callback = [](Kestrel::FrameView frame) { read_all(std::vector<std::uint8_t>(frame.begin(), frame.end())); };
  // The first byte of each chunk gives its length; chunks may be refused.
  std::size_t at = 0;
  while (at < size) {
    const std::size_t want = static_cast<std::size_t>(data[at]) * 37 + 1;
    ++at;
    const std::size_t n = std::min(want, size - at);
    if (!resolver.on_receive(data, at, n, callback) && (at & 1)) resolver.clear_buffer();
    at += n;
  }
  // Built packets: whatever was read back must also be writable again.
  Kestrel::CPacket out = Kestrel::CPacket::create(1);
  try {
    out.push(std::string_view(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 40000)));
  } catch (const Kestrel::PacketError&) {
  }
  return 0;
}
