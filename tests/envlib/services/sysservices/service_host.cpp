// A harmless Windows service for the service tests. Its command line names
// a file into which it writes the arguments its start gave it, one a line;
// it then runs until it is told to stop.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {
SERVICE_STATUS_HANDLE g_status = nullptr;
HANDLE g_stop = nullptr;
std::string g_record;

void Report(DWORD state) {
    SERVICE_STATUS s{};
    s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    s.dwCurrentState = state;
    s.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    SetServiceStatus(g_status, &s);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
    if (control == SERVICE_CONTROL_STOP) {
        Report(SERVICE_STOP_PENDING);
        SetEvent(g_stop);
    }
    return NO_ERROR;
}

void WINAPI ServiceMain(DWORD argc, char** argv) {
    g_status = RegisterServiceCtrlHandlerExA(argv && argc ? argv[0] : "", Control, nullptr);
    if (!g_status) return;
    if (std::FILE* f = std::fopen(g_record.c_str(), "wb")) {
        for (DWORD i = 0; i < argc; ++i)
            std::fprintf(f, "%s\n", argv[i]);
        std::fclose(f);
    }
    g_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Report(SERVICE_RUNNING);
    WaitForSingleObject(g_stop, INFINITE);
    Report(SERVICE_STOPPED);
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    g_record = argv[1];
    char name[] = "";
    SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}
