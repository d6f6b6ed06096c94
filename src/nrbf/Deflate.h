#pragma once

// Raw DEFLATE (RFC 1951, no zlib or gzip wrapper): the body of an object<T>.
//
// Each thread keeps one inflate and one deflate stream and resets them per
// call: setting a stream up costs far more than a small record's data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Nrbf {

// Ceiling on what one object<T> may inflate to. The records we carry are a
// few kilobytes; DEFLATE can expand a frame-sized input a thousandfold, so
// the output is capped rather than trusted.
inline constexpr std::size_t kMaxInflatedSize = 256 * 1024;

// Inflates one complete raw DEFLATE stream into out. Fails (false, with a
// reason in *error when given) on corrupt data, a stream without its final
// block, or output beyond limit. Bytes after the final block are ignored,
// as the runtime's own inflater does.
bool Decompress(std::span<const std::uint8_t> deflated, std::vector<std::uint8_t>& out,
                std::string* error = nullptr, std::size_t limit = kMaxInflatedSize);

// Inflates into a caller's buffer in one go: the inflated size when the
// whole stream ended within it, nothing otherwise (whatever the reason:
// Decompress tells the reason). A success gives the bytes Decompress gives
// whenever buffer is no larger than its limit.
std::optional<std::size_t> InflateInto(std::span<const std::uint8_t> deflated,
                                       std::span<std::uint8_t> buffer);

// Compresses with zlib's default level and memory settings, which is what the
// runtime's DeflateStream produces for the same bytes.
std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> raw);

}  // namespace Nrbf
