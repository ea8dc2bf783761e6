// The system's services and switching the machine off: the service control
// manager on Windows, systemd's systemctl on POSIX.
#pragma once
#include <string>

namespace plat {

enum class ServiceResult {
    kDone,      // started, or stop requested
    kFailed,    // the service exists but the request failed
    kNoService, // no such service, or no service manager to ask
};
// Starts the service, with its name as its one argument (StartServiceA).
// POSIX: "systemctl start"; systemd passes services no arguments.
ServiceResult ServiceStart(const char* name);
// Sends the service the stop control (ControlService). POSIX: "systemctl stop".
ServiceResult ServiceStop(const char* name);
// The service's current state as Windows numbers it (SERVICE_STATUS
// dwCurrentState): 1 stopped, 2 start pending, 3 stop pending, 4 running,
// 5 continue pending, 6 pause pending, 7 paused; 0 when it cannot be queried.
// POSIX maps systemd's states onto these (docs/dorlix-services.md).
int ServiceState(const char* name);

enum class PowerAction { kShutDown, kRestart };
// What PowerOff(action) asks the system for, in words, for the dry run.
std::string DescribePowerOff(PowerAction action);
// Asks the system to shut down (applications forced to close) or to restart.
// Windows: the shutdown privilege, then ExitWindowsEx. POSIX: "systemctl
// poweroff" / "systemctl reboot", or, without systemctl, sync and reboot(2).
void PowerOff(PowerAction action);

} // namespace plat
