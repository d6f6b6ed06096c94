// Reads the input as every message kind, in every reading context, and writes
// back what was read: the bytes written must be the bytes the read took, and
// the lenient read (the one the programs use) must take the same bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "messages/RoundTrip.h"

namespace {

void Check(std::string_view name, const Messages::RoundTripOutcome& out) {
  if (out.problem.empty()) return;
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(name.size()), name.data(), out.problem.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> payload(data, size);
  // The local player's id for the one message that depends on it: the input's
  // third int32, where a kind-1 vehicle notice keeps its player id.
  std::int32_t localId = 0;
  if (size >= 12)
    localId = static_cast<std::int32_t>(static_cast<std::uint32_t>(data[8]) | static_cast<std::uint32_t>(data[9]) << 8 |
                                        static_cast<std::uint32_t>(data[10]) << 16 |
                                        static_cast<std::uint32_t>(data[11]) << 24);
  for (const auto mode : {GameStruct::GameMode::SURVIVAL, GameStruct::GameMode::TEAM, GameStruct::GameMode::ZOMBIE}) {
    for (const std::int32_t id : {localId, localId ^ 1}) {
      const Messages::Context context{mode, id};
      Messages::ForEachMessage([&](auto m) {
        using M = decltype(m);
        Check(M::Name, Messages::RoundTrip<M>(context, payload));
      });
    }
  }
  return 0;
}
