// The web form of the live view: a page served by the tool itself, fed by
// server-sent events, whose lamps and buttons send commands as POST requests
// that carry the session's token.
#pragma once
#include <string>

#include "liveview.h"

namespace corlanhost {

// Serves until the process ends. listen is "ADDR:PORT" (port 0: any free
// port); the address and port taken are printed as a line "serving http://...".
// False when the address cannot be bound.
bool RunWebServer(Station& station, const std::string& listen);

} // namespace corlanhost
