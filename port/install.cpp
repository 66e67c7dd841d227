// Brings the PortTalk driver up through the service control manager: starts
// its service, and first copies PortTalk.sys and creates the service when
// there is none. The driver file is taken only from beside the exe: a kernel
// driver installed from the current directory could be whatever lies there.
#include "port/install.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Closes a service or manager handle on every way out.
struct service_handle {
    win32_layer &w;
    win_handle h;
    service_handle(win32_layer &layer, win_handle handle) : w(layer), h(handle) {}
    service_handle(const service_handle &) = delete;
    service_handle &operator=(const service_handle &) = delete;
    ~service_handle() {
        if (h) w.close_service_handle(h);
    }
    void reset(win_handle handle) {
        if (h) w.close_service_handle(h);
        h = handle;
    }
};

const char driver_copy_hint[] =
    "PortTalk: Please manually copy driver to your system32/driver directory.\n";
// GetSystemDirectoryA's buffer; the directory may fill all of it but the NUL.
constexpr uint32_t system_dir_size = 55;
const char driver_subpath[] = "\\Drivers\\PortTalk.sys";

// Whether the driver file is in the driver directory afterwards: copied, or
// put there before by hand.
bool copy_driver_file(win32_layer &w) {
    std::string target(system_dir_size + sizeof driver_subpath, '\0');
    uint32_t length = w.system_directory(target.data(), system_dir_size);
    if (length == 0 || length >= system_dir_size) {
        printf("PortTalk: Failed to get System Directory. Is System Directory Path > 55 "
               "Characters?\n");
        printf("%s", driver_copy_hint);
        return false;
    }
    w.append(target.data(), driver_subpath);
    target.resize(strlen(target.c_str()));
    printf("PortTalk: Copying driver to %s\n", target.c_str());
    // Without the exe's directory a bare name would mean the current one.
    const std::string dir = w.module_directory();
    if (!dir.empty() && w.copy_file((dir + "PortTalk.sys").c_str(), target.c_str(), false))
        return true;
    printf("PortTalk: Failed to copy driver to %s\n", target.c_str());
    printf("%s", driver_copy_hint);
    return w.file_attributes(std::wstring(target.begin(), target.end())) != invalid_file_attributes;
}
} // namespace

void install_port_driver(win32_layer &w) {
    // A service whose driver file is missing would stay registered and fail
    // every start.
    if (!copy_driver_file(w)) {
        printf("PortTalk: No driver file in place, so no service created.\n");
        return;
    }
    service_handle manager(w, w.open_sc_manager(nullptr, nullptr, sc_manager_all_access));
    // Without a manager the creation counts as failed for another reason.
    service_handle service(w, nullptr);
    if (manager.h)
        service.reset(w.create_service(manager.h, "PortTalk", "PortTalk", service_all_access,
                                       service_kernel_driver, service_demand_start,
                                       service_error_normal, "System32\\Drivers\\PortTalk.sys"));
    if (service.h)
        printf("PortTalk: Driver successfully installed.\n");
    else if (manager.h && w.last_error() == error_service_exists)
        printf("PortTalk: Driver already exists. No action taken.\n");
    else
        printf("PortTalk: Unknown error while creating Service.\n");
}

int start_port_driver(win32_layer &w) {
    service_handle manager(w, w.open_sc_manager(nullptr, nullptr, sc_manager_all_access));
    if (!manager.h) {
        uint32_t error = w.last_error();
        if (error == error_access_denied) {
            printf("PortTalk: You do not have rights to access the Service Control Manager and\n");
            printf("PortTalk: the PortTalk driver is not installed or started. Please ask \n");
            printf("PortTalk: your administrator to install the driver on your behalf.\n");
        } else {
            printf("PortTalk: Couldn't open the Service Control Manager, error %u.\n",
                   static_cast<unsigned>(error));
        }
        return 0;
    }
    service_handle service(w, w.open_service(manager.h, "PortTalk", service_all_access));
    // At most one installation, then one more open of the service.
    bool installed = false;
    while (!service.h) {
        uint32_t error = w.last_error();
        if (error == error_access_denied) {
            printf("PortTalk: You do not have rights to the PortTalk service database\n");
            return 0;
        }
        if (error == error_invalid_name) {
            printf("PortTalk: The specified service name is invalid.\n");
            return 0;
        }
        if (error != error_service_does_not_exist || installed) {
            printf("PortTalk: Couldn't open the PortTalk service, error %u.\n",
                   static_cast<unsigned>(error));
            return 0;
        }
        printf("PortTalk: The PortTalk driver does not exist. Installing driver.\n");
        printf("PortTalk: This can take up to 30 seconds on some machines . .\n");
        install_port_driver(w);
        installed = true;
        service.reset(w.open_service(manager.h, "PortTalk", service_all_access));
    }
    if (w.start_service(service.h)) {
        printf("PortTalk: The PortTalk driver has been successfully started.\n");
    } else if (w.last_error() == error_service_already_running) {
        printf("PortTalk: The PortTalk driver is already running.\n");
    } else {
        printf("PortTalk: Unknown error while starting PortTalk driver service.\n");
        printf("PortTalk: Does PortTalk.SYS exist in your \\System32\\Drivers Directory?\n");
        return 0;
    }
    return 1;
}
