// The machine's side of the Windows end-to-end tests.
#ifdef _WIN32
#include "support/windows_machine.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>

#include "port/inpout.h"

// Prepares and inspects the Windows machine around a test run: PortTalk's service entry and driver
// file, a private folder for the program, and the environment. The path from portalk_driver_target
// serves both the expected transcript and the deletion, so the two agree on one file.
// remove_portalk does not ask in_throwaway_prefix itself; a caller must do so first.
bool in_throwaway_prefix() {
    const char *prefix = getenv("TOLMEKO_THROWAWAY_WINEPREFIX");
    return prefix && *prefix;
}

std::string portalk_driver_target() {
    char dir[MAX_PATH];
    GetSystemDirectoryA(dir, MAX_PATH);
    return std::string(dir) + "\\Drivers\\PortTalk.sys";
}

// The target path appears twice in the text, so it is built at run time; 1060 is Windows' code for
// a service that does not exist.
std::string portalk_without_driver_file() {
    const std::string target = portalk_driver_target();
    return "PortTalk: The PortTalk driver does not exist. Installing driver.\n"
           "PortTalk: This can take up to 30 seconds on some machines . .\n"
           "PortTalk: Copying driver to " +
           target + "\nPortTalk: Failed to copy driver to " + target +
           "\nPortTalk: Please manually copy driver to your system32/driver directory.\n"
           "PortTalk: No driver file in place, so no service created.\n"
           "PortTalk: Couldn't open the PortTalk service, error 1060.\n"
           "PortTalk: Couldn't access PortTalk Driver, Please ensure driver is loaded.\n\n";
}

void remove_portalk() {
    if (SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {
        if (SC_HANDLE service = OpenServiceA(manager, "PortTalk", DELETE)) {
            // This only marks the service for deletion; the entry goes once the last open handle
            // to it is closed.
            DeleteService(service);
            CloseServiceHandle(service);
        }
        CloseServiceHandle(manager);
    }
    DeleteFileA(portalk_driver_target().c_str());
}

bool service_registered() {
    bool there = false;
    if (SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {
        if (SC_HANDLE service = OpenServiceA(manager, "PortTalk", SERVICE_QUERY_STATUS)) {
            // Opening the service is proof enough: a stopped one counts too.
            there = true;
            CloseServiceHandle(service);
        }
        CloseServiceHandle(manager);
    }
    return there;
}

std::string exe_in(const temp_dir &dir, const std::string &variant) {
    namespace fs = std::filesystem;
    const std::string exe = dir.file("tolmeko.exe");
    // Throws if the folder already holds a tolmeko.exe, so use a fresh `dir` for each call.
    fs::copy_file(TOLMEKO_BIN, exe);
    if (!variant.empty())
        fs::copy_file(std::string(TOLMEKO_INPOUT_STAND_INS) + "/" + variant + "/" +
                          inpout_dll_name(),
                      dir.file(inpout_dll_name()));
    return exe;
}

scoped_env::scoped_env(const std::string &variable, const std::string &value) : name(variable) {
    _putenv_s(name.c_str(), value.c_str());
}

scoped_env::~scoped_env() {
    // An empty value makes _putenv_s remove the variable; a value it had before the object is not
    // restored.
    _putenv_s(name.c_str(), "");
}
#endif
