// The thin layer over the real kernel32 and advapi32 calls of the PortTalk binding.
#ifdef _WIN32
#include <windows.h>

#include "port/portalk.h"

static_assert(generic_read == GENERIC_READ && open_existing == OPEN_EXISTING);
static_assert(file_attribute_normal == FILE_ATTRIBUTE_NORMAL);
static_assert(sc_manager_all_access == SC_MANAGER_ALL_ACCESS);
static_assert(service_all_access == SERVICE_ALL_ACCESS);
static_assert(service_kernel_driver == SERVICE_KERNEL_DRIVER);
static_assert(service_demand_start == SERVICE_DEMAND_START);
static_assert(service_error_normal == SERVICE_ERROR_NORMAL);
static_assert(error_access_denied == ERROR_ACCESS_DENIED);
static_assert(error_invalid_name == ERROR_INVALID_NAME);
static_assert(error_service_already_running == ERROR_SERVICE_ALREADY_RUNNING);
static_assert(error_service_does_not_exist == ERROR_SERVICE_DOES_NOT_EXIST);
static_assert(error_service_exists == ERROR_SERVICE_EXISTS);

namespace {
SC_HANDLE sc(win_handle h) {
    return static_cast<SC_HANDLE>(h);
}

struct real_win32 : win32_layer {
    uint32_t last_error() override { return GetLastError(); }
    win_handle create_file(const char *path, uint32_t access, uint32_t share, uint32_t disposition,
                           uint32_t attributes) override {
        return CreateFileA(path, access, share, nullptr, disposition, attributes, nullptr);
    }
    bool device_io_control(win_handle device, uint32_t code, void *in, uint32_t in_size, void *out,
                           uint32_t out_size, uint32_t &returned) override {
        DWORD count = 0;
        BOOL ok = DeviceIoControl(device, code, in, in_size, out, out_size, &count, nullptr);
        returned = count;
        return ok;
    }
    bool close_handle(win_handle handle) override { return CloseHandle(handle); }
    win_handle open_sc_manager(const char *machine, const char *database,
                               uint32_t access) override {
        return OpenSCManagerA(machine, database, access);
    }
    win_handle open_service(win_handle manager, const char *name, uint32_t access) override {
        return OpenServiceA(sc(manager), name, access);
    }
    bool start_service(win_handle service) override {
        return StartServiceA(sc(service), 0, nullptr);
    }
    win_handle create_service(win_handle manager, const char *name, const char *display,
                              uint32_t access, uint32_t type, uint32_t start,
                              uint32_t error_control, const char *binary_path) override {
        return CreateServiceA(sc(manager), name, display, access, type, start, error_control,
                              binary_path, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    bool close_service_handle(win_handle handle) override { return CloseServiceHandle(sc(handle)); }
    uint32_t system_directory(char *buffer, uint32_t size) override {
        return GetSystemDirectoryA(buffer, size);
    }
    char *append(char *to, const char *from) override { return lstrcatA(to, from); }
    bool copy_file(const char *from, const char *to, bool fail_if_exists) override {
        return CopyFileA(from, to, fail_if_exists);
    }
};
} // namespace

win32_layer &system_win32() {
    static real_win32 layer;
    return layer;
}
#endif
