#pragma once
#include <string>
#include <string_view>

namespace Kestrel {

// Text that came from outside (a peer, a lookup answer, a player's name or
// chat line) made safe for a log line: valid UTF-8 passes through, every byte
// that is not part of valid UTF-8 becomes \xHH, and controls that could
// forge or hide log lines are escaped: \n \r \t, other C0 and DEL as \xHH,
// C1, line and paragraph separators and bidirectional controls as \uHHHH.
// A backslash is doubled, so the escaped form reads back unambiguously.
std::string log_text(std::string_view text);

}  // namespace Kestrel
