// The global operator new, counted, to show what a decode allocates. In a
// file of its own so the compiler does not inline it next to the library's
// delete calls.

#include "CountingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> gNews{0};
}

void* operator new(std::size_t n) {
  gNews.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

std::uint64_t NrbfBench::NewCalls() {
  return gNews.load(std::memory_order_relaxed);
}
