// Services and power on Windows: the service control manager and ExitWindowsEx.
#include "platform/win32/winapi.h"

#include "platform/services.h"

namespace plat {

namespace {
// A service control handle, closed when it goes.
class ScHandle {
  public:
    explicit ScHandle(SC_HANDLE h) : h_(h) {}
    ~ScHandle() {
        if (h_) ::CloseServiceHandle(h_);
    }
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;
    SC_HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

  private:
    SC_HANDLE h_;
};
} // namespace

ServiceResult ServiceStart(const char* name) {
    if (!name) return ServiceResult::kNoService;
    ScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return ServiceResult::kNoService;
    ScHandle service(::OpenServiceA(manager.get(), name, SERVICE_START));
    if (!service) return ServiceResult::kNoService;
    const char* args[] = {name};
    return ::StartServiceA(service.get(), 1, args) ? ServiceResult::kDone : ServiceResult::kFailed;
}

ServiceResult ServiceStop(const char* name) {
    if (!name) return ServiceResult::kNoService;
    ScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return ServiceResult::kNoService;
    ScHandle service(::OpenServiceA(manager.get(), name, SERVICE_STOP));
    if (!service) return ServiceResult::kNoService;
    SERVICE_STATUS status{};
    return ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status) ? ServiceResult::kDone
                                                                          : ServiceResult::kFailed;
}

int ServiceState(const char* name) {
    if (!name) return 0;
    ScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return 0;
    ScHandle service(::OpenServiceA(manager.get(), name, SERVICE_ALL_ACCESS));
    if (!service) return 0;
    SERVICE_STATUS status{};
    return ::QueryServiceStatus(service.get(), &status) ? static_cast<int>(status.dwCurrentState) : 0;
}

std::string DescribePowerOff(PowerAction action) {
    return action == PowerAction::kShutDown ? "shut the PC down: ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE)"
                                            : "restart the PC: ExitWindowsEx(EWX_REBOOT)";
}

void PowerOff(PowerAction action) {
    EnablePrivilege("SeShutdownPrivilege");
    const UINT how = action == PowerAction::kShutDown ? EWX_SHUTDOWN | EWX_FORCE : EWX_REBOOT;
    ::ExitWindowsEx(how, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED);
}

} // namespace plat
