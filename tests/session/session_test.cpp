// The client session: found through the running stage, and a missing service
// is named instead of dereferenced.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/Headless.h"
#include "session/Session.h"

namespace {

TEST(Session, TheRunningStageHandsOutItsSessionUntilItIsDestroyed) {
  engine::HeadlessStage h;
  EXPECT_EQ(Redzone::Session::Find(), nullptr);
  EXPECT_THROW(Redzone::Session::Current(), std::logic_error);
  // The free Find takes a pointer to a member of Session and has to cope with there being no
  // session to read it from.
  EXPECT_EQ(Redzone::Find(&Redzone::Session::profile), nullptr) << "no session: no service, no throw";

  Redzone::Session& session = Redzone::Session::Create(*h.root().AddChild("Holders"));
  EXPECT_EQ(&Redzone::Session::Current(), &session);
  // The session sits on this node and goes with it; the check follows a Step() so that the
  // destruction has been carried out.
  engine::Destroy(h.root().Find("Holders"));
  h.Step();
  EXPECT_EQ(Redzone::Session::Find(), nullptr);
}

TEST(Session, AMissingServiceIsNamed) {
  engine::HeadlessStage h;
  Redzone::Session& s = Redzone::Session::Create(*h.root().AddChild("Holders"));
  // Lambdas without captures convert to plain function pointers, so one table can hold all the
  // accessors. The session is created without services, so each call has to throw with the listed
  // name in its text.
  const struct {
    const char* name;
    void (*call)(const Redzone::Session&);
  } cases[] = {
      {"profile", [](const Redzone::Session& x) { x.Profile(); }},
      {"match state", [](const Redzone::Session& x) { x.Match(); }},
      {"network manager", [](const Redzone::Session& x) { x.Network(); }},
      {"tables", [](const Redzone::Session& x) { x.Tables(); }},
      {"direction pad", [](const Redzone::Session& x) { x.Pad(); }},
  };
  for (const auto& c : cases) {
    try {
      c.call(s);
      // Reached only when the call did not throw.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
    }
  }
}

struct IGreeter {
  virtual ~IGreeter() = default;
  virtual int Greet() = 0;
};
// The port knows only IGreeter, which says nothing about components, yet it must notice when this
// component is destroyed.
struct Greeter final : engine::Component, IGreeter {
  int Greet() override { return 7; }
};

TEST(Session, APortReadsAsEmptyOnceItsComponentIsDestroyed) {
  engine::HeadlessStage h;
  Redzone::Port<IGreeter> port;
  EXPECT_FALSE(port);
  engine::Node* node = h.root().AddChild("Greeter");
  port.Set(node->AddComponent<Greeter>());
  ASSERT_TRUE(port);
  EXPECT_EQ(port->Greet(), 7);
  engine::Destroy(node);
  h.Step();
  EXPECT_EQ(port.get(), nullptr);
}

}  // namespace
