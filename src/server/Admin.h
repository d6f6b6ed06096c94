#pragma once

// `redzone-server admin`: moderation against the server's database (the
// same settings file and --db as the server). A running server, and every
// node sharing the database, applies each change within a second.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

namespace RedzoneServer {

// argv[0] is "admin". Returns the exit code: 0 done, 1 refused (no such
// account, name taken, database failure), 2 bad command line.
int RunAdmin(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// "90s", "30m", "12h", "7d", "2w" and sums of them ("1d12h"), in seconds;
// nullopt for anything else, zero, or more than a hundred years.
std::optional<int64_t> ParseDuration(std::string_view text);

}  // namespace RedzoneServer
