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

}  // namespace

bool Decompress(std::span<const std::uint8_t> deflated, std::vector<std::uint8_t>& out,
                std::string* error, std::size_t limit) {
  out.clear();
  if (deflated.size() > std::numeric_limits<uInt>::max()) return Fail(error, "input too large");
  z_stream zs{};
  if (inflateInit2(&zs, kRawWindowBits) != Z_OK) return Fail(error, "inflate init failed");
  zs.next_in = const_cast<Bytef*>(deflated.data());
  zs.avail_in = static_cast<uInt>(deflated.size());

  // Grow the output as needed, never past limit + 1 bytes: one byte beyond
  // the limit is enough to tell that the stream is too big.
  const std::size_t cap = limit + 1;
  std::size_t chunk = std::min<std::size_t>(cap, std::max<std::size_t>(4096, deflated.size() * 4));
  int rc = Z_OK;
  while (true) {
    const std::size_t have = out.size() - zs.avail_out;
    if (zs.avail_out == 0) {
      if (out.size() >= cap) break;
      const std::size_t grow = std::min(chunk, cap - out.size());
      out.reserve(out.size() + grow);  // exactly this much: resize alone may double
      out.resize(out.size() + grow);
      chunk *= 2;
      zs.next_out = out.data() + have;
      zs.avail_out = static_cast<uInt>(grow);
    }
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && zs.avail_out != 0) break;  // input ran out
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  const std::size_t produced = out.size() - zs.avail_out;
  inflateEnd(&zs);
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

std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> raw) {
  if (raw.size() > std::numeric_limits<uInt>::max() / 2)
    throw std::length_error("deflate input too large");
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindowBits, kMemLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflate init failed");
  std::vector<std::uint8_t> out(deflateBound(&zs, static_cast<uLong>(raw.size())));
  zs.next_in = const_cast<Bytef*>(raw.data());
  zs.avail_in = static_cast<uInt>(raw.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  const std::size_t produced = out.size() - zs.avail_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(produced);
  return out;
}

}  // namespace Nrbf
