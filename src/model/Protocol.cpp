#include "model/Protocol.h"

std::string_view ProtocolName(PROTOCOL id) {
  const auto raw = static_cast<int16_t>(id);
  const auto& entries = GameStruct::EnumTable<PROTOCOL>::entries;
  // The table is dense: the member of value n sits at index n.
  if (raw < 0 || static_cast<std::size_t>(raw) >= entries.size()) return {};
  return entries[static_cast<std::size_t>(raw)].first;
}

std::string ProtocolName(int16_t id) {
  const std::string_view name = ProtocolName(static_cast<PROTOCOL>(id));
  if (!name.empty()) return std::string(name);
  return "PROTOCOL(" + std::to_string(id) + ")";
}
