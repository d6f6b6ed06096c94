#pragma once
// A client session on a test's stage, made the way the scene makes it: the
// tables, texts and store first, the components added to it as the test
// creates them.
#include "data/DataGame.h"
#include "data/DataText.h"
#include "data/KeyValueStore.h"
#include "engine/Node.h"
#include "session/Session.h"

inline Redzone::Session& AttachSession(engine::Node& root, Data::DataGame* game, Data::DataText* text,
                                       Data::KeyValueStore* store = nullptr) {
  Redzone::Session& session = Redzone::Session::Create(*root.AddChild("Session"));
  session.game = game;
  session.text = text;
  session.store = store;
  return session;
}
