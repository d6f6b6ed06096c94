#pragma once
// Messages reach the handlers read whole. A message that does not read is
// logged once, naming the message and the field, and changes nothing.
#include <spdlog/spdlog.h>

#include "messages/Catalogue.h"
#include "transport/CPacket.h"
#include "transport/LogText.h"

namespace Redzone {
class Session;
}

namespace Protocol {

// What this client knows beside the bytes: the match's mode and the local
// player's id (SURVIVAL and 0 outside a match).
Messages::Context ReadingContext(Redzone::Session& session);

// Reads `packet` as M with `context`; false (logged) when it does not read.
template <class M> bool ReadWhole(M& m, Kestrel::CPacket& packet, const Messages::Context& context) {
  Messages::SetContext(m, context);
  const Messages::ReadResult read = m.Read(packet);
  if (!read) spdlog::warn("message not read: {}", Kestrel::log_text(read.description));
  return read.ok;
}

// Reads `packet` as M and hands it to `handler` when it reads whole.
template <class M, class F> void Handle(Redzone::Session& session, Kestrel::CPacket& packet, F&& handler) {
  M m;
  if (ReadWhole(m, packet, ReadingContext(session))) handler(m);
}

}  // namespace Protocol
