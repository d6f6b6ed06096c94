#include "nrbf/Deflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Nrbf {

namespace {

constexpr int kRawWindowBits = -15;  // negative: no header, no trailer
constexpr int kMemLevel = 8;

bool Fail(std::string* error, const char* what) {
  if (error) *error = what;
  return false;
}

// This thread's inflate stream, reset for each use; nullptr when zlib could
// not set one up (tried again on the next call).
class Inflater {
 public:
  ~Inflater() {
    if (ready_) inflateEnd(&zs_);
  }
  z_stream* Fresh() {
    if (!ready_) {
      zs_ = z_stream{};
      ready_ = inflateInit2(&zs_, kRawWindowBits) == Z_OK;
      return ready_ ? &zs_ : nullptr;
    }
    return inflateReset(&zs_) == Z_OK ? &zs_ : nullptr;
  }

 private:
  z_stream zs_{};
  bool ready_ = false;
};

class Deflater {
 public:
  ~Deflater() {
    if (ready_) deflateEnd(&zs_);
  }
  z_stream* Fresh() {
    if (!ready_) {
      zs_ = z_stream{};
      ready_ = deflateInit2(&zs_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindowBits, kMemLevel,
                            Z_DEFAULT_STRATEGY) == Z_OK;
      return ready_ ? &zs_ : nullptr;
    }
    return deflateReset(&zs_) == Z_OK ? &zs_ : nullptr;
  }
  // Room for the compressed bytes, kept between calls.
  std::vector<std::uint8_t>& Scratch() { return scratch_; }

 private:
  z_stream zs_{};
  bool ready_ = false;
  std::vector<std::uint8_t> scratch_;
};

thread_local Inflater tInflater;
thread_local Deflater tDeflater;

}  // namespace

bool Decompress(std::span<const std::uint8_t> deflated, std::vector<std::uint8_t>& out,
                std::string* error, std::size_t limit) {
  out.clear();
  if (deflated.size() > std::numeric_limits<uInt>::max()) return Fail(error, "input too large");
  z_stream* zs = tInflater.Fresh();
  if (!zs) return Fail(error, "inflate init failed");
  zs->next_in = const_cast<Bytef*>(deflated.data());
  zs->avail_in = static_cast<uInt>(deflated.size());
  zs->next_out = nullptr;
  zs->avail_out = 0;

  // Grow the output as needed, never past limit + 1 bytes: one byte beyond
  // the limit is enough to tell that the stream is too big.
  const std::size_t cap = limit + 1;
  std::size_t chunk = std::min<std::size_t>(cap, std::max<std::size_t>(4096, deflated.size() * 4));
  int rc = Z_OK;
  while (true) {
    const std::size_t have = out.size() - zs->avail_out;
    if (zs->avail_out == 0) {
      if (out.size() >= cap) break;
      const std::size_t grow = std::min(chunk, cap - out.size());
      out.reserve(out.size() + grow);  // exactly this much: resize alone may double
      out.resize(out.size() + grow);
      chunk *= 2;
      zs->next_out = out.data() + have;
      zs->avail_out = static_cast<uInt>(grow);
    }
    rc = inflate(zs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR && zs->avail_in == 0 && zs->avail_out != 0) break;  // input ran out
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  const std::size_t produced = out.size() - zs->avail_out;
  out.resize(produced);

  if (rc == Z_STREAM_END) {
    if (produced > limit) {
      out.clear();
      return Fail(error, "inflated data exceeds the size limit");
    }
    return true;
  }
  out.clear();
  if (produced > limit) return Fail(error, "inflated data exceeds the size limit");
  if (rc == Z_MEM_ERROR) return Fail(error, "out of memory while inflating");
  if (rc == Z_BUF_ERROR) return Fail(error, "DEFLATE stream is truncated");
  return Fail(error, "invalid DEFLATE data");
}

std::optional<std::size_t> InflateInto(std::span<const std::uint8_t> deflated,
                                       std::span<std::uint8_t> buffer) {
  if (deflated.size() > std::numeric_limits<uInt>::max() ||
      buffer.size() > std::numeric_limits<uInt>::max())
    return std::nullopt;
  z_stream* zs = tInflater.Fresh();
  if (!zs) return std::nullopt;
  zs->next_in = const_cast<Bytef*>(deflated.data());
  zs->avail_in = static_cast<uInt>(deflated.size());
  zs->next_out = buffer.data();
  zs->avail_out = static_cast<uInt>(buffer.size());
  // Z_FINISH: the whole stream in one call, so zlib keeps no window copy.
  if (inflate(zs, Z_FINISH) != Z_STREAM_END) return std::nullopt;
  return buffer.size() - zs->avail_out;
}

std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> raw) {
  if (raw.size() > std::numeric_limits<uInt>::max() / 2)
    throw std::length_error("deflate input too large");
  z_stream* zs = tDeflater.Fresh();
  if (!zs) throw std::runtime_error("deflate init failed");
  std::vector<std::uint8_t>& scratch = tDeflater.Scratch();
  const std::size_t bound = deflateBound(zs, static_cast<uLong>(raw.size()));
  if (scratch.size() < bound) scratch.resize(bound);
  zs->next_in = const_cast<Bytef*>(raw.data());
  zs->avail_in = static_cast<uInt>(raw.size());
  zs->next_out = scratch.data();
  zs->avail_out = static_cast<uInt>(bound);
  const int rc = deflate(zs, Z_FINISH);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  const std::size_t produced = bound - zs->avail_out;
  std::vector<std::uint8_t> out(scratch.begin(),
                                scratch.begin() + static_cast<std::ptrdiff_t>(produced));
  // A one-off large record should not pin its buffer to the thread.
  if (scratch.size() > 64 * 1024) std::vector<std::uint8_t>().swap(scratch);
  return out;
}

}  // namespace Nrbf
