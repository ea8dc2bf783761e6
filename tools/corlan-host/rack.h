// corlan-host rack: one request on the control channel of a controller's
// simulated rack (UDP on 127.0.0.1, the controller's CORLAN_SIM_PORT), so
// that a technician plays the station's sensors and keypad from the shell.
#pragma once

namespace corlanhost {

// corlan-host rack [--port N] <request words...>: prints the rack's reply.
// 0 answered, 1 no answer or an "error" reply, 2 bad arguments.
int RackMain(int argc, char** argv);

} // namespace corlanhost
