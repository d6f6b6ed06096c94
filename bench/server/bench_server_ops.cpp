// The operator's side on the hot paths: a counter bumped from many threads,
// the tick histogram, a full /metrics exposition, and reading a request head.
#include <benchmark/benchmark.h>

#include "server/Metrics.h"
#include "server/http/HttpServer.h"

namespace {

// The static is built once, even if several threads arrive together, and all of them then update
// the same object. That makes the threaded runs include the cost of contention.
RedzoneServer::Metrics& Shared() {
  static RedzoneServer::Metrics m;
  return m;
}

void BM_ChatLineCounter(benchmark::State& state) {
  for (auto _ : state) Shared().ChatLine();
}
BENCHMARK(BM_ChatLineCounter)->Threads(1)->Threads(4);

void BM_TickObserve(benchmark::State& state) {
  auto& m = Shared();
  for (auto _ : state) m.MatchTick(std::chrono::microseconds(700));
}
BENCHMARK(BM_TickObserve)->Threads(1)->Threads(4);

void BM_RenderMetrics(benchmark::State& state) {
  RedzoneServer::Metrics m;
  // Eight different names, limit_0 to limit_7, give the exposition some named entries. The local
  // object keeps the counts of the other benchmarks out of the text.
  for (int i = 0; i < 8; ++i) m.LimitHit("limit_" + std::to_string(i));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = m.Render();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderMetrics);

void BM_ParseRequestHead(benchmark::State& state) {
  // The head stops after the last header value, without the blank line that ends it on the wire.
  const std::string head =
      "GET /rankings/survival?lang=zh-Hant HTTP/1.1\r\nHost: game.example.org\r\n"
      "User-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\nAccept: text/html,application/xhtml+xml\r\n"
      "Accept-Language: zh-TW,zh;q=0.9,en;q=0.8\r\nAccept-Encoding: gzip, deflate\r\nConnection: keep-alive";
  for (auto _ : state) {
    // A new request per pass keeps fields from the previous parse out of this one.
    RedzoneServer::Http::Request r;
    benchmark::DoNotOptimize(RedzoneServer::Http::ParseRequestHead(head, r));
  }
}
BENCHMARK(BM_ParseRequestHead);

}  // namespace
