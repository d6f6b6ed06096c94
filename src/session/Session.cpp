/*
 * Registers the session as a service on its holder's stage and looks it up again through whichever
 * stage is current at the time of the call.
 */
#include "session/Session.h"

#include "data/MatchState.h"
#include "engine/Node.h"

namespace Redzone {

Session& Session::Create(engine::Node& holder) {
  auto* session = holder.AddComponent<Session>();
  holder.stage().Provide<Session>(session);
  return *session;
}

Session* Session::Find() {
  engine::Stage* stage = engine::Stage::Current();
  return stage ? stage->Service<Session>() : nullptr;
}

UI::ScrollCtrl* Session::Log(GameStruct::PlayerState state) const {
  return state == GameStruct::PlayerState::LOBBY ? lobbyLog.get() : gameLog.get();
}

UI::ScrollCtrl* Session::Log() const {
  // A missing match state or a missing player both fall back to INTRO, which selects the game log.
  const Data::MatchState* state = match.get();
  return Log(state && state->player ? state->player->State : GameStruct::PlayerState::INTRO);
}

Session& Session::Current() {
  Session* s = Find();
  if (!s) throw std::logic_error("no client session on the stage");
  return *s;
}

}  // namespace Redzone
