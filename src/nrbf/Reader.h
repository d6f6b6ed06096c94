#pragma once

// Reader for the binary record format (the .NET remoting binary format): the
// header, libraries, every class record kind, primitives of every type,
// strings, references, null records, arrays and the end record.
//
// Outside bytes are checked all the way: every count against the bytes that
// remain, every id for uniqueness and, once the stream is read, every
// reference for a target; nesting is bounded by kMaxDepth.

#include <cstdint>
#include <span>
#include <string>

#include "nrbf/Record.h"

namespace Nrbf {

inline constexpr int kMaxDepth = 64;

// Throws DecodeError on a malformed stream.
Document Parse(std::span<const std::uint8_t> bytes);

// As Parse, without throwing: false and a reason in *error.
bool TryParse(std::span<const std::uint8_t> bytes, Document& out, std::string* error = nullptr);

}  // namespace Nrbf
