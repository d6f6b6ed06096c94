// The lookup client against scripted lookup services on loopback.
#include <gtest/gtest.h>

#include "ProtocolSupport.h"
#include "protocol/ServerLookup.h"

namespace {

using namespace protocol_test;
using Protocol::LookupError;
using Protocol::LookupQuery;
using Protocol::LookupServer;

// The defaults select the live endpoint and a two-second limit, so tests that pass just a port are
// about the answer, not about waiting.
LookupQuery QueryFor(uint16_t port, bool testMode = false, std::chrono::milliseconds timeout = 2000ms) {
  return LookupQuery{"127.0.0.1", port, testMode, timeout};
}

TEST(ServerLookup, ReadsAddressAndPortWithNulPadding) {
  // The NULs are joined on as counted strings, and the port literal carries an explicit length of
  // 8 (five digits and three NULs), because a bare literal would end at its first zero byte.
  ScriptedLookup service({{"server ip", std::string(2, '\0') + "127.0.0.1" + std::string(2, '\0')},
                          {"server port", std::string("16001\0\0\0", 8)},
                          {"serverT ip", "10.0.0.9"},
                          {"serverT port", "17001"}});
  const auto live = LookupServer(QueryFor(service.port()));
  EXPECT_EQ(live.ip, "127.0.0.1");
  EXPECT_EQ(live.port, 16001);
  const auto test = LookupServer(QueryFor(service.port(), true));
  EXPECT_EQ(test.ip, "10.0.0.9");
  EXPECT_EQ(test.port, 17001);
}

TEST(ServerLookup, AnswersThatAreNoEndpointFail) {
  struct Case {
    std::string ip, port;
  };
  // 70000 lies above 65535; forced into 16 bits it would become 4464 and pass as a port.
  for (const Case& c : {Case{"localhost", "16001"}, Case{"127.0.0.1", "abc"}, Case{"127.0.0.1", "70000"},
                        Case{"127.0.0.1", "0"}, Case{"", "16001"}}) {
    ScriptedLookup service({{"server ip", c.ip.empty() ? std::string(4, '\0') : c.ip}, {"server port", c.port}});
    EXPECT_THROW(LookupServer(QueryFor(service.port())), LookupError) << c.ip << " " << c.port;
  }
}

TEST(ServerLookup, ParsePortAllowsSurroundingSpaceOnly) {
  EXPECT_EQ(Protocol::ParsePort(" 16001\r\n"), 16001);
  EXPECT_THROW(Protocol::ParsePort("16 001"), LookupError);
  EXPECT_THROW(Protocol::ParsePort("-1"), LookupError);
  // Five bytes go in and three come out: the NULs at both ends are trimmed, the one between a and
  // b stays.
  EXPECT_EQ(Protocol::TrimNul(std::string("\0a\0b\0", 5)), std::string("a\0b", 3));
}

TEST(ServerLookup, ASilentServiceTimesOutAndCancelEndsTheWaitEarly) {
  ScriptedLookup silent({});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(LookupServer(QueryFor(silent.port(), false, 200ms)), LookupError);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

  // The flag is set before the call, so no second thread is needed; a lookup that ignored it would
  // hang here for a minute.
  std::atomic<bool> cancel{true};
  EXPECT_THROW(LookupServer(QueryFor(silent.port(), false, 60s), &cancel), LookupError);
}

TEST(ServerLookup, NobodyListeningFails) {
  uint16_t port;
  { ScriptedLookup gone({}); port = gone.port(); }
  EXPECT_THROW(LookupServer(QueryFor(port)), LookupError);
}

}  // namespace
