/*
 * Gives the same fixed label for whichever session is passed.
 */
#include "transport/SessionText.h"

namespace Kestrel {
std::string describe_session(const CUserToken&) { return "session"; }
}  // namespace Kestrel
