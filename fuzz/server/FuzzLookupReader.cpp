// Input: [mode][chunk length][chunk bytes]... Each chunk is what one read of
// a lookup connection returns; the reader runs after every chunk as the
// connection does. mode picks fixed answers or the arrival address.
// Every answer must be one of the four known answers, every answer must use
// up its query, and waiting must only ever hold the start of a query.

#include <asio.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/LookupService.h"

using RedzoneServer::LookupAnswers;
using RedzoneServer::LookupService;
using Kind = LookupService::ReadStep::Kind;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  LookupAnswers answers;
  answers.port = 17001;
  answers.testPort = 17002;
  asio::ip::address local = asio::ip::make_address("::ffff:10.1.2.3");
  if (data[0] & 1) {
    answers.address = "203.0.113.5";
    answers.testAddress = "198.51.100.7";
  } else if (data[0] & 2) {
    local = asio::ip::make_address("127.0.0.1");
  }
  const std::string ip = answers.address.empty() ? (data[0] & 2 ? "127.0.0.1" : "10.1.2.3") : answers.address;
  const std::string testIp = answers.testAddress.empty() ? ip : answers.testAddress;

  std::string pending;
  size_t at = 1;
  while (at < size) {
    const size_t want = data[at++];
    const size_t n = want < size - at ? want : size - at;
    pending.append(reinterpret_cast<const char*>(data + at), n);
    at += n;
    for (;;) {
      const size_t before = pending.size();
      auto step = LookupService::ReadQuery(pending, answers, local);
      if (step.kind == Kind::Close) return 0;
      if (step.kind == Kind::Wait) {
        // Only the start of a query may be kept.
        if (!pending.empty() && LookupService::NextQuery(pending) != 0) abort();
        if (pending.size() >= 12) abort();
        break;
      }
      if (pending.size() >= before) abort();
      if (step.answer != ip && step.answer != testIp && step.answer != "17001" && step.answer != "17002") abort();
    }
  }
  return 0;
}
