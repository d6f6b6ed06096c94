#pragma once
// Misuse that the caller survives: a template, sprite or node path that is
// not there. The lookup returns nothing and the caller carries on; the miss
// is logged at error level once per kind and name, as
//   missing template "Prefabs/UI/Scroll/Text"
// so a broken asset shows in the log without flooding it every frame.
#include <string_view>

namespace engine {

// Logs the miss unless this kind and name were reported before. Thread-safe.
void ReportMissing(std::string_view kind, std::string_view name);

// Forgets what was reported, so the next miss of any name is logged again.
void ForgetMissingReports();

// The prefix of every such log line.
inline constexpr std::string_view kMissingPrefix = "missing ";

}  // namespace engine
