#pragma once
// Every test binary runs with a log sink that keeps the "missing ..." lines
// (engine/Report.h) and fails the running test when one appeared. A test
// that provokes a miss on purpose takes the lines, which clears them.
#include <string>
#include <vector>

namespace test_support {

// The missing-object lines logged since the test started (or the last call).
std::vector<std::string> TakeMissingReports();

}  // namespace test_support
