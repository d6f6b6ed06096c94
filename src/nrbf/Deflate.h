#pragma once

// Raw DEFLATE (RFC 1951, no zlib or gzip wrapper): the body of an object<T>.

#include <cstddef>
#include <cstdint>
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

// Compresses with zlib's default level and memory settings, which is what the
// runtime's DeflateStream produces for the same bytes.
std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> raw);

}  // namespace Nrbf
