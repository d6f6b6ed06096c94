#pragma once

#include <cstdint>

namespace NrbfBench {

// Calls of the global operator new so far, in this process.
std::uint64_t NewCalls();

}  // namespace NrbfBench
