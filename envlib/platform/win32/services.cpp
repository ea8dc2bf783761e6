// Services and power on Windows: the service control manager and ExitWindowsEx.
#include "platform/win32/winapi.h"

#include "platform/services.h"

namespace plat {

namespace {
// A service control handle, closed when it goes.
class ScHandle {
  public:
    // Takes ownership of a handle that may be null; copying is deleted so the handle is closed
    // only once.
    explicit ScHandle(SC_HANDLE h) : h_(h) {}
    ~ScHandle() {
        if (h_) ::CloseServiceHandle(h_);
    }
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;
    SC_HANDLE get() const { return h_; }

  private:
    SC_HANDLE h_;
};

// The service manager and the named service in it, opened with the rights
// given; get() is null when either cannot be opened.
class ServiceOpened {
  public:
    // manager_ is declared before service_, so it is opened first and closed last; a null name
    // skips both opens and leaves get() null.
    ServiceOpened(const char* name, DWORD managerRights, DWORD serviceRights)
        : manager_(name ? ::OpenSCManagerA(nullptr, nullptr, managerRights) : nullptr),
          service_(manager_.get() ? ::OpenServiceA(manager_.get(), name, serviceRights) : nullptr) {}
    SC_HANDLE get() const { return service_.get(); }

  private:
    ScHandle manager_, service_;
};
} // namespace

ServiceResult ServiceStart(const char* name) {
    ServiceOpened service(name, SC_MANAGER_CONNECT, SERVICE_START);
    // kNoService covers a manager that cannot be opened as well as a service that is missing or
    // not openable with these rights.
    if (!service.get()) return ServiceResult::kNoService;
    const char* args[] = {name};
    return ::StartServiceA(service.get(), 1, args) ? ServiceResult::kDone : ServiceResult::kFailed;
}

ServiceResult ServiceStop(const char* name) {
    ServiceOpened service(name, SC_MANAGER_CONNECT, SERVICE_STOP);
    if (!service.get()) return ServiceResult::kNoService;
    SERVICE_STATUS status{};
    // Success means the stop control was accepted, not that the service has stopped yet; status is
    // filled but not returned.
    return ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status) ? ServiceResult::kDone
                                                                          : ServiceResult::kFailed;
}

int ServiceState(const char* name) {
    ServiceOpened service(name, SC_MANAGER_ALL_ACCESS, SERVICE_ALL_ACCESS);
    SERVICE_STATUS status{};
    // 0 stands both for a service that cannot be opened and for a failed query.
    if (!service.get() || !::QueryServiceStatus(service.get(), &status)) return 0;
    return static_cast<int>(status.dwCurrentState);
}

std::string DescribePowerOff(PowerAction action) {
    return action == PowerAction::kShutDown ? "shut the PC down: ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE)"
                                            : "restart the PC: ExitWindowsEx(EWX_REBOOT)";
}

void PowerOff(PowerAction action) {
    // Whether the privilege was granted is not checked, and the result of ExitWindowsEx is
    // ignored, so the caller learns nothing either way.
    EnablePrivilege("SeShutdownPrivilege");
    const UINT how = action == PowerAction::kShutDown ? EWX_SHUTDOWN | EWX_FORCE : EWX_REBOOT;
    ::ExitWindowsEx(how, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED);
}

} // namespace plat
