/*
 * Turns protocol ids into names by using the id as an index into the enum table, a lookup that a
 * compile-time check keeps valid.
 */
#include "model/Protocol.h"

std::string_view ProtocolName(PROTOCOL id) {
  const auto raw = static_cast<int16_t>(id);
  const auto& entries = GameStruct::EnumTable<PROTOCOL>::entries;
  // The table is dense: the member of value n sits at index n.
  if (raw < 0 || static_cast<std::size_t>(raw) >= entries.size()) return {};
  return entries[static_cast<std::size_t>(raw)].first;
}

// An id outside the table still gives readable text: -1 becomes "PROTOCOL(-1)".
std::string ProtocolName(int16_t id) {
  const std::string_view name = ProtocolName(static_cast<PROTOCOL>(id));
  if (!name.empty()) return std::string(name);
  return "PROTOCOL(" + std::to_string(id) + ")";
}

namespace {
// A gap such as values 0, 2 fails at index 1 and stops the build.
constexpr bool Dense() {
  const auto& entries = GameStruct::EnumTable<PROTOCOL>::entries;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (static_cast<std::size_t>(entries[i].second) != i) return false;
  return true;
}
static_assert(Dense(), "ProtocolName looks ids up by index");
}  // namespace
