#include "session/Session.h"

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

Session& Session::Current() {
  Session* s = Find();
  if (!s) throw std::logic_error("no client session on the stage");
  return *s;
}

}  // namespace Redzone
