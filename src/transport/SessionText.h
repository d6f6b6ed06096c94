#pragma once
#include <string>

namespace Kestrel {

class CUserToken;

// The session's socket as text for diagnostics ("127.0.0.1:5000", or "closed").
std::string describe_session(const CUserToken& session);

}  // namespace Kestrel
