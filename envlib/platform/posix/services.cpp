// Services and power on POSIX: systemd's systemctl, started as a child with
// an argument vector (a service name is the caller's text and never meets a
// shell), found on the PATH. No systemctl there: no service manager.
#include "platform/services.h"

#include <sys/reboot.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "platform/posix/posixutil.h"

namespace plat {

namespace {
const char* const kSystemctl = "systemctl";

// The properties of a unit, as "systemctl show" lists them; false when
// systemctl cannot be started or cannot reach systemd.
bool ShowUnit(const char* name, std::map<std::string, std::string>& props) {
    std::string out;
    // "--" ends the options: a name that starts with a dash stays a name.
    if (RunArgv({kSystemctl, "show", "-p", "LoadState,ActiveState,FreezerState", "--", name}, &out) != 0)
        return false;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) props[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return true;
}

// A unit systemd knows: LoadState says whether its file was found.
bool UnitExists(const std::map<std::string, std::string>& props) {
    const auto load = props.find("LoadState");
    return load != props.end() && !load->second.empty() && load->second != "not-found";
}

ServiceResult Request(const char* verb, const char* name) {
    std::map<std::string, std::string> props;
    if (!name || !*name || !ShowUnit(name, props) || !UnitExists(props)) return ServiceResult::kNoService;
    // Never wait for a password prompt on the caller's terminal.
    return RunArgv({kSystemctl, "--no-ask-password", verb, "--", name}, nullptr) == 0
               ? ServiceResult::kDone
               : ServiceResult::kFailed;
}

// systemd's states as Windows numbers a service's: a frozen unit is paused,
// freezing and thawing are the pause and continue steps.
int WindowsState(const std::string& active, const std::string& freezer) {
    if (freezer == "frozen") return 7;
    if (freezer == "freezing") return 6;
    if (freezer == "thawing") return 5;
    if (active == "active" || active == "reloading" || active == "refreshing") return 4;
    if (active == "activating") return 2;
    if (active == "deactivating") return 3;
    if (active == "inactive" || active == "failed" || active == "maintenance") return 1;
    return 0;
}
} // namespace

ServiceResult ServiceStart(const char* name) {
    return Request("start", name);
}

ServiceResult ServiceStop(const char* name) {
    return Request("stop", name);
}

int ServiceState(const char* name) {
    std::map<std::string, std::string> props;
    if (!name || !*name || !ShowUnit(name, props) || !UnitExists(props)) return 0;
    return WindowsState(props["ActiveState"], props["FreezerState"]);
}

std::string DescribePowerOff(PowerAction action) {
    return action == PowerAction::kShutDown ? "shut the machine down: systemctl poweroff"
                                            : "restart the machine: systemctl reboot";
}

void PowerOff(PowerAction action) {
    const bool off = action == PowerAction::kShutDown;
    // systemd stops every service in order and unmounts the disks. Only a
    // system without systemctl gets the bare system call: where systemctl
    // refuses (no right to, no systemd running), nothing is forced past it.
    if (RunArgv({kSystemctl, "--no-ask-password", off ? "poweroff" : "reboot"}, nullptr) != -1) return;
    sync();
    reboot(off ? RB_POWER_OFF : RB_AUTOBOOT);
}

} // namespace plat
