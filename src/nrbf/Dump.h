#pragma once

// Text form of a record stream for reading protocol captures: one member per
// line. Item and NearZone are shown as the client decodes them; any other
// class member by member, with paths into nested objects.

#include <cstdint>
#include <span>
#include <string>

namespace Nrbf {

// Lines ending in '\n'. On failure returns false and the reason in *error.
bool DumpRecord(std::span<const std::uint8_t> record, std::string& out, std::string* error);

}  // namespace Nrbf
