/*
 * Builds the reading context afresh from the session's current match; without a match or player,
 * both fields keep their defaults.
 */
#include "protocol/Read.h"

#include "data/MatchState.h"
#include "session/Session.h"

namespace Protocol {

Messages::Context ReadingContext(Redzone::Session& session) {
  Messages::Context context;
  if (session.match.get() && session.Match().player) {
    context.mode = session.Match().player->Mode;
    context.localId = session.Match().player->ID;
  }
  return context;
}

}  // namespace Protocol
